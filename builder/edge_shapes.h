// "edges.pts": the road's shape along every edge, for the route geometry of
// the mileage service (the routing program does not read it). Beside
// nodes.pts in the installed tree's program directory; one file serves both
// networks, which share their edges:
//
//   offset 0         (E + 1) unsigned 32-bit little-endian  start[e]: where
//                    edge e's points begin in the point bytes; start[E] is
//                    their length
//   offset 4(E + 1)  the point bytes
//
// Edge e's points run from its lower-numbered end node to its higher-numbered
// one (a path that drives it the other way takes them backwards): every point
// of the road between them in the source files, shaping points included,
// both end points too (they are the nodes' points in nodes.pts), at least
// two. A point is two numbers, latitude then longitude in millionths of a
// degree, the edge's first point as it is and each further one as the
// difference from the point before. Each number is zigzag-coded (0, -1, 1,
// -2 ... as 0, 1, 2, 3 ...) and written in groups of 7 bits, lowest first,
// the high bit set on every byte but a number's last (at most 5 bytes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/build_result.h"
#include "builder/network_build.h"

constexpr const char* kEdgeShapesFile = "edges.pts";
constexpr int kMaxShapeNumberBytes = 5;

// The bytes of edges.pts for the built network. An edge without a shape
// (a network laid out by hand) gets its two end nodes.
std::vector<unsigned char> encode_edge_shapes(const BuiltNetwork& network);
// Writes <dir>/edges.pts for the built network.
BuildStatus write_edge_shapes(const std::string& dir, const BuiltNetwork& network);
