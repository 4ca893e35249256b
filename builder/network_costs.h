// Search costs of the two networks and the proof that every route cost
// stays below the search's unreached mark.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/network_build.h"

// Practical routes ("service") weigh each edge's length by the kind of road,
// in percent, the way a dispatcher plans a truck. Interstates at their
// length; a freeway of any other system (an edge mostly between numbered
// exits) a little dearer; the two-lane roads dearer by their system: the
// turnpikes and named roads, then US highways, then state highways, so that
// a lesser road is taken only where it saves real miles. A banner route costs
// as its road: a business Interstate or a bannered US route through a town as
// a US highway, one that is a freeway as a freeway. Parkways and park roads
// closed to trucks cost so much that practical routes keep off them unless
// nothing else comes near.
constexpr int kInterstateWeightPercent = 100;
constexpr int kFreewayWeightPercent = 105;
constexpr int kNamedRoadWeightPercent = 115;
constexpr int kUsHighwayWeightPercent = 125;
constexpr int kStateHighwayWeightPercent = 130;
constexpr int kTruckClosedWeightPercent = 400;

// The weight of an edge of the given RouteKind and RoadFlag bits.
int service_weight_percent(int kind, int road);

// "shortest": the length itself.
std::vector<uint16_t> shortest_costs(const BuiltNetwork& network);
// "service": the weighted length, rounded, at least 1 for a non-empty edge.
std::vector<uint16_t> service_costs(const BuiltNetwork& network);

struct CostProof {
  uint32_t largest;      // the largest node-to-node route cost found
  uint32_t bound;        // proven: no node-to-node route costs more
  uint32_t largest_edge; // the dearest single edge
  int searches;          // full searches the proof took
  bool exact;            // largest == bound
};

// Bounds the largest route cost between two nodes (the network's diameter
// under the given costs) with complete searches from a few nodes: from each
// searched node v, ecc(v) + d(v, w) bounds the farthest route from w, and
// max(d(v, w), ecc(v) - d(v, w)) is a route from w at least that dear.
// Searches continue from the node with the highest upper bound and the one
// with the lowest lower bound until the bounds meet or max_searches ran.
CostProof prove_route_costs(const BuiltNetwork& network, const std::vector<uint16_t>& costs,
                            int max_searches);
