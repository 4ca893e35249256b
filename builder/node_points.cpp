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

bool write_node_points(const std::string& dir, const BuiltNetwork& network, std::string* error) {
  std::vector<unsigned char> bytes;
  bytes.reserve(network.node_lat.size() * kNodePointSize);
  for (size_t v = 0; v < network.node_lat.size(); ++v) {
    put_int32(bytes, static_cast<int32_t>(std::lround(network.node_lat[v] * kNodePointScale)));
    put_int32(bytes, static_cast<int32_t>(std::lround(network.node_lon[v] * kNodePointScale)));
  }
  return write_bytes(dir + "/" + kNodePointsFile, bytes, error);
}
