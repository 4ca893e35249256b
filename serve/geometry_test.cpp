#include "serve/geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "builder/edge_shapes.h"
#include "builder/node_points.h"
#include "builder/route_fixture.h"
#include "serve/test_support.h"

namespace {

TEST(NodePoints, WrittenByTheBuilderReadByTheService) {
  const std::string dir = make_temp_dir("wayline-points");
  BuiltNetwork network;
  network.node_lat = {40.436167, -0.0000004, 24.5};
  network.node_lon = {-79.972516, 179.9999996, -124.75};
  BuildStatus written = write_node_points(dir, network);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(read_whole_file(dir + "/nodes.pts").size(), 3u * kNodePointSize);

  NodePoints points;
  ASSERT_TRUE(read_node_points(dir, 3, &points));
  EXPECT_EQ(points.lat, (std::vector<int32_t>{40436167, 0, 24500000}));
  EXPECT_EQ(points.lon, (std::vector<int32_t>{-79972516, 180000000, -124750000}));
  // A file of another network's size is not taken.
  EXPECT_FALSE(read_node_points(dir, 4, &points));
  EXPECT_TRUE(points.lat.empty());
  EXPECT_FALSE(read_node_points(dir + "/none", 3, &points));
  remove_tree(dir);
}

GeoPoint at(double lat, double lon) {
  return {static_cast<int32_t>(std::lround(lat * 1e6)),
          static_cast<int32_t>(std::lround(lon * 1e6))};
}

// A built network with its files written, and the tables the service reads
// them against.
struct ShapeFixture {
  BuiltNetwork net;
  std::vector<uint16_t> first_link;
  std::vector<uint16_t> link_edge;
  NetworkTables tables;
  std::string dir;

  explicit ShapeFixture(const std::vector<SourceRoute>& routes) {
    BuildResult<BuiltNetwork> built = build_network(NetworkSources{.routes = routes},
                                                    {32767, 32767});
    EXPECT_TRUE(built) << built.error();
    if (built) net = *built;
    first_link.assign(net.first_link.begin(), net.first_link.end());
    link_edge = net.link_edge;
    tables.first_link = first_link.data();
    tables.link_edge = link_edge.data();
    dir = make_temp_dir("wayline-shapes");
    EXPECT_TRUE(write_node_points(dir, net));
    EXPECT_TRUE(write_edge_shapes(dir, net));
  }
  ~ShapeFixture() { remove_tree(dir); }

  int32_t nodes() const { return static_cast<int32_t>(net.node_lat.size()); }
  uint16_t node(GeoPoint p) const {
    for (size_t v = 0; v < net.node_lat.size(); ++v)
      if (at(net.node_lat[v], net.node_lon[v]) == p) return static_cast<uint16_t>(v);
    ADD_FAILURE() << "no node at " << p.lat << " " << p.lon;
    return 0;
  }
  uint16_t edge(uint16_t a, uint16_t b) const {
    for (size_t e = 0; e < net.edge_from.size(); ++e)
      if ((net.edge_from[e] == a && net.edge_to[e] == b) ||
          (net.edge_from[e] == b && net.edge_to[e] == a))
        return static_cast<uint16_t>(e);
    ADD_FAILURE() << "no edge " << a << "-" << b;
    return 0;
  }
  // The leg path through the given nodes.
  LegPath path(const std::vector<uint16_t>& through) const {
    LegPath leg;
    for (size_t i = 0; i + 1 < through.size(); ++i)
      leg.steps.push_back(PathStep{edge(through[i], through[i + 1]), through[i]});
    leg.last_node = through.back();
    return leg;
  }
};

// US 30 with shaping points, crossed by I-79, whose points come first: the
// crossing is a lower-numbered node than US 30's west end, so the west edge
// is stored against the file's direction.
std::vector<SourceRoute> crossing_routes() {
  return {route("usai", "PA", "I-79", "pa.i079",
                pt("1", "39.9", "-79.8") + pt("US30", "40.1", "-79.8") + pt("3", "40.3", "-79.8")),
          route("usaus", "PA", "US30", "pa.us030",
                pt("A", "40.0", "-80.0") + pt("+s1", "40.05", "-79.95") +
                    pt("+s2", "40.08", "-79.9") + pt("I-79", "40.1", "-79.8") +
                    pt("+s3", "40.12", "-79.7") + pt("C", "40.15", "-79.6"))};
}

TEST(EdgeShapes, TheLineFollowsEveryPointOfTheRoadInTheDirectionDriven) {
  ShapeFixture f(crossing_routes());
  RouteShapes shapes;
  ASSERT_TRUE(read_route_shapes(f.dir, f.tables, f.nodes(), &shapes));
  const uint16_t a = f.node(at(40.0, -80.0)), j = f.node(at(40.1, -79.8)),
                 c = f.node(at(40.15, -79.6));
  ASSERT_LT(j, a);   // the west edge runs from A to the crossing in the file, the other way stored
  const std::vector<GeoPoint> east = {at(40.0, -80.0), at(40.05, -79.95), at(40.08, -79.9),
                                      at(40.1, -79.8), at(40.12, -79.7),  at(40.15, -79.6)};
  EXPECT_EQ(route_line(shapes, {f.path({a, j, c})}).points, east);
  std::vector<GeoPoint> west(east.rbegin(), east.rend());
  EXPECT_EQ(route_line(shapes, {f.path({c, j, a})}).points, west);
  // Two legs meet in one point, which stays when the line is simplified.
  const RouteLine there_and_back = route_line(shapes, {f.path({a, j}), f.path({j, a})});
  EXPECT_EQ(there_and_back.points.size(), 7u);
  EXPECT_EQ(there_and_back.fixed, (std::vector<size_t>{0, 3, 6}));
  EXPECT_EQ(simplify_line(there_and_back, 1e6).size(), 3u);
  // A route that stays at one node is that point twice.
  const std::vector<GeoPoint> here = {at(40.1, -79.8), at(40.1, -79.8)};
  EXPECT_EQ(route_line(shapes, {LegPath{{}, j}}).points, here);
}

TEST(EdgeShapes, AFileThatDoesNotFitTheNetworkIsRefused) {
  ShapeFixture f(crossing_routes());
  NodePoints nodes;
  ASSERT_TRUE(read_node_points(f.dir, f.nodes(), &nodes));
  const std::vector<std::array<uint16_t, 2>> ends = edge_end_nodes(f.tables, f.nodes());
  const std::vector<unsigned char> good = encode_edge_shapes(f.net);
  RouteShapes shapes;
  ASSERT_TRUE(decode_edge_shapes(good, nodes, ends, &shapes));
  EXPECT_EQ(shapes.first.size(), f.net.edge_from.size() + 1);

  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"cut short", {good.begin(), good.end() - 1}});
  std::vector<unsigned char> longer = good;
  longer.push_back(0);
  cases.push_back({"a byte beyond the last edge", longer});
  std::vector<unsigned char> open_number = good;
  open_number.back() |= 0x80;   // the last number of the last edge runs on past its end
  cases.push_back({"a number past its edge", open_number});
  std::vector<unsigned char> swapped = good;
  std::swap_ranges(swapped.begin() + 4, swapped.begin() + 8, swapped.begin() + 8);
  cases.push_back({"an index out of order", swapped});
  for (const Case& c : cases)
    EXPECT_FALSE(decode_edge_shapes(c.bytes, nodes, ends, &shapes)) << c.what;
  EXPECT_TRUE(shapes.empty());

  // Sound numbers, but a line that does not end at its nodes, a point off
  // the Earth, or an edge of one point.
  BuiltNetwork moved = f.net;
  moved.shape_lon[moved.shape_first[1] - 1] += 0.001;
  EXPECT_FALSE(decode_edge_shapes(encode_edge_shapes(moved), nodes, ends, &shapes));
  BuiltNetwork off = f.net;
  off.shape_lat.insert(off.shape_lat.begin() + 1, 95.0);
  off.shape_lon.insert(off.shape_lon.begin() + 1, -80.0);
  for (size_t e = 1; e < off.shape_first.size(); ++e) ++off.shape_first[e];
  EXPECT_FALSE(decode_edge_shapes(encode_edge_shapes(off), nodes, ends, &shapes));
  // Two nodes at one place and an edge between them: its second point, the
  // first again, is two zero differences, two bytes; without them the edge
  // has one point.
  BuiltNetwork pair;
  pair.node_lat = {40.0, 40.0};
  pair.node_lon = {-80.0, -80.0};
  pair.edge_from = {0};
  pair.edge_to = {1};
  std::vector<unsigned char> one_point = encode_edge_shapes(pair);
  const NodePoints pair_nodes{{40000000, 40000000}, {-80000000, -80000000}};
  ASSERT_TRUE(decode_edge_shapes(one_point, pair_nodes, {{0, 1}}, &shapes));
  one_point.resize(one_point.size() - 2);
  one_point[4] = static_cast<unsigned char>(one_point[4] - 2);
  EXPECT_FALSE(decode_edge_shapes(one_point, pair_nodes, {{0, 1}}, &shapes));

  // nodes.pts of another network, or no edges.pts, leaves the tree without geometry.
  std::filesystem::remove(f.dir + "/" + kEdgeShapesFile);
  EXPECT_FALSE(read_route_shapes(f.dir, f.tables, f.nodes(), &shapes));
  NodePoints other = nodes;
  other.lat[0] += 1;
  EXPECT_FALSE(decode_edge_shapes(good, other, ends, &shapes));
}

TEST(Polyline, KnownEncodings) {
  // The algorithm's own example, at 1e5 and at 1e6 ("polyline6").
  EXPECT_EQ(encode_polyline({{3850000, -12020000}, {4070000, -12095000}, {4325200, -12645300}}),
            "_p~iF~ps|U_ulLnnqC_mqNvxq`@");
  EXPECT_EQ(encode_polyline({at(38.5, -120.2), at(40.7, -120.95), at(43.252, -126.453)}),
            "_izlhA~rlgdF_{geC~ywl@_kwzCn`{nI");
  // Its worked value, -179.9832104 at 1e5, beside a zero.
  EXPECT_EQ(encode_polyline({{-17998321, 0}}), "`~oia@?");
  EXPECT_EQ(encode_polyline({}), "");
}

TEST(Simplify, KeepsWhatLiesFartherThanTheToleranceAndDropsTheRest) {
  // One mile of the equator: 0.001 degree of latitude is 111.2 m there.
  EXPECT_NEAR(segment_distance_metres(at(0.001, 0.005), at(0, 0), at(0, 0.0145)), 111.2, 0.1);
  // Beyond an end the distance is to that end.
  EXPECT_NEAR(segment_distance_metres(at(0, 0.0155), at(0, 0), at(0, 0.0145)), 111.2, 0.1);
  struct Case {
    double off;   // degrees north of the line at its middle
    size_t kept;
  };
  for (const Case c : {Case{0.0005, 2}, Case{0.00085, 2}, Case{0.00095, 3}, Case{0.0012, 3}}) {
    RouteLine line;
    line.points = {at(0, 0), at(0, 0.004), at(c.off, 0.007), at(0, 0.01), at(0, 0.0145)};
    line.fixed = {0, 4};
    const std::vector<GeoPoint> kept = simplify_line(line, kSimplifyMetres);
    EXPECT_EQ(kept.size(), c.kept) << c.off;
    EXPECT_EQ(kept.front(), line.points.front());
    EXPECT_EQ(kept.back(), line.points.back());
  }
}

}  // namespace
