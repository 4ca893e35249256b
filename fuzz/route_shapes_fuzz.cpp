// The service's files of the road's shape and of drive time as damaged
// trees may hold them: the first byte picks the file (even: edges.pts, odd:
// edges.spd) for a small fixed network, the rest is its content. No input
// may crash, and what is taken must be sound: every line drawn over it lies
// on the Earth, and every drive time is a number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "routing/drive_time.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "serve/geometry.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Four nodes on a line of latitude, edges 0-1, 1-2, 2-3 and 0-2.
const NodePoints kNodes{{40000000, 40000000, 40000000, 40000000},
                        {-80000000, -79900000, -79800000, -79700000}};
const std::vector<std::array<uint16_t, 2>> kEnds = {{0, 1}, {1, 2}, {2, 3}, {0, 2}};

void check_lines(const RouteShapes& shapes) {
  const std::vector<LegPath> paths = {
      LegPath{{{0, 0}, {1, 1}, {2, 2}}, 3},
      LegPath{{{2, 3}, {3, 2}}, 0},
      LegPath{{}, 1},
  };
  const RouteLine line = route_line(shapes, paths);
  require(line.points.size() >= 2);
  for (const GeoPoint& p : line.points)
    require(p.lat >= -90000000 && p.lat <= 90000000 && p.lon >= -180000000 && p.lon <= 180000000);
  const std::vector<GeoPoint> kept = simplify_line(line, kSimplifyMetres);
  require(kept.size() >= 2 && kept.size() <= line.points.size());
  require(kept.front() == line.points.front() && kept.back() == line.points.back());
  require(!encode_polyline(kept).empty());
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<unsigned char> bytes(data + 1, data + size);
  if (data[0] % 2 == 0) {
    RouteShapes shapes;
    if (decode_edge_shapes(bytes, kNodes, kEnds, &shapes)) {
      require(shapes.first.size() == kEnds.size() + 1);
      check_lines(shapes);
    } else {
      require(shapes.empty());
    }
    return 0;
  }
  DriveSpeeds speeds;
  if (!decode_drive_speeds(bytes, static_cast<int32_t>(kEnds.size()), &speeds)) {
    require(speeds.edge_class.empty());
    return 0;
  }
  uint16_t lengths[4] = {10, 20, 30, 40};
  NetworkTables tables;
  tables.edge_length = lengths;
  const PathStep steps[4] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}};
  ClassMiles miles;
  add_class_miles(speeds, tables, steps, 0, 4, 7, &miles);
  uint32_t total = 0;
  for (uint32_t tenths : miles.tenths) total += tenths;
  require(total == 107);
  const double hours = drive_hours(miles, speeds);
  require(std::isfinite(hours) && hours > 0);
  return 0;
}
