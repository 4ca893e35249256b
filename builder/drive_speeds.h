// The average truck speeds of drive time and the speed class of each edge,
// written as "edges.spd" (layout in routing/drive_time.h).
//
// The sources say what system a road belongs to and, through its numbered
// exits, whether it is a freeway, but not how many lanes it has. So the
// classes go by the builder's own kinds of road (the ones the practical
// costs weigh, builder/network_costs.h), first that applies:
//
//   toll road       every toll edge (turnpikes, toll bridges and tunnels)
//   freeway         Interstates, and any other edge mostly between numbered exits
//   divided         US highways and named roads (parkways, expressways) off the freeways
//   two-lane        state highways off the freeways
//
// and the local access roads between a place and the network are a class of
// their own. The sources route no ferry: each route ends at its landing.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/build_result.h"
#include "builder/network_build.h"
#include "routing/drive_time.h"

// Tenths of a mile an hour, by SpeedClass: average speeds of a loaded truck
// with the towns, grades and traffic a road's miles bring, not speed limits.
constexpr std::array<uint16_t, kSpeedClassCount> kTruckSpeeds = {
    300,   // local access: town streets and country roads to the highway, 30 mph
    600,   // Interstate and freeway, 60 mph
    580,   // toll road: turnpike speeds less the toll plazas, 58 mph
    500,   // divided: US highways and named roads, 50 mph
    450,   // two-lane: state highways, 45 mph
};

// The speed class of an edge of the given RouteKind, RoadFlag bits and toll status.
SpeedClass speed_class_of(int kind, int road, bool toll);

// The bytes of edges.spd for the built network, at the given speeds.
std::vector<unsigned char> encode_drive_speeds(
    const BuiltNetwork& network,
    const std::array<uint16_t, kSpeedClassCount>& speeds = kTruckSpeeds);
// Writes <dir>/edges.spd.
BuildStatus write_drive_speeds(const std::string& dir, const BuiltNetwork& network);
