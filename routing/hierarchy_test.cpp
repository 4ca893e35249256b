#include "routing/hierarchy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/program_state.h"
#include "builder/hierarchy_build.h"
#include "places/places.h"
#include "platform/checksum.h"
#include "platform/test_doubles.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "routing/route_search.h"
#include "tests/fixture_tree.h"

namespace {

// The loaded network without its hierarchy: the plain search alone.
NetworkTables plain_tables() {
  NetworkTables tables = network;
  tables.hierarchy = nullptr;
  return tables;
}

// Every node's key in the tree of origin, swept over the hierarchy or searched.
std::vector<uint32_t> keys_of_tree(uint16_t origin, const NetworkTables& tables) {
  default_search.tables = &tables;
  default_search.tree_origin = 0;
  build_origin_tree(origin);
  std::vector<uint32_t> keys;
  for (int32_t v = 0; v < program.node_count; ++v)
    keys.push_back(tree_key(default_search, static_cast<int16_t>(v)));
  return keys;
}

// The path and the miles per state of one route, as the accounting gets them.
struct Route {
  uint16_t miles = 0;
  std::vector<uint16_t> nodes;   // where each edge begins, then the last node
  std::vector<uint32_t> states;
  bool operator==(const Route&) const = default;
};
void PrintTo(const Route& r, std::ostream* os) {
  *os << r.miles << " miles over";
  for (uint16_t v : r.nodes) *os << " " << v;
}

void on_path(void* self, const AccountedPath& path) {
  auto* nodes = static_cast<std::vector<uint16_t>*>(self);
  for (int i = 0; i < path.count; ++i) nodes->push_back(path.steps[i].node);
  nodes->push_back(path.last_node);
}

template <typename F>
Route route_by(F&& find) {
  Route route;
  LegRecordSink sink{nullptr, on_path, &route.nodes};
  const ScopedLegRecords scope(&sink);
  clear_state_mileage();
  route.miles = find();
  route.states.assign(state_mileage.miles, state_mileage.miles + 2 * kStateCount);
  return route;
}

Route tree_route(uint16_t from, uint16_t to) {
  default_search.tree_origin = 0;
  build_origin_tree(from);
  return route_by([to] { return route_from_tree(to, 0); });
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

// The path is read from the keys, so it is the same for the plain search,
// the sweep and the point-to-point query of a leg; between equal ways the
// first link wins, roads of no cost only where nothing else leads back.
TEST_P(TreePaths, AreReadFromTheKeysTheSameWayAfterEverySearch) {
  FixtureTree tree;
  std::string text = GetParam().network;
  if (text.find("10009") == std::string::npos)
    text += std::string("place 10009 TO NY ") + GetParam().to + " 0\n";
  install_fixture_tree(tree, text.c_str());
  ASSERT_NE(network.hierarchy, nullptr);
  program.edition = 1;
  const uint16_t origin = tree.place("10001");
  const uint16_t destination = tree.place("10009");
  const NetworkTables plain = plain_tables();
  std::vector<uint16_t> nodes;
  for (const std::string& name : GetParam().path) nodes.insert(nodes.begin(), tree.node(name));
  for (const NetworkTables* tables : {&plain, static_cast<const NetworkTables*>(&network)}) {
    SCOPED_TRACE(tables == &plain ? "plain search" : "hierarchy");
    keys_of_tree(origin, *tables);
    EXPECT_EQ(path_back(tree, GetParam().to), GetParam().path);
    EXPECT_EQ(tree_route(origin, destination).nodes, nodes);
    EXPECT_EQ(route_by([&] { return route_leg(origin, destination, 0); }).nodes, nodes);
    EXPECT_EQ(route_by([&] { return route_from_origin(default_search, origin, destination, 0); }),
              tree_route(origin, destination));
  }
  default_search.tables = &network;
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
                                      {"c", "b"}},
                             // TO's pairs t and t2 tie (pair 1 then wins); t2 is found first,
                             // and t lies behind p, which costs as much as the whole route: a
                             // search bounded by the route must still take p.
                             PathCase{"ANodeAsDearAsTheRouteIsTaken",
                                      R"(
          place 10001 A NY a 0
          place 10009 TO NY t 0 t2 0
          edge a t2 5 5 NY 0
          edge a p 5 5 NY 0
          edge p t 0 0 NY 0
        )",
                                      "t",
                                      {"t", "p", "a"}}),
                         [](const ::testing::TestParamInfo<PathCase>& c) {
                           return std::string(c.param.name);
                         });

TEST(HierarchyBuild, RefusesANetworkWhoseLinkHasNoLinkBack) {
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    place 10001 A NY a 0
    edge a b 3 3 NY 0
    edge b c 3 3 NY 0
  )");
  ContractedNetwork contracted;
  EXPECT_TRUE(contract_network(network, program.node_count, contracted));
  // b's link to c now leads back to a: c -> b remains, b -> c is gone.
  const uint32_t link = network.first_link[tree.node("b") + 1] - 1;
  network.link_node[link] = tree.node("a");
  EXPECT_FALSE(contract_network(network, program.node_count, contracted));
  EXPECT_TRUE(contracted.arcs.empty());
}

const char* kTriangle = R"(
  place 15201 PITTSBURGH PA a 0
  place 17101 HARRISBURG PA c 2
  edge a b 15 12 PA 1076 12
  edge b c 30 25 PA$ 1076 25
  edge a c 50 40 PA 22 40
  edge c d 8 6 PA 2022 6
)";

// Rewrites the checksum after a change, so that the checks behind it are reached.
void write_with_checksum(const std::string& path, std::string bytes) {
  const uint32_t sum = platform::posix_cksum(
      reinterpret_cast<const uint8_t*>(bytes.data()) + kHierarchyHeaderSize,
      bytes.size() - kHierarchyHeaderSize);
  std::memcpy(bytes.data() + 20, &sum, 4);
  write_whole_file(path, bytes);
}

// Offsets in the triangle's file: 4 nodes, so first_arc takes 20 bytes.
constexpr size_t kArcs = kHierarchyHeaderSize + 20;

// An empty file ends the program as every empty data file does (fatal error
// 1: no block of 0 bytes is ever given); the others refuse the installation.
TEST(HierarchyFile, ADamagedFileRefusesTheInstallation) {
  struct Damage {
    const char* what;
    void (*apply)(const std::string& path);
    int16_t fatal = kFatalNotInstalled;   // the fatal error it ends with
  } damages[] = {
      {"a byte changed",
       [](const std::string& p) {
         std::string b = read_whole_file(p);
         b[b.size() - 3] ^= 1;
         write_whole_file(p, b);
       }},
      {"cut short",
       [](const std::string& p) {
         const std::string b = read_whole_file(p);
         write_whole_file(p, b.substr(0, b.size() - 2));
       }},
      {"empty", [](const std::string& p) { write_whole_file(p, ""); }, kFatalNoMemory},
      {"another network's file",
       [](const std::string& p) {
         write_whole_file(p, read_whole_file(p.substr(0, p.size() - 11) + "shortest.hie"));
       }},
      {"an arc leading down",
       [](const std::string& p) {
         std::string b = read_whole_file(p);
         b[kArcs] = 0;
         b[kArcs + 1] = 0;
         write_with_checksum(p, b);
       }},
      {"a key at UNREACHED's",
       [](const std::string& p) {
         std::string b = read_whole_file(p);
         const uint32_t unreached = 64000u << 16;
         std::memcpy(b.data() + kArcs + 4, &unreached, 4);
         write_with_checksum(p, b);
       }},
      {"a middle above its arc's rank",
       [](const std::string& p) {
         std::string b = read_whole_file(p);
         b[kArcs + 2] = 3;   // the first arc's is below 3, the top rank
         b[kArcs + 3] = 0;
         write_with_checksum(p, b);
       }},
      {"first_arc falling back",
       [](const std::string& p) {
         std::string b = read_whole_file(p);
         b[kHierarchyHeaderSize + 4] = 9;   // first_arc[1] beyond first_arc[2]
         write_with_checksum(p, b);
       }},
      {"the node of two ranks",
       [](const std::string& p) {
         std::string b = read_whole_file(p);
         b[b.size() - 2] = b[b.size() - 4];
         b[b.size() - 1] = b[b.size() - 3];
         write_with_checksum(p, b);
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    FixtureTree tree;
    write_fixture_tree(tree, kTriangle);
    damage.apply(tree.file("service.hie"));
    platform::use_test_doubles();
    EXPECT_EQ(platform::exit_status_of([&] { load_fixture_tree(tree); }),
              fatal_exit_status(damage.fatal));
    if (damage.fatal == kFatalNotInstalled) {
      EXPECT_NE(platform::captured_output().find("Wayline System is not Properly Installed"),
                std::string::npos);
    }
  }
}

// Without the file the network is routed by the plain search; switching to
// the other network takes its own file, or none.
TEST(HierarchyFile, IsLoadedWithEachNetworkAndMayBeMissing) {
  FixtureTree tree;
  write_fixture_tree(tree, kTriangle);
  std::remove(tree.file("shortest.hie").c_str());
  load_fixture_tree(tree);
  ASSERT_NE(network.hierarchy, nullptr);
  EXPECT_EQ(network.hierarchy->nodes, 4);
  program.edition = 1;
  const uint16_t from = tree.place("15201"), to = tree.place("17101");
  const Route practical = route_by([&] { return route_leg(from, to, 0); });
  EXPECT_EQ(practical.miles, 39);   // over b, 12 + 25 + 2

  std::strcpy(program.network_name, "shortest");
  program.batch_mode = 1;
  load_network(127);
  EXPECT_EQ(network.hierarchy, nullptr);
  EXPECT_EQ(route_by([&] { return route_leg(from, to, 0); }).miles, 39);

  std::strcpy(program.network_name, "service");
  load_network(127);
  ASSERT_NE(network.hierarchy, nullptr);
  EXPECT_EQ(route_by([&] { return route_leg(from, to, 0); }), practical);
}

class InstalledHierarchy : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!use_installed_tree(tree, GetParam())) GTEST_SKIP() << "no data set in " WAYLINE_TEST_DRIVE;
    program.edition = 1;
  }
  void TearDown() override {
    default_search.tables = &network;
    default_search.tree_origin = 0;
    clear_state_mileage();
  }
  FixtureTree tree;
};

// Every node's key, from origins all over the map, and the routes: read from
// the trees, and found as legs and single routes, with the hierarchy and
// without it: the same paths, miles and miles in every state.
TEST_P(InstalledHierarchy, GivesThePlainSearchsKeysAndRoutes) {
  ASSERT_NE(network.hierarchy, nullptr);
  EXPECT_GT(network.hierarchy->arcs, uint32_t(program.link_count) / 2);
  const NetworkTables plain = plain_tables();
  std::mt19937 random(1224);
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  for (int origins = 0; origins < 40; ++origins) {
    const uint16_t from = static_cast<uint16_t>(any_place(random));
    const std::vector<uint32_t> searched = keys_of_tree(from, plain);
    ASSERT_EQ(keys_of_tree(from, network), searched) << "from " << from;
    for (int i = 0; i < 10; ++i) {
      const uint16_t to = static_cast<uint16_t>(any_place(random));
      if (to == from) continue;
      default_search.tables = &plain;
      const Route tree_plain = tree_route(from, to);
      const Route leg_plain = route_by([&] { return route_leg(from, to, 0); });
      default_search.tables = &network;
      ASSERT_EQ(tree_route(from, to), tree_plain) << from << " to " << to;
      ASSERT_EQ(route_by([&] { return route_from_origin(default_search, from, to, 0); }),
                tree_plain)
          << from << " to " << to;
      const Route leg = route_by([&] { return route_leg(from, to, 0); });
      ASSERT_EQ(leg, leg_plain) << from << " to " << to;
      ASSERT_EQ(leg.nodes, tree_plain.nodes) << from << " to " << to;
      ASSERT_EQ(leg.miles, tree_plain.miles) << from << " to " << to;
    }
  }
}

// The query's cheapest path to a node: roads of the network from one of the
// origin's access nodes, each node with its key in the plain search's tree.
TEST_P(InstalledHierarchy, AQueryUnpacksIntoRoadsWithTheTreesKeys) {
  ASSERT_NE(network.hierarchy, nullptr);
  const NetworkHierarchy& hierarchy = *network.hierarchy;
  const NetworkTables plain = plain_tables();
  HierarchyWork work;
  alloc_hierarchy_work(work, program.node_count);
  std::vector<uint16_t> path;
  std::mt19937 random(77);
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  std::uniform_int_distribution<uint32_t> any_node(0,
                                                   static_cast<uint32_t>(program.node_count - 1));
  for (int origins = 0; origins < 20; ++origins) {
    const uint16_t from = static_cast<uint16_t>(any_place(random));
    const PlaceAccess access = read_place_access(from);
    if (access.node[0] == 0) continue;
    const std::vector<uint32_t> keys = keys_of_tree(from, plain);
    uint16_t seed_node[3];
    uint32_t seed_key[3];
    int count = 0;
    for (int i = 0; i < 3; ++i)
      if (access.node[i] != 0) {
        seed_node[count] = static_cast<uint16_t>(access.node[i] - 1);
        seed_key[count++] = static_cast<uint32_t>(
            SearchNode::key_of(2u * access.offset[i], access.offset[i]));
      }
    hierarchy_begin(hierarchy, work, seed_node, seed_key, count);
    for (int i = 0; i < 20; ++i) {
      const uint16_t v = static_cast<uint16_t>(any_node(random));
      ASSERT_EQ(hierarchy_key(hierarchy, work, v), keys[v]) << from << " to node " << v;
      hierarchy_path(hierarchy, work, v, path);
      if (keys[v] >= SearchNode::key_of(UNREACHED, 0)) {
        EXPECT_TRUE(path.empty());
        continue;
      }
      ASSERT_FALSE(path.empty());
      EXPECT_EQ(path.back(), v);
      bool seed = false;
      for (int k = 0; k < count; ++k)
        seed = seed || (path.front() == seed_node[k] && keys[path.front()] == seed_key[k]);
      EXPECT_TRUE(seed) << from << " to node " << v;
      for (size_t k = 1; k < path.size(); ++k) {
        bool road = false;
        for (uint32_t e = network.first_link[path[k - 1]]; e < network.first_link[path[k - 1] + 1];
             ++e)
          road = road || (network.link_node[e] == path[k] &&
                          keys[path[k - 1]] +
                                  SearchNode::key_of(network.edge_cost[network.link_edge[e]],
                                                     network.edge_length[network.link_edge[e]]) ==
                              keys[path[k]]);
        ASSERT_TRUE(road) << from << " to node " << v << ": step " << k;
        ASSERT_EQ(hierarchy_key(hierarchy, work, path[k]), keys[path[k]]);
      }
    }
  }
  free_hierarchy_work(work);
}

INSTANTIATE_TEST_SUITE_P(BothNetworks, InstalledHierarchy, ::testing::Values("service", "shortest"),
                         [](const ::testing::TestParamInfo<const char*>& test) {
                           return std::string(test.param);
                         });

}   // namespace
