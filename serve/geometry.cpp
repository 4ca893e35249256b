/*
 * Loads road shapes and turns routed legs into a line for the answer. Loading goes through
 * read_route_shapes: node points come first, then each edge's two end nodes are derived from the
 * link tables, and the decoder accepts the shape bytes only if every edge's line starts and ends
 * on those nodes' points. Answering goes through geometry_json: route_line joins the edges'
 * points, simplify_line thins them unless the full line is asked for, and the result is written as
 * GeoJSON or as polyline text. Coordinates stay integers in millionths of a degree, so points
 * compare exactly; only the distance work uses unit vectors and angles in radians.
 */
#include "serve/geometry.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <utility>

#include "builder/edge_shapes.h"
#include "builder/node_points.h"
#include "builder/waypoints.h"

namespace {

constexpr double kEarthRadiusMetres = kEarthRadiusMiles * 1609.344;
constexpr int64_t kMaxLatitude = 90'000'000;
constexpr int64_t kMaxLongitude = 180'000'000;

// Little-endian: the bytes 01 02 00 00 give 513. The caller must have checked that four bytes are
// there from at.
uint32_t uint32_at(const std::vector<unsigned char>& bytes, size_t at) {
  uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | bytes[at + static_cast<size_t>(i)];
  return bits;
}

// Same byte order as uint32_at. The cast through unsigned char matters: a plain char of 0x80 or
// more may be negative and would set all the higher bits.
int32_t int32_at(const std::vector<char>& bytes, size_t at) {
  uint32_t bits = 0;
  for (int i = 3; i >= 0; --i)
    bits = (bits << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return static_cast<int32_t>(bits);
}

// A missing file and an empty one both give no bytes; *opened tells them apart.
std::vector<unsigned char> file_bytes(const std::string& path, bool* opened) {
  std::ifstream file(path, std::ios::binary);
  *opened = static_cast<bool>(file);
  if (!file) return {};
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
}

// One zigzag-coded number of 7-bit groups from bytes[*at], not reading at or
// past end; false when it runs past end or over kMaxShapeNumberBytes.
bool read_number(const std::vector<unsigned char>& bytes, size_t* at, size_t end, int64_t* value) {
  // Groups come lowest first, and a set high bit means another follows: 0x90 0x01 gives 16 + 128 =
  // 144, which is 72. The low bit carries the sign, so 3 is -2 and 4 is 2. *value is written only
  // on success, but *at moves on either way.
  uint64_t bits = 0;
  for (int i = 0; i < kMaxShapeNumberBytes; ++i) {
    if (*at >= end) return false;
    const unsigned char byte = bytes[(*at)++];
    bits |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      *value = (bits & 1) != 0 ? -static_cast<int64_t>(bits >> 1) - 1
                               : static_cast<int64_t>(bits >> 1);
      return true;
    }
  }
  return false;
}

// A point as a unit vector from the Earth's centre.
struct Unit {
  double x, y, z;
};

Unit unit_of(GeoPoint p) {
  constexpr double kRadians = std::numbers::pi / 180e6;
  const double lat = p.lat * kRadians, lon = p.lon * kRadians;
  return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

Unit cross(Unit a, Unit b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(Unit a, Unit b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(Unit a) { return std::sqrt(dot(a, a)); }

// The angle between two unit vectors, accurate for small ones too.
double angle(Unit a, Unit b) { return std::atan2(norm(cross(a, b)), dot(a, b)); }

// The angle from p to the great-circle segment a-b: across to the circle
// where p's foot lies between a and b, else to the nearer end.
double segment_angle(Unit p, Unit a, Unit b) {
  // n is perpendicular to the plane of the circle through a and b, and its length is the sine of
  // the angle between them.
  const Unit n = cross(a, b);
  const double length = norm(n);
  // Must come before the division by length, which would otherwise be by about zero.
  if (length < 1e-15) return angle(p, a);   // a and b one point
  // Both products point the same way as n only when p's foot is past a and before b. The min keeps
  // a rounding excess over 1 from making asin return NaN.
  if (dot(cross(a, p), n) >= 0 && dot(cross(p, b), n) >= 0)
    return std::asin(std::min(1.0, std::fabs(dot(p, n)) / length));
  return std::min(angle(p, a), angle(p, b));
}

// Douglas-Peucker over points[first .. last]: marks the points kept.
void simplify_range(const std::vector<Unit>& units, size_t first, size_t last, double tolerance,
                    std::vector<char>* keep) {
  // A stack of ranges in place of recursion, so a long line can't exhaust the call stack. The ends
  // of the whole range are not marked here; the caller does that.
  std::vector<std::pair<size_t, size_t>> ranges{{first, last}};
  while (!ranges.empty()) {
    const auto [a, b] = ranges.back();
    ranges.pop_back();
    if (b <= a + 1) continue;
    // Below any distance, so the first inner point is taken even when it lies exactly on the
    // segment.
    double farthest = -1;
    size_t at = a;
    for (size_t i = a + 1; i < b; ++i) {
      const double d = segment_angle(units[i], units[a], units[b]);
      if (d > farthest) {
        farthest = d;
        at = i;
      }
    }
    // A point exactly at the tolerance is dropped, and with it every other point inside this
    // range.
    if (farthest <= tolerance) continue;
    (*keep)[at] = 1;
    // The kept point lies strictly between a and b, so both halves are shorter and the loop ends.
    ranges.push_back({a, at});
    ranges.push_back({at, b});
  }
}

void put_polyline_number(std::string& out, int64_t value) {
  // The sign moves to the low bit: 3 becomes 6 and -3 becomes 5. Five-bit groups then go out
  // lowest first, 0x20 marking that more follow and 63 moving them into printable characters. So
  // 16 becomes 32, written as "_@".
  uint64_t bits = value < 0 ? ~(static_cast<uint64_t>(value) << 1)
                            : static_cast<uint64_t>(value) << 1;
  while (bits >= 0x20) {
    out.push_back(static_cast<char>((0x20 | (bits & 0x1F)) + 63));
    bits >>= 5;
  }
  out.push_back(static_cast<char>(bits + 63));
}

}  // namespace

bool read_node_points(const std::string& dir, int32_t node_count, NodePoints* points) {
  *points = NodePoints{};
  std::ifstream file(dir + "/" + kNodePointsFile, std::ios::binary);
  if (!file) return false;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  // The sign is tested first, since a negative count cast to size_t would be huge. An exact size
  // also means the loop below can't read past the end.
  if (node_count <= 0 ||
      bytes.size() != static_cast<size_t>(node_count) * static_cast<size_t>(kNodePointSize))
    return false;
  for (size_t at = 0; at < bytes.size(); at += kNodePointSize) {
    points->lat.push_back(int32_at(bytes, at));
    points->lon.push_back(int32_at(bytes, at + 4));
  }
  return true;
}

std::vector<std::array<uint16_t, 2>> edge_end_nodes(const NetworkTables& tables,
                                                    int32_t node_count) {
  // The entry after the last node's is the total number of links. Each edge is counted as two, one
  // from either end, hence the half below.
  const uint32_t links = node_count > 0 ? tables.first_link[node_count] : 0;
  std::vector<std::array<uint16_t, 2>> ends(links / 2, {0, 0});
  std::vector<char> seen(ends.size(), 0);
  // Nodes in order: an edge's first link met is at its lower-numbered end.
  for (int32_t v = 0; v < node_count; ++v) {
    for (uint32_t l = tables.first_link[v]; l < tables.first_link[v + 1]; ++l) {
      const uint16_t e = tables.link_edge[l];
      if (e >= ends.size()) continue;
      // An edge between nodes 2 and 5 gets 2 in slot 0 when v is 2, then 5 in slot 1 when v is 5.
      ends[e][seen[e] != 0 ? 1 : 0] = static_cast<uint16_t>(v);
      seen[e] = 1;
    }
  }
  return ends;
}

bool decode_edge_shapes(const std::vector<unsigned char>& bytes, const NodePoints& nodes,
                        const std::vector<std::array<uint16_t, 2>>& ends, RouteShapes* shapes) {
  *shapes = RouteShapes{};
  const size_t edges = ends.size();
  // One 4-byte offset per edge and one closing offset: 2 edges take 12 bytes, and the offsets
  // count from there.
  const size_t index = 4 * (edges + 1);
  if (edges == 0 || bytes.size() < index) return false;
  const size_t length = bytes.size() - index;
  // With the order check in the loop, this makes the edges cover the data exactly, with no gap and
  // no spare bytes.
  if (uint32_at(bytes, 0) != 0 || uint32_at(bytes, 4 * edges) != length) return false;
  // Built aside and moved out only at the end, so a refusal at any step leaves shapes empty.
  RouteShapes read;
  read.first.push_back(0);
  for (size_t e = 0; e < edges; ++e) {
    size_t at = index + uint32_at(bytes, 4 * e);
    const size_t end = index + uint32_at(bytes, 4 * (e + 1));
    // An inner offset can exceed the data even when the last one is right, so both tests are
    // needed.
    if (end < at || end > bytes.size()) return false;
    // The sums restart for each edge, so its first pair is a position and the later ones are
    // differences.
    int64_t lat = 0, lon = 0;
    const size_t edge_first = read.points.size();
    while (at < end) {
      int64_t dlat = 0, dlon = 0;
      if (!read_number(bytes, &at, end, &dlat) || !read_number(bytes, &at, end, &dlon))
        return false;
      lat += dlat;
      lon += dlon;
      // Tested before the narrowing to 32 bits, which both limits fit.
      if (lat < -kMaxLatitude || lat > kMaxLatitude || lon < -kMaxLongitude || lon > kMaxLongitude)
        return false;
      read.points.push_back({static_cast<int32_t>(lat), static_cast<int32_t>(lon)});
    }
    if (read.points.size() < edge_first + 2) return false;
    for (int side = 0; side < 2; ++side) {
      const uint16_t node = ends[e][static_cast<size_t>(side)];
      if (node >= nodes.lat.size()) return false;
      const GeoPoint& at_end = side == 0 ? read.points[edge_first] : read.points.back();
      if (at_end != GeoPoint{nodes.lat[node], nodes.lon[node]}) return false;
    }
    read.first.push_back(static_cast<uint32_t>(read.points.size()));
  }
  read.nodes = nodes;
  *shapes = std::move(read);
  return true;
}

bool read_route_shapes(const std::string& dir, const NetworkTables& tables, int32_t node_count,
                       RouteShapes* shapes) {
  *shapes = RouteShapes{};
  NodePoints nodes;
  if (!read_node_points(dir, node_count, &nodes)) return false;
  bool opened = false;
  const std::vector<unsigned char> bytes = file_bytes(dir + "/" + kEdgeShapesFile, &opened);
  // The order of the operands counts: nothing is decoded unless the file opened, and node_count is
  // known to be positive by then.
  return opened && decode_edge_shapes(bytes, nodes, edge_end_nodes(tables, node_count), shapes);
}

RouteLine route_line(const RouteShapes& shapes, const std::vector<LegPath>& paths) {
  RouteLine line;
  constexpr size_t kNone = std::numeric_limits<size_t>::max();
  size_t leg_first = kNone;   // where the leg being added begins
  // leg_first is set even when p repeats the last point and is not added. A leg starting where the
  // last one ended thus takes the shared point's index: out over 4 points and back gives 7 points
  // with 0, 3 and 6 fixed.
  auto add = [&line, &leg_first](GeoPoint p) {
    if (line.points.empty() || line.points.back() != p) line.points.push_back(p);
    if (leg_first == kNone) leg_first = line.points.size() - 1;
  };
  for (const LegPath& path : paths) {
    leg_first = kNone;
    if (path.steps.empty() && path.last_node < shapes.nodes.lat.size())
      add({shapes.nodes.lat[path.last_node], shapes.nodes.lon[path.last_node]});
    for (size_t i = 0; i < path.steps.size(); ++i) {
      const uint16_t edge = path.steps[i].edge;
      if (edge + size_t{1} >= shapes.first.size()) continue;
      const uint16_t from = path.steps[i].node;
      // A step names only the node it leaves, so the far end is the next step's node, or last_node
      // after the final step.
      const uint16_t to = i + 1 < path.steps.size() ? path.steps[i + 1].node : path.last_node;
      const uint32_t begin = shapes.first[edge], end = shapes.first[edge + 1];
      // Points are stored from the lower-numbered end, so leaving from that end reads them
      // forwards.
      if (from < to) {
        for (uint32_t p = begin; p < end; ++p) add(shapes.points[p]);
      } else {
        // p stays one above the index read, because an unsigned counter could not drop below a
        // begin of 0 to end the loop.
        for (uint32_t p = end; p > begin; --p) add(shapes.points[p - 1]);
      }
    }
    if (leg_first == kNone) continue;
    // A leg that begins where the last one ended shares its point.
    if (line.fixed.empty() || line.fixed.back() != leg_first) line.fixed.push_back(leg_first);
    // A leg of a single point is already listed, so the indices stay ascending without repeats.
    if (line.fixed.back() != line.points.size() - 1) line.fixed.push_back(line.points.size() - 1);
  }
  // A GeoJSON LineString needs at least two positions.
  if (line.points.size() == 1) {
    line.points.push_back(line.points[0]);
    line.fixed = {0, 1};
  }
  return line;
}

std::vector<GeoPoint> simplify_line(const RouteLine& line, double metres) {
  // Also covers the empty line, for which size() - 1 below would wrap round.
  if (line.points.size() <= 2) return line.points;
  std::vector<Unit> units;
  units.reserve(line.points.size());
  for (const GeoPoint& p : line.points) units.push_back(unit_of(p));
  std::vector<char> keep(line.points.size(), 0);
  // A copy, completed with the first and last index so that the line's own ends are kept whatever
  // fixed holds.
  std::vector<size_t> fixed = line.fixed;
  if (fixed.empty() || fixed.front() != 0) fixed.insert(fixed.begin(), 0);
  if (fixed.back() != line.points.size() - 1) fixed.push_back(line.points.size() - 1);
  // Metres on the ground become an angle in radians, the unit segment_angle returns.
  const double tolerance = metres / kEarthRadiusMetres;
  for (size_t i = 0; i < fixed.size(); ++i) {
    keep[fixed[i]] = 1;
    if (i + 1 < fixed.size()) simplify_range(units, fixed[i], fixed[i + 1], tolerance, &keep);
  }
  std::vector<GeoPoint> kept;
  for (size_t i = 0; i < line.points.size(); ++i)
    if (keep[i] != 0) kept.push_back(line.points[i]);
  return kept;
}

double segment_distance_metres(GeoPoint p, GeoPoint a, GeoPoint b) {
  return segment_angle(unit_of(p), unit_of(a), unit_of(b)) * kEarthRadiusMetres;
}

std::string encode_polyline(const std::vector<GeoPoint>& points) {
  std::string out;
  GeoPoint before{0, 0};
  for (const GeoPoint& p : points) {
    // Taken in 64 bits, as two 32-bit values can differ by more than 32 bits hold. The points (1,
    // 0) and (3, -1) give the differences 1, 0, 2, -1 and the text "A?C@".
    put_polyline_number(out, int64_t{p.lat} - before.lat);
    put_polyline_number(out, int64_t{p.lon} - before.lon);
    before = p;
  }
  return out;
}

std::variant<GeometryRequest, std::string> parse_geometry_request(const std::string* geometry,
                                                                  const std::string* overview) {
  GeometryRequest request;
  if (geometry != nullptr) {
    if (*geometry == "geojson") {
      request.format = GeometryFormat::geojson;
    } else if (*geometry == "polyline6") {
      request.format = GeometryFormat::polyline6;
    } else {
      return std::string("Unknown Geometry Format (geojson or polyline6)");
    }
  }
  if (overview != nullptr) {
    if (*overview == "full") {
      request.overview = Overview::full;
    } else if (*overview != "simplified") {
      return std::string("Unknown Overview (full or simplified)");
    }
    // Comes after the value check, so an unknown overview is reported as such even when no
    // geometry is given.
    if (geometry == nullptr) return std::string("Overview Needs a Geometry");
  }
  return request;
}

nlohmann::ordered_json geometry_json(const RouteShapes& shapes, const std::vector<LegPath>& paths,
                                     const GeometryRequest& request) {
  const RouteLine line = route_line(shapes, paths);
  const std::vector<GeoPoint> points = request.overview == Overview::full
                                           ? line.points
                                           : simplify_line(line, kSimplifyMetres);
  if (request.format == GeometryFormat::polyline6) return encode_polyline(points);
  // Made an array from the start, so that a line without points gives [] and not null.
  nlohmann::ordered_json coordinates = nlohmann::ordered_json::array();
  // GeoJSON puts longitude first, the reverse of GeoPoint and of the polyline.
  for (const GeoPoint& p : points)
    coordinates.push_back({p.lon / kNodePointScale, p.lat / kNodePointScale});
  return {{"type", "LineString"}, {"coordinates", std::move(coordinates)}};
}
