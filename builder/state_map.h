// The state map of the web page: the outlines of the states of the state
// table (builder/us_states.h), read from the TopoJSON topology of us-atlas
// (states-10m.json: object "states", one geometry per state or territory with
// its name) and written as a GeoJSON FeatureCollection in longitude and
// latitude:
//
//   {"type":"FeatureCollection","features":[
//    {"type":"Feature","id":"AL","properties":{"name":"Alabama"},
//     "geometry":{"type":"MultiPolygon","coordinates":[[[[-88.4713,31.8939],...]]]}},
//    ...]}
//
// One feature per state table entry, in state table order, its id the
// abbreviation the service's answers use, so the page shades a state by the
// answer's own text. The page projects the outlines and the route with the
// one projection; the topology's shared arcs are written out into each ring
// (the page then needs no TopoJSON decoder). Positions are rounded to 1e-4
// degree (about 10 m, finer than the source's own 1:10,000,000 grid) and a
// position equal to the one before it after rounding is dropped. Winding is
// kept as the topology has it (exterior rings clockwise, as spherical GeoJSON
// renderers expect). Alaska, Hawaii and the territories are left out.
#pragma once
#include <string>
#include <string_view>

// The GeoJSON text of the state map of a topology; false with *error saying
// what is wrong when the text is not such a topology (not JSON, a missing or
// malformed member, an arc index out of range) or lacks a state of the table.
bool build_state_map(std::string_view topojson, std::string* geojson, std::string* error);
