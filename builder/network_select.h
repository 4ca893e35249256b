// Which state highways, and which routes of the other systems (bannered US
// routes, business and future Interstates, park roads, bridges between
// states, Texas loops ...), the network takes. The network files hold far
// fewer edges than these would need, so the builder takes them in order of
// what they give per edge they cost:
//
// - the places they bring near the network: for every place within
//   kSelectReachMiles of a piece, the miles by which the piece is nearer
//   than the network so far;
// - the detours they remove: where a piece joins two points of the network
//   so far, the miles by which the network's way between them is longer
//   than the piece (up to kSelectDetourMostMiles), kSelectDetourWeight each:
//   the most of its first and last such points and of any two in a row (a
//   dead end of the network that it joins in its middle). A piece is valued
//   again whenever a piece it touches is taken, as such a detour may grow;
// - freeways (files whose points number their exits, as on CA-99 or MA-3,
//   and the freeways recognised by their shape) count kSelectFreewayFactor times.
//
// A piece is a file's stretch between points where it meets the
// Interstates, US highways and other roads always taken. Its cost is the
// number of edges the compacted network grows by: a junction where it meets
// the network, an edge for itself (an extension of a dead end costs none).
// A piece is taken only once it touches what is taken already. Pieces of one
// route whose files meet at a state line off those roads (the two halves of
// a route crossing the line between two towns) are valued and taken together.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/network_build.h"

constexpr double kSelectReachMiles = 20.0;
constexpr double kSelectDetourWeight = 2.0;
constexpr double kSelectDetourMostMiles = 100.0;
constexpr double kSelectFreewayFactor = 3.0;

struct SelectionSystem {
  std::string system;
  double miles_taken = 0;
  double miles_left = 0;
  int pieces_taken = 0;
  int pieces_left = 0;
  int32_t edges = 0;   // estimated edges the taken pieces cost
};

struct SelectionReport {
  int32_t base_edges = 0;        // the roads always taken, compacted (estimate)
  int32_t estimated_edges = 0;   // with the pieces taken
  int pieces_taken = 0;
  int pieces_total = 0;
  double freeway_miles_taken = 0;
  std::vector<SelectionSystem> systems;   // by system name
};

// Chooses pieces of the candidate files until the estimated edges of the
// whole network reach edge_target. freeway_steps marks, by candidate file,
// the steps (point k to k + 1) that are freeway beyond what the file's exit
// numbers say (shorter or empty: none). max_names bounds the new named
// (class 5) routes the pieces bring. Returns the pieces, each a route file
// with the run of its points taken (consecutive pieces of one file joined),
// in file order.
std::vector<SourceRoute> select_highways(const std::vector<SourceRoute>& base,
                                         const std::vector<SourceRoute>& candidates,
                                         const std::vector<std::vector<char>>& freeway_steps,
                                         const std::vector<PlacePoint>& places, int32_t edge_target,
                                         int max_names, SelectionReport* report);
