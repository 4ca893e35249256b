// The network as the place access sees it: whether two access nodes of a
// place are near each other on the roads, not only in a straight line.
#pragma once
#include <cstdint>
#include <vector>

#include "builder/places_build.h"

// Two access nodes this far apart in a straight line must be joined by
// roads within kAccessDetourFactor times that, plus kAccessDetourMiles;
// farther is the mark of water or a mountain between them.
constexpr double kAccessDetourFactor = 2.5;
constexpr double kAccessDetourMiles = 10.0;
// Nodes closer than this are joined by local streets whatever the network
// says (a downtown between its freeways' tunnels and bridges).
constexpr double kAccessStreetMiles = 5.0;

// Tenths of a mile of the shortest way from node `from` to node `to` over
// the nodes' links, or limit + 1 when it is longer than limit.
uint32_t network_tenths(const std::vector<NodePoint>& nodes, int from, int to, uint32_t limit);
// The same over the links' practical costs, where the nodes carry them.
uint32_t network_cost(const std::vector<NodePoint>& nodes, int from, int to, uint32_t limit);

// True where the roads join a and b, straight_miles apart, closely enough,
// where they are closer than kAccessStreetMiles, or where either node comes
// without its links.
bool access_nodes_joined(const std::vector<NodePoint>& nodes, int a, int b, double straight_miles);

// True where a trip reaches `candidate` through the access node `chosen` for
// no more than its own access leg would cost (access legs cost twice their
// tenths), on the shortest network and on the practical one: no route of
// either would take the candidate's own leg, and a node that serves trips
// is offered in its place. Nodes without links dominate nothing.
bool access_node_dominated(const std::vector<NodePoint>& nodes, int chosen, uint32_t chosen_tenths,
                           int candidate, uint32_t candidate_tenths);
