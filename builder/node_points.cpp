#include "builder/node_points.h"

#include <cmath>
#include <vector>

#include "builder/network_files.h"

namespace {

void put_int32(std::vector<unsigned char>& bytes, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<unsigned char>((bits >> shift) & 0xFF));
}

}  // namespace

std::vector<unsigned char> encode_node_points(const BuiltNetwork& network) {
  std::vector<unsigned char> bytes;
  bytes.reserve(network.node_lat.size() * kNodePointSize);
  for (size_t v = 0; v < network.node_lat.size(); ++v) {
    put_int32(bytes, static_cast<int32_t>(std::lround(network.node_lat[v] * kNodePointScale)));
    put_int32(bytes, static_cast<int32_t>(std::lround(network.node_lon[v] * kNodePointScale)));
  }
  return bytes;
}

BuildStatus write_node_points(const std::string& dir, const BuiltNetwork& network) {
  return write_bytes(dir + "/" + kNodePointsFile, encode_node_points(network));
}
