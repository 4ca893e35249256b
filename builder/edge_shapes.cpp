#include "builder/edge_shapes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "builder/network_files.h"
#include "builder/node_points.h"

namespace {

void put_number(std::vector<unsigned char>& bytes, int64_t value) {
  uint64_t zigzag = value < 0 ? (static_cast<uint64_t>(-(value + 1)) << 1) | 1
                              : static_cast<uint64_t>(value) << 1;
  while (zigzag >= 0x80) {
    bytes.push_back(static_cast<unsigned char>((zigzag & 0x7F) | 0x80));
    zigzag >>= 7;
  }
  bytes.push_back(static_cast<unsigned char>(zigzag));
}

void put_uint32(std::vector<unsigned char>& bytes, size_t at, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes[at + static_cast<size_t>(shift / 8)] = static_cast<unsigned char>((value >> shift) &
                                                                            0xFF);
}

int64_t millionths(double degrees) { return std::lround(degrees * kNodePointScale); }

}   // namespace

std::vector<unsigned char> encode_edge_shapes(const BuiltNetwork& network) {
  const size_t edges = network.edge_from.size();
  const bool shaped = network.shape_first.size() == edges + 1;
  std::vector<unsigned char> points;
  std::vector<uint32_t> start;
  for (size_t e = 0; e < edges; ++e) {
    start.push_back(static_cast<uint32_t>(points.size()));
    std::vector<std::pair<int64_t, int64_t>> line;
    const int32_t from = network.edge_from[e], to = network.edge_to[e];
    if (shaped) {
      for (uint32_t p = network.shape_first[e]; p < network.shape_first[e + 1]; ++p)
        line.push_back({millionths(network.shape_lat[p]), millionths(network.shape_lon[p])});
    }
    if (line.size() < 2) {
      line = {{millionths(network.node_lat[static_cast<size_t>(from)]),
               millionths(network.node_lon[static_cast<size_t>(from)])},
              {millionths(network.node_lat[static_cast<size_t>(to)]),
               millionths(network.node_lon[static_cast<size_t>(to)])}};
    }
    if (to < from) std::reverse(line.begin(), line.end());   // from the lower node
    std::pair<int64_t, int64_t> before{0, 0};
    for (const auto& point : line) {
      put_number(points, point.first - before.first);
      put_number(points, point.second - before.second);
      before = point;
    }
  }
  start.push_back(static_cast<uint32_t>(points.size()));
  std::vector<unsigned char> bytes(4 * start.size());
  for (size_t e = 0; e < start.size(); ++e) put_uint32(bytes, 4 * e, start[e]);
  bytes.insert(bytes.end(), points.begin(), points.end());
  return bytes;
}

BuildStatus write_edge_shapes(const std::string& dir, const BuiltNetwork& network) {
  return write_bytes(dir + "/" + kEdgeShapesFile, encode_edge_shapes(network));
}
