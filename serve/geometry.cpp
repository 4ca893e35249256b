/*
 * Loads node coordinates into two parallel arrays and turns lists of node numbers into GeoJSON
 * lines. The reader accepts a file only when its size fits the node count, so index n in both
 * arrays is node n.
 */
#include "serve/geometry.h"

#include <fstream>
#include <iterator>

#include "builder/node_points.h"

namespace {

// Builds the value from its highest byte down, so the host's byte order does not matter: bytes 1,
// 2, 0, 0 give 513. The cast to unsigned char stops sign extension.
int32_t int32_at(const std::vector<char>& bytes, size_t at) {
  uint32_t bits = 0;
  for (int i = 3; i >= 0; --i)
    bits = (bits << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return static_cast<int32_t>(bits);
}

}  // namespace

bool read_node_points(const std::string& dir, int32_t node_count, NodePoints* points) {
  *points = NodePoints{};
  std::ifstream file(dir + "/" + kNodePointsFile, std::ios::binary);
  if (!file) return false;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  // Tested before the cast, which would turn a negative count into a huge size.
  if (node_count <= 0 ||
      bytes.size() != static_cast<size_t>(node_count) * static_cast<size_t>(kNodePointSize))
    return false;
  for (size_t at = 0; at < bytes.size(); at += kNodePointSize) {
    points->lat.push_back(int32_at(bytes, at));
    points->lon.push_back(int32_at(bytes, at + 4));
  }
  return true;
}

nlohmann::ordered_json route_line(const NodePoints& points, const std::vector<uint16_t>& nodes) {
  nlohmann::ordered_json coordinates = nlohmann::ordered_json::array();
  for (uint16_t node : nodes) {
    if (node >= points.lat.size()) continue;
    coordinates.push_back({points.lon[node] / kNodePointScale, points.lat[node] / kNodePointScale});
  }
  // A line needs two positions: a route that stays at one node repeats it.
  if (coordinates.size() == 1) coordinates.push_back(coordinates[0]);
  return {{"type", "LineString"}, {"coordinates", std::move(coordinates)}};
}
