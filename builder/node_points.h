// "nodes.pts": where each network node lies, for the route geometry of the
// mileage service (the routing program does not read it). Beside the network
// files in the installed tree's program directory; N records of 8 bytes, in
// node order, no header:
//
//   offset 0  signed 32-bit little-endian  latitude,  millionths of a degree
//   offset 4  signed 32-bit little-endian  longitude, millionths of a degree
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/build_result.h"
#include "builder/network_build.h"

constexpr const char* kNodePointsFile = "nodes.pts";
constexpr int kNodePointSize = 8;
constexpr double kNodePointScale = 1e6;

// The bytes of nodes.pts for the built network.
std::vector<unsigned char> encode_node_points(const BuiltNetwork& network);
// Writes <dir>/nodes.pts for the built network.
BuildStatus write_node_points(const std::string& dir, const BuiltNetwork& network);
