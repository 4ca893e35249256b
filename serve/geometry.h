// The route geometry of the mileage service: the road's shape along a
// route, from the edge shape file of the installed tree (layout in
// builder/edge_shapes.h), checked against its node coordinate file
// (builder/node_points.h); as a GeoJSON LineString or an encoded polyline,
// whole or simplified.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "routing/network.h"
#include "serve/lane_engine.h"

struct NodePoints {
  std::vector<int32_t> lat;   // millionths of a degree, by node
  std::vector<int32_t> lon;
};

// Reads <dir>/nodes.pts; false (points empty) when it is missing or does not
// hold exactly one record per node of the loaded network.
bool read_node_points(const std::string& dir, int32_t node_count, NodePoints* points);

// A point of a line, in millionths of a degree.
struct GeoPoint {
  int32_t lat;
  int32_t lon;
  bool operator==(const GeoPoint&) const = default;
};

// The shapes of every edge and the nodes' points, as loaded and checked.
struct RouteShapes {
  NodePoints nodes;
  std::vector<uint32_t> first;    // E + 1: edge e's points are points[first[e] .. first[e + 1] - 1]
  std::vector<GeoPoint> points;   // from each edge's lower-numbered end node to the other
  bool empty() const { return first.empty(); }
};

// The two end nodes of every edge of a network of node_count nodes, the
// lower-numbered first.
std::vector<std::array<uint16_t, 2>> edge_end_nodes(const NetworkTables& tables,
                                                    int32_t node_count);

// Takes the bytes of edges.pts for the edges whose end nodes are ends: false
// (shapes empty) unless the index, every number and every point is sound
// and each edge's line runs from its lower end node's point to the other's.
bool decode_edge_shapes(const std::vector<unsigned char>& bytes, const NodePoints& nodes,
                        const std::vector<std::array<uint16_t, 2>>& ends, RouteShapes* shapes);
// Reads <dir>/nodes.pts and <dir>/edges.pts for the network of tables; false
// (shapes empty) when either is missing or does not fit it.
bool read_route_shapes(const std::string& dir, const NetworkTables& tables, int32_t node_count,
                       RouteShapes* shapes);

// A route's line: its points, and the indices of those that stay when it is
// simplified (where each leg begins and ends).
struct RouteLine {
  std::vector<GeoPoint> points;
  std::vector<size_t> fixed;
};

// The road's shape along the legs' paths: each edge's points in the
// direction it is driven, one point where two edges (or two legs) meet; a
// route that stays at one node is that point twice.
RouteLine route_line(const RouteShapes& shapes, const std::vector<LegPath>& paths);

// The line with as few points as keep every dropped point within metres of
// it (Douglas-Peucker on the sphere, between each pair of fixed points).
std::vector<GeoPoint> simplify_line(const RouteLine& line, double metres);
constexpr double kSimplifyMetres = 100;

// The distance in metres from p to the great-circle segment a-b.
double segment_distance_metres(GeoPoint p, GeoPoint a, GeoPoint b);

// The encoded polyline algorithm over the points as they are (millionths
// of a degree: "polyline6"), latitude before longitude.
std::string encode_polyline(const std::vector<GeoPoint>& points);

// What a route request asks of the geometry.
enum class GeometryFormat { none, geojson, polyline6 };
enum class Overview { simplified, full };
struct GeometryRequest {
  GeometryFormat format = GeometryFormat::none;
  Overview overview = Overview::simplified;
};
// From the values of geometry= and overview= (null when not given): the
// request, or the text of its refusal.
std::variant<GeometryRequest, std::string> parse_geometry_request(const std::string* geometry,
                                                                  const std::string* overview);

// The answer's "geometry" member: {"type": "LineString", "coordinates":
// [[lon, lat], ...]} for geojson, the encoded polyline's text for polyline6.
nlohmann::ordered_json geometry_json(const RouteShapes& shapes, const std::vector<LegPath>& paths,
                                     const GeometryRequest& request);
