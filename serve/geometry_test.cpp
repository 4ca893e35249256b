#include "serve/geometry.h"

#include <gtest/gtest.h>

#include "builder/node_points.h"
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

TEST(NodePoints, RouteLineIsLongitudeThenLatitude) {
  NodePoints points;
  points.lat = {40000000, 41500000};
  points.lon = {-80000000, -75250000};
  const auto line = route_line(points, {0, 1});
  EXPECT_EQ(line.dump(), R"({"type":"LineString","coordinates":[[-80.0,40.0],[-75.25,41.5]]})");
  // A route at one node is still a line: the point twice.
  EXPECT_EQ(route_line(points, {1})["coordinates"].size(), 2u);
  // A node outside the file is left out.
  EXPECT_EQ(route_line(points, {0, 7, 1})["coordinates"].size(), 2u);
}

}  // namespace
