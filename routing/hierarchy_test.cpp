#include "routing/hierarchy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "places/places.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "routing/route_search.h"
#include "tests/fixture_tree.h"

namespace {

// Every node's key in the tree of origin, swept over the hierarchy or
// (null) searched.
std::vector<uint32_t> keys_of_tree(uint16_t origin, const NetworkHierarchy* hierarchy) {
  default_search.hierarchy = hierarchy;
  default_search.tree_origin = 0;
  build_origin_tree(origin);
  default_search.hierarchy = nullptr;
  std::vector<uint32_t> keys;
  for (int32_t v = 0; v < program.node_count; ++v) keys.push_back(default_search.node[v].key);
  return keys;
}

// The nodes of the tree's path back from `node` to its start, first to last.
std::vector<std::string> path_back(const FixtureTree& tree, const char* node) {
  std::vector<std::string> names;
  auto name_of = [&tree](int16_t v) {
    for (const auto& [name, number] : tree.nodes)
      if (number == static_cast<uint16_t>(v)) return name;
    return std::string("?");
  };
  int16_t v = static_cast<int16_t>(tree.node(node));
  for (int steps = 0; steps < 50; ++steps) {
    names.push_back(name_of(v));
    const int32_t link = tree_link_back(default_search, v);
    if (link == kTreeStart) return names;
    if (link == kNoTreeLink) break;
    v = static_cast<int16_t>(network.link_node[link]);
  }
  names.push_back("(no way back)");
  return names;
}

struct PathCase {
  const char* name;
  const char* network;
  const char* to;
  std::vector<std::string> path;   // from `to` back to the start
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class TreePaths : public ::testing::TestWithParam<PathCase> {};

// The path is read from the keys, so it is the same for the plain search
// and the sweep; between equal ways the first link wins, roads of no cost
// only where nothing else leads back.
TEST_P(TreePaths, AreReadFromTheKeysTheSameWayAfterEitherSearch) {
  FixtureTree tree;
  install_fixture_tree(tree, GetParam().network);
  NetworkHierarchy hierarchy;
  ASSERT_TRUE(build_hierarchy(network, program.node_count, hierarchy));
  const uint16_t origin = tree.place("10001");
  for (const NetworkHierarchy* h : {static_cast<const NetworkHierarchy*>(nullptr),
                                    static_cast<const NetworkHierarchy*>(&hierarchy)}) {
    SCOPED_TRACE(h == nullptr ? "plain search" : "hierarchy");
    keys_of_tree(origin, h);
    default_search.tree_origin = origin;
    EXPECT_EQ(path_back(tree, GetParam().to), GetParam().path);
  }
  default_search.tree_origin = 0;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TreePaths,
                         ::testing::Values(
                             // Two ways of cost 20 and 10 miles into b: b's first link is to m2.
                             PathCase{"OfEqualWaysTheFirstLinkWins",
                                      R"(
          place 10001 A NY a 0
          edge m2 b 10 5 NY 0
          edge a m1 10 5 NY 0
          edge m1 b 10 5 NY 0
          edge a m2 10 5 NY 0
        )",
                                      "b",
                                      {"b", "m2", "a"}},
                             // p, q and r are joined by roads of no cost; only p has a way back
                             // of more, so r goes straight to p, and q too.
                             PathCase{"RoadsOfNoCostLeadToTheNearestNodeWithAWayBack",
                                      R"(
          place 10001 A NY a 0
          edge q r 0 0 NY 0
          edge r p 0 0 NY 0
          edge p q 0 0 NY 0
          edge a p 5 5 NY 0
        )",
                                      "r",
                                      {"r", "p", "a"}},
                             PathCase{"AChainOfNoCostRoadsIsWalkedToItsEnd",
                                      R"(
          place 10001 A NY a 0
          edge z y 0 0 NY 0
          edge y x 0 0 NY 0
          edge a x 4 4 NY 0
        )",
                                      "z",
                                      {"z", "y", "x", "a"}},
                             // b is an access node of A whose key the way from a equals: it is
                             // a start.
                             PathCase{"AnAccessNodeAtItsOwnKeyIsAStart",
                                      R"(
          place 10001 A NY a 0 b 3
          edge a b 6 3 NY 0
          edge b c 2 2 NY 0
        )",
                                      "c",
                                      {"c", "b"}}),
                         [](const ::testing::TestParamInfo<PathCase>& c) {
                           return std::string(c.param.name);
                         });

TEST(Hierarchy, IsRefusedWhenALinkHasNoLinkBack) {
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    place 10001 A NY a 0
    edge a b 3 3 NY 0
    edge b c 3 3 NY 0
  )");
  NetworkHierarchy hierarchy;
  EXPECT_TRUE(build_hierarchy(network, program.node_count, hierarchy));
  // b's link to c now leads back to a: c -> b remains, b -> c is gone.
  const uint32_t link = network.first_link[tree.node("b") + 1] - 1;
  network.link_node[link] = tree.node("a");
  EXPECT_FALSE(build_hierarchy(network, program.node_count, hierarchy));
  EXPECT_EQ(hierarchy.nodes, 0);
}

class InstalledHierarchy : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!use_installed_tree(tree, GetParam())) GTEST_SKIP() << "no data set in " WAYLINE_TEST_DRIVE;
    program.edition = 1;
  }
  FixtureTree tree;
};

// Every node's key, from origins all over the map, and the routes read
// from the trees: their miles and their miles in every state.
TEST_P(InstalledHierarchy, GivesEveryNodeThePlainSearchsKey) {
  NetworkHierarchy hierarchy;
  ASSERT_TRUE(build_hierarchy(network, program.node_count, hierarchy));
  EXPECT_GT(hierarchy.arc_node.size(), size_t(program.link_count) / 2);
  std::mt19937 random(1224);
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  for (int origins = 0; origins < 40; ++origins) {
    const uint16_t from = static_cast<uint16_t>(any_place(random));
    const std::vector<uint32_t> plain = keys_of_tree(from, nullptr);
    ASSERT_EQ(keys_of_tree(from, &hierarchy), plain) << "from " << from;
    for (int i = 0; i < 10; ++i) {
      const uint16_t to = static_cast<uint16_t>(any_place(random));
      if (to == from) continue;
      clear_state_mileage();
      const uint16_t swept = route_from_tree(to, 0);
      const StateMileage swept_states = state_mileage;
      keys_of_tree(from, nullptr);
      clear_state_mileage();
      ASSERT_EQ(route_from_tree(to, 0), swept) << from << " to " << to;
      for (int s = 0; s < 2 * kStateCount; ++s)
        ASSERT_EQ(state_mileage.miles[s], swept_states.miles[s]) << from << " to " << to;
      keys_of_tree(from, &hierarchy);
    }
  }
  default_search.tree_origin = 0;
  clear_state_mileage();
}

INSTANTIATE_TEST_SUITE_P(BothNetworks, InstalledHierarchy, ::testing::Values("service", "shortest"),
                         [](const ::testing::TestParamInfo<const char*>& test) {
                           return std::string(test.param);
                         });

}   // namespace
