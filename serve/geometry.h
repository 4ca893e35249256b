// The route geometry of the mileage service: the network nodes of a route as
// a GeoJSON LineString, from the node coordinate file of the installed tree
// (layout in builder/node_points.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct NodePoints {
  std::vector<int32_t> lat;   // millionths of a degree, by node
  std::vector<int32_t> lon;
};

// Reads <dir>/nodes.pts; false (points empty) when it is missing or does not
// hold exactly one record per node of the loaded network.
bool read_node_points(const std::string& dir, int32_t node_count, NodePoints* points);

// {"type": "LineString", "coordinates": [[lon, lat], ...]}
nlohmann::ordered_json route_line(const NodePoints& points, const std::vector<uint16_t>& nodes);
