#include "routing/tree_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "config/program_state.h"
#include "places/places.h"
#include "platform/dos_files.h"
#include "reports/report_files.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "routing/route_search.h"
#include "tests/fixture_tree.h"

namespace {

// The four work arrays, whole.
struct WorkArrays {
  std::vector<uint16_t> label, pred_link;
  std::vector<int16_t> pred_node, queue_next;
};

WorkArrays take_arrays() {
  const size_t n = static_cast<size_t>(program.node_count);
  WorkArrays a;
  a.label.assign(network.label, network.label + n);
  a.pred_link.assign(network.pred_link, network.pred_link + n);
  a.pred_node.assign(network.pred_node, network.pred_node + n);
  a.queue_next.assign(network.queue_next, network.queue_next + n);
  return a;
}

void put_arrays(const WorkArrays& a) {
  std::copy(a.label.begin(), a.label.end(), network.label);
  std::copy(a.pred_link.begin(), a.pred_link.end(), network.pred_link);
  std::copy(a.pred_node.begin(), a.pred_node.end(), network.pred_node);
  std::copy(a.queue_next.begin(), a.queue_next.end(), network.queue_next);
}

// The first node at which two sets of arrays differ, or -1.
int32_t first_difference(const WorkArrays& x, const WorkArrays& y) {
  for (size_t v = 0; v < x.label.size(); ++v)
    if (x.label[v] != y.label[v] || x.pred_node[v] != y.pred_node[v] ||
        x.pred_link[v] != y.pred_link[v] || x.queue_next[v] != y.queue_next[v])
      return static_cast<int32_t>(v);
  return -1;
}

// What routes from the held tree give: each leg's miles, its miles per state
// and the leg records it writes.
struct TreeRoutes {
  std::vector<uint16_t> miles;
  std::vector<std::vector<uint16_t>> state_miles;
  std::string records;
};

TreeRoutes routes_to(const std::vector<uint16_t>& destinations, const std::string& report) {
  TreeRoutes routes;
  report_handle = platform::dos_create(report);
  for (uint16_t to : destinations) {
    clear_state_mileage();
    routes.miles.push_back(route_from_tree(to, 1000));
    routes.state_miles.emplace_back(std::begin(state_mileage.miles),
                                    std::end(state_mileage.miles));
  }
  platform::dos_close(report_handle);
  report_handle = -1;
  routes.records = read_whole_file(report);
  std::remove(report.c_str());
  return routes;
}

class InstalledTrees : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!use_installed_tree(tree, GetParam())) GTEST_SKIP() << "no data set in " WAYLINE_TEST_DRIVE;
    program.edition = 2;   // leg records too
  }
  FixtureTree tree;
};

TEST_P(InstalledTrees, ARestoredTreeIsTheTreeOfAFreshSearch) {
  std::mt19937 random(4242);
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  std::vector<uint16_t> origins;
  while (origins.size() < 24) {
    const uint16_t o = static_cast<uint16_t>(any_place(random));
    if (std::find(origins.begin(), origins.end(), o) == origins.end()) origins.push_back(o);
  }
  std::vector<uint16_t> destinations;
  for (int i = 0; i < 12; ++i) destinations.push_back(static_cast<uint16_t>(any_place(random)));
  destinations.push_back(origins[0]);
  const std::string report =
      std::string(WAYLINE_BINARY_DIR) + "/tree_cache_" + GetParam() + ".rep";

  // Fresh searches, one after the other; then the same sequence again from
  // the same starting arrays, every tree now restored. A node a search never
  // reaches keeps what the arrays held, so equal starts must give equal arrays.
  clear_tree_cache();
  tree_origin = 0;
  const WorkArrays start = take_arrays();
  std::vector<WorkArrays> fresh;
  std::vector<TreeRoutes> fresh_routes;
  for (uint16_t o : origins) {
    ASSERT_FALSE(origin_tree_kept(o));
    build_origin_tree(o);
    fresh.push_back(take_arrays());
    fresh_routes.push_back(routes_to(destinations, report));
  }
  put_arrays(start);
  tree_origin = 0;
  for (size_t i = 0; i < origins.size(); ++i) {
    ASSERT_TRUE(origin_tree_kept(origins[i]));
    build_origin_tree(origins[i]);
    EXPECT_EQ(tree_origin, origins[i]);
    const WorkArrays restored = take_arrays();
    ASSERT_EQ(first_difference(restored, fresh[i]), -1) << "origin " << origins[i];
    const TreeRoutes routes = routes_to(destinations, report);
    EXPECT_EQ(routes.miles, fresh_routes[i].miles) << "origin " << origins[i];
    EXPECT_EQ(routes.state_miles, fresh_routes[i].state_miles) << "origin " << origins[i];
    EXPECT_EQ(routes.records, fresh_routes[i].records) << "origin " << origins[i];
  }
}

INSTANTIATE_TEST_SUITE_P(BothNetworks, InstalledTrees, ::testing::Values("service", "shortest"));

TEST(InstalledTreeCache, KeepsNoMoreThanItsMemoryAllowsAndForgetsTheOldestFirst) {
  FixtureTree tree;
  if (!use_installed_tree(tree, "service")) GTEST_SKIP() << "no data set in " WAYLINE_TEST_DRIVE;
  program.edition = 1;
  const int32_t capacity = tree_cache_capacity();
  ASSERT_GT(capacity, 0);
  // On this network the byte bound is the one that binds: the trees and the
  // one queue pattern fit, one tree more would not.
  const uint64_t n = static_cast<uint64_t>(program.node_count);
  EXPECT_LT(capacity, kMaxCachedTrees);
  EXPECT_LE(10 * n * capacity + 2 * n, uint64_t{kMaxTreeCacheBytes});
  EXPECT_GT(10 * n * (capacity + 1) + 2 * n, uint64_t{kMaxTreeCacheBytes});
  ASSERT_GT(places.place_count, static_cast<uint32_t>(capacity) + 1);
  for (int32_t p = 1; p <= capacity + 1; ++p) build_origin_tree(static_cast<uint16_t>(p));
  EXPECT_FALSE(origin_tree_kept(1));
  for (int32_t p = 2; p <= capacity + 1; ++p)
    ASSERT_TRUE(origin_tree_kept(static_cast<uint16_t>(p))) << p;
}

// One road a - b - c: cheap through b on "service", the direct a - c on
// "shortest".
const char* kTwoNetworks = R"(
  place 10001 A NY a 0
  place 10002 C NY c 0
  edge a b 10 10 NY 0
  edge b c 10 10 NY 0
  edge a c 100 5 NY 0 5
)";

void use_network(const char* name) {
  std::snprintf(program.network_name, sizeof program.network_name, "%s", name);
  tree_origin = 0;   // as the route type switch does
  load_network(127);
}

TEST(TreeCache, LoadingANetworkForgetsTheTreesOfTheOneBefore) {
  FixtureTree tree;
  install_fixture_tree(tree, kTwoNetworks);
  program.edition = 1;
  const uint16_t a = tree.place("10001");
  const uint16_t c = tree.place("10002");
  build_origin_tree(a);
  EXPECT_TRUE(origin_tree_kept(a));
  EXPECT_EQ(route_from_tree(c, 0), 20);

  use_network("shortest");
  EXPECT_FALSE(origin_tree_kept(a));
  build_origin_tree(a);
  EXPECT_EQ(route_from_tree(c, 0), 5);

  // Reloading the same network also starts afresh.
  use_network("shortest");
  EXPECT_FALSE(origin_tree_kept(a));
  use_network("service");
  build_origin_tree(a);
  EXPECT_EQ(route_from_tree(c, 0), 20);
}

TEST(TreeCache, ALegSearchLeavesTheKeptTreesUsable) {
  FixtureTree tree;
  install_fixture_tree(tree, kTwoNetworks);
  program.edition = 1;
  const uint16_t a = tree.place("10001");
  const uint16_t c = tree.place("10002");
  build_origin_tree(a);
  EXPECT_EQ(route_leg(c, a, 0), 20);   // overwrites the arrays
  EXPECT_EQ(tree_origin, 0);
  ASSERT_TRUE(origin_tree_kept(a));
  build_origin_tree(a);
  EXPECT_EQ(tree_origin, a);
  EXPECT_EQ(route_from_tree(c, 0), 20);
}

TEST(TreeCache, NodesTheTreeDoesNotReachKeepWhatTheArraysHeld) {
  // Two roads that do not meet: a search from A never reaches c or d, and a
  // fresh search leaves their entries as the search before left them.
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    place 10001 A NY a 2
    place 10004 D NY d 1
    edge a b 3 3 NY 0
    edge c d 4 4 NY 0
  )");
  program.edition = 1;
  const uint16_t a = tree.place("10001");
  const uint16_t d = tree.place("10004");
  build_origin_tree(a);
  build_origin_tree(d);
  ASSERT_TRUE(origin_tree_kept(a));
  build_origin_tree(a);
  const uint16_t c_node = tree.node("c");
  const uint16_t d_node = tree.node("d");
  EXPECT_EQ(network.label[c_node], UNREACHED);
  EXPECT_EQ(network.queue_next[c_node], -1);
  EXPECT_EQ(network.queue_next[d_node], -1);
  EXPECT_EQ(network.pred_node[d_node], -1);   // seeded by the search from D
  EXPECT_EQ(network.pred_link[d_node], 1);
  EXPECT_EQ(network.pred_node[c_node], static_cast<int16_t>(d_node));
  EXPECT_EQ(network.label[tree.node("b")], 2 * 2 + 3);
  EXPECT_EQ(network.queue_next[tree.node("b")], static_cast<int16_t>(tree.node("b")));
  EXPECT_EQ(route_from_tree(d, 0), 0);   // no route between the two roads
}

TEST(TreeCache, TheLeastRecentlyUsedTreeGivesWay) {
  // One more place than the cache keeps trees, on a short road.
  std::string description = "edge a b 3 3 NY 0\nedge b c 4 4 NY 0\nedge c d 5 5 NY 0\n";
  const char* nodes[] = {"a", "b", "c", "d"};
  for (int i = 0; i <= kMaxCachedTrees; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "place %05d P%d NY %s %d\n", 10000 + i, i, nodes[i % 4],
                  i % 7);
    description += line;
  }
  FixtureTree tree;
  install_fixture_tree(tree, description.c_str());
  program.edition = 1;
  ASSERT_EQ(tree_cache_capacity(), kMaxCachedTrees);
  auto place = [&](int i) {
    char zip[8];
    std::snprintf(zip, sizeof zip, "%05d", 10000 + i);
    return tree.place(zip);
  };
  for (int i = 0; i < kMaxCachedTrees; ++i) build_origin_tree(place(i));
  build_origin_tree(place(0));   // restored: now the most recently used
  build_origin_tree(place(kMaxCachedTrees));
  EXPECT_TRUE(origin_tree_kept(place(0)));
  EXPECT_FALSE(origin_tree_kept(place(1)));
  EXPECT_TRUE(origin_tree_kept(place(2)));
  EXPECT_TRUE(origin_tree_kept(place(kMaxCachedTrees)));

  // The evicted origin is searched again and gives its own routes, and the
  // tree that took its block gives its own.
  build_origin_tree(place(1));   // at b, offset 1
  EXPECT_EQ(route_from_tree(place(3), 0), 1 + 4 + 5 + 3);   // to d, offset 3
  build_origin_tree(place(kMaxCachedTrees));   // at a, offset 1
  EXPECT_EQ(route_from_tree(place(3), 0), 1 + 3 + 4 + 5 + 3);
}

}  // namespace
