// How well the network serves the places: the measures of the builder's
// report, taken on the network as the routing program searches it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/network_build.h"

// A place with its access pairs as the place access file holds them.
struct PlaceAccessPoint {
  double lat;
  double lon;
  int state;
  uint16_t node[3];     // network node + 1, 0 for none
  uint16_t offset[3];   // tenths
  std::string label;    // the place record, for the report
};

struct TripMeasure {
  uint32_t tenths = 0;        // access legs included
  uint32_t cost = 0;
  uint32_t access_tenths = 0;   // of both ends
  bool reached = false;
  int from_node = -1;         // the access nodes the route uses
  int to_node = -1;
};

// The cheapest route between two places as the routing program charges it
// (access legs at twice their offset), with its miles.
TripMeasure measure_trip(const BuiltNetwork& network, const std::vector<uint16_t>& costs,
                         const PlaceAccessPoint& from, const PlaceAccessPoint& to);

struct NetworkQuality {
  size_t places = 0;
  size_t unreached = 0;       // without an access node: no road reaches them
  double share_over_10 = 0;   // of the others, nearest access more than 10 miles of local road
  double share_over_20 = 0;
  int sample = 0;             // trips of 10 to 150 miles straight line
  double circuity_median = 0;
  double circuity_p95 = 0;
  // Where the sample's miles beyond the straight line lie: the access legs
  // (local road at both ends) against the network between the access nodes
  // the routes take, and the median network miles over the straight line
  // between those nodes.
  double access_share = 0;          // access miles over route miles, whole sample
  double median_access_miles = 0;   // of both ends of a trip
  double network_circuity_median = 0;
  int sample_same_state = 0;
  int access_out_of_state = 0;   // same-state trips whose access leg leaves the state
  std::vector<std::string> out_of_state;   // those trips
  int near_miss_pairs = 0;       // nodes close together, far apart on the network
  std::vector<std::string> near_misses;   // the first of them, described
};

constexpr int kQualitySamplePairs = 1000;
constexpr double kNearMissMilesApart = 0.6;
constexpr double kNearMissNetworkMiles = 10.0;

// The sample is fixed: pairs drawn by a fixed generator from the places.
NetworkQuality measure_network(const BuiltNetwork& network, const std::vector<uint16_t>& costs,
                               const std::vector<uint16_t>& lengths,
                               const std::vector<PlaceAccessPoint>& places);
