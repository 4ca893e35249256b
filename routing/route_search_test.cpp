#include "routing/route_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "places/places.h"
#include "platform/dos_files.h"
#include "reports/report_files.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "tests/fixture_tree.h"

namespace {

// Leg records written into a route report while it lives.
struct LegCapture {
  std::string path;
  ScopedLegRecords scope{route_report_records()};
  explicit LegCapture(const FixtureTree& tree) : path(tree.root + "/legs.rep") {
    report_handle = platform::dos_create(path);
  }
  ~LegCapture() {
    if (report_handle >= 0) platform::dos_close(report_handle);
    report_handle = -1;
  }
  std::vector<std::string> records() {
    platform::dos_close(report_handle);
    report_handle = -1;
    std::string bytes = read_whole_file(path);
    std::vector<std::string> out;
    for (size_t at = 0; at + 64 <= bytes.size(); at += 64) out.push_back(bytes.substr(at, 64));
    return out;
  }
};

// The node before `node` on its path in the tree, -1 for a seeded node.
int16_t pred(const FixtureTree& tree, const char* node) {
  const SearchNode& entry = default_search.node[tree.node(node)];
  return entry.seeded() ? int16_t{-1} : static_cast<int16_t>(network.link_from[entry.pred_link]);
}

// The network edges below the queue's behaviour: s seeds the search; u's scan
// lowers a (never queued), b (scanned before) and c (never queued), in the
// order of u's links; q was queued behind u. Each pair of nodes that should be
// scanned one after the other reaches a node of its own at equal cost, which
// keeps the predecessor scanned first.
std::string queue_network(const char* u_links) {
  return std::string(R"(
    plain
    place 10001 ORIGIN NY s 0
    edge s b 10 10 NY 0
    edge s u 1 1 NY 0
    edge s q 3 3 NY 0
    edge b zbq 11 11 NY 0
    edge q zbq 10 10 NY 0
    edge q zqa 10 10 NY 0
  )") + u_links +
         R"(
    edge a zqa 11 11 NY 0
    edge a zac 10 10 NY 0
    edge c zac 10 10 NY 0
  )";
}

TEST(RouteSearchQueue, RescannedNodeGoesNextThenQueuedNodesThenNewOnesInOrder) {
  const char* orders[] = {
      "edge u a 1 1 NY 0\n edge u b 1 1 NY 0\n edge u c 1 1 NY 0\n",
      "edge u b 1 1 NY 0\n edge u a 1 1 NY 0\n edge u c 1 1 NY 0\n",
      "edge u a 1 1 NY 0\n edge u c 1 1 NY 0\n edge u b 1 1 NY 0\n",
  };
  for (const char* order : orders) {
    SCOPED_TRACE(order);
    FixtureTree tree;
    install_fixture_tree(tree, queue_network(order).c_str());
    build_origin_tree(tree.place("10001"));
    // Scanned in the order b, q, a, c.
    EXPECT_EQ(pred(tree, "zbq"), tree.node("b"));
    EXPECT_EQ(pred(tree, "zqa"), tree.node("q"));
    EXPECT_EQ(pred(tree, "zac"), tree.node("a"));
    EXPECT_EQ(default_search.node[tree.node("b")].label(), 2);
  }
}

TEST(RouteSearchQueue, TheSameOrderWhenTheScannedNodeIsAloneInTheQueue) {
  // The leg from TO to FROM: FROM shares s with TO, which bounds the search
  // at 20: b's first scan (at 10) reaches nothing below it, so u is alone
  // when it lowers a, b and c.
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    plain
    place 10001 FROM NY s 10
    place 10002 TO NY s 0
    edge s b 10 10 NY 0
    edge s u 1 1 NY 0
    edge b zba 11 11 NY 0
    edge u a 1 1 NY 0
    edge u b 1 1 NY 0
    edge u c 1 1 NY 0
    edge a zba 11 11 NY 0
    edge a zac 10 10 NY 0
    edge c zac 10 10 NY 0
  )");
  program.edition = 1;
  route_leg(tree.place("10002"), tree.place("10001"), 0);
  EXPECT_EQ(pred(tree, "zba"), tree.node("b"));
  EXPECT_EQ(pred(tree, "zac"), tree.node("a"));
  EXPECT_EQ(default_search.node[tree.node("zba")].label(), 13);
}

TEST(RouteSearchQueue, OfSeveralRescannedNodesTheLastInsertedGoesFirst) {
  // u lowers b1 then b2, both scanned before; b2 is then scanned before b1.
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    plain
    place 10001 ORIGIN NY s 0
    edge s b1 10 10 NY 0
    edge s b2 10 10 NY 0
    edge s u 1 1 NY 0
    edge u b1 1 1 NY 0
    edge u b2 1 1 NY 0
    edge b1 z 10 10 NY 0
    edge b2 z 10 10 NY 0
  )");
  build_origin_tree(tree.place("10001"));
  EXPECT_EQ(pred(tree, "z"), tree.node("b2"));
  EXPECT_EQ(default_search.node[tree.node("z")].label(), 12);
}

// Three access nodes at equal cost and equal miles from a node z: whichever
// is scanned first keeps z.
const char* kThreeSeeds = R"(
  plain
  place 10001 ORIGIN NY x1 0 x2 0 x3 0
  place 10002 DEST NY z 0
  edge x1 z 7 7 NY 0
  edge x2 z 7 7 NY 0
  edge x3 z 7 7 NY 0
)";

TEST(RouteSearchSeeding, OriginTreeSeedsToTheFrontSoPairThreeGoesFirst) {
  FixtureTree tree;
  install_fixture_tree(tree, kThreeSeeds);
  program.edition = 1;
  build_origin_tree(tree.place("10001"));
  EXPECT_EQ(pred(tree, "z"), tree.node("x3"));
  EXPECT_EQ(route_from_tree(tree.place("10002"), 0), 7);
}

// A leg is seeded at its start as a tree is (so the queue begins with pair
// 3's node), and its route is read by the tree's rule: z's first link back,
// to x1. The other way round the first target reached bounds the search and
// the others of the same cost are still taken: of equal routes, pair 1's.
TEST(RouteSearchSeeding, ALegIsSeededAtItsStartAndTakesTheTreesRoute) {
  FixtureTree tree;
  install_fixture_tree(tree, kThreeSeeds);
  program.edition = 1;
  std::vector<uint16_t> starts;
  LegRecordSink sink{nullptr,
                     [](void* self, const AccountedPath& path) {
                       static_cast<std::vector<uint16_t>*>(self)->push_back(
                           path.count > 0 ? path.steps[0].node : path.last_node);
                     },
                     &starts};
  const ScopedLegRecords scope(&sink);
  EXPECT_EQ(route_leg(tree.place("10001"), tree.place("10002"), 0), 7);
  EXPECT_EQ(pred(tree, "z"), tree.node("x3"));
  EXPECT_EQ(route_leg(tree.place("10002"), tree.place("10001"), 0), 7);
  EXPECT_EQ(default_search.node[tree.node("x2")].label(), 7);
  build_origin_tree(tree.place("10001"));
  EXPECT_EQ(route_from_tree(tree.place("10002"), 0), 7);
  EXPECT_EQ(starts, (std::vector<uint16_t>{tree.node("x1"), tree.node("z"), tree.node("x1")}));
}

TEST(RouteSearchSeeding, ANodeNamedByTwoPairsIsQueuedOnceWithTheCheaperOffset) {
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    plain
    place 10001 ORIGIN NY x 5 x 3
    place 10002 DEST NY y 0
    edge x y 4 4 NY 0
  )");
  program.edition = 1;
  build_origin_tree(tree.place("10001"));
  EXPECT_EQ(default_search.node[tree.node("x")].label(), 6);
  EXPECT_TRUE(default_search.node[tree.node("x")].seeded());
  EXPECT_EQ(route_from_tree(tree.place("10002"), 0), 7);
  EXPECT_EQ(route_leg(tree.place("10002"), tree.place("10001"), 0), 7);
}

TEST(RouteSearchPairs, EqualCandidatesKeepTheEarlierPair) {
  // Pairs 2 and 3 of DEST cost 10 each, pair 1 costs 20: pair 2 is used.
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    place 10001 ORIGIN NY o 0
    place 10002 DEST NY d1 0 d2 1 d3 2
    edge o d1 20 20 NY 0
    edge o d2 8 3 NY 0
    edge o d3 6 5 NY 0
  )");
  program.edition = 1;
  build_origin_tree(tree.place("10001"));
  EXPECT_EQ(route_from_tree(tree.place("10002"), 0), 4);
  EXPECT_EQ(route_leg(tree.place("10002"), tree.place("10001"), 0), 4);
}

// Equal costs, unequal miles: every way of asking gives the fewer miles.
struct TieCase {
  const char* name;
  const char* network;
  uint16_t miles;
};
// Printed by its name in test listings and failures, not as bytes.
void PrintTo(const TieCase& c, std::ostream* os) { *os << c.name; }

class RouteSearchTies : public ::testing::TestWithParam<TieCase> {};

TEST_P(RouteSearchTies, EveryWayOfAskingGivesTheFewerMiles) {
  FixtureTree tree;
  install_fixture_tree(tree, GetParam().network);
  program.edition = 1;
  const uint16_t a = tree.place("10001"), b = tree.place("10002");
  build_origin_tree(a);
  EXPECT_EQ(route_from_tree(b, 0), GetParam().miles) << "fast route a-b";
  build_origin_tree(b);
  EXPECT_EQ(route_from_tree(a, 0), GetParam().miles) << "fast route b-a";
  EXPECT_EQ(route_leg(a, b, 0), GetParam().miles) << "leg a-b";
  EXPECT_EQ(route_leg(b, a, 0), GetParam().miles) << "leg b-a";
}

INSTANTIATE_TEST_SUITE_P(
    EqualCosts, RouteSearchTies,
    ::testing::Values(
        // Two roads of cost 24; the longer one's links come first at both
        // ends, so it is found first from either end.
        TieCase{"TheRelaxationKeepsTheShorterRoad", R"(
          place 10001 A NY a 0
          place 10002 B NY b 0
          edge a m1 12 6 NY 0
          edge m1 b 12 6 NY 0
          edge a m2 10 5 NY 0
          edge m2 b 14 5 NY 0
        )", 10},
        // B's pairs cost 10 each (8 + 2 x 1, 6 + 2 x 2); pair 2 is 3 miles
        // against pair 1's 6.
        TieCase{"TheAccessPairChoiceKeepsTheShorterPair", R"(
          place 10001 A NY a 0
          place 10002 B NY d1 1 d2 2
          edge a d1 8 5 NY 0
          edge a d2 6 1 NY 0
        )", 3},
        // A's own access nodes: a1 (offset 0) and a2 (offset 1) both reach b
        // at cost 10; through a2 it is 4 miles, through a1 9.
        TieCase{"TheBoundKeepsAShorterRouteOfTheSameCost", R"(
          place 10001 A NY a1 0 a2 1
          place 10002 B NY b 0
          edge b a1 10 9 NY 0
          edge b a2 8 3 NY 0
        )", 4}),
    [](const ::testing::TestParamInfo<TieCase>& tie) { return std::string(tie.param.name); });

// The leg from TO to FROM: its search starts at TO, FROM's nodes are the
// targets.
TEST(RouteSearchBound, PathsThatCannotBeatAFoundRouteAreCutOff) {
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    plain
    place 10001 FROM NY f 0
    place 10002 TO NY t 0
    edge t f 10 10 NY 0
    edge t w 3 3 NY 0
    edge t x 20 20 NY 0
    edge x y 5 5 NY 0
  )");
  program.edition = 1;
  EXPECT_EQ(route_leg(tree.place("10002"), tree.place("10001"), 0), 10);
  EXPECT_EQ(default_search.node[tree.node("w")].label(), 3);
  EXPECT_EQ(default_search.node[tree.node("x")].label(), UNREACHED);
  EXPECT_EQ(default_search.node[tree.node("y")].label(), UNREACHED);
}

TEST(RouteSearchBound, TheLastPairNamingAReachedTargetSetsTheBound) {
  // f is reached at 10; pair 2 (offset 0) gives bound 10, not pair 1's 20,
  // so x at 15 is never taken.
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    plain
    place 10001 FROM NY f 5 f 0
    place 10002 TO NY t 0
    edge t f 10 10 NY 0
    edge t x 15 15 NY 0
  )");
  program.edition = 1;
  EXPECT_EQ(route_leg(tree.place("10002"), tree.place("10001"), 0), 10);
  EXPECT_EQ(default_search.node[tree.node("x")].label(), UNREACHED);
}

TEST(RouteSearchBound, ALaterCheaperPathToATargetLeavesTheBound) {
  // f is first reached at 30 (bound 30), then at 10 through g; x at 20 is
  // still taken because the bound stays 30.
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    plain
    place 10001 FROM NY f 0
    place 10002 TO NY t 0
    edge t f 30 30 NY 0
    edge t g 5 5 NY 0
    edge g f 5 5 NY 0
    edge g x 15 15 NY 0
  )");
  program.edition = 1;
  EXPECT_EQ(route_leg(tree.place("10002"), tree.place("10001"), 0), 10);
  EXPECT_EQ(default_search.node[tree.node("x")].label(), 20);
}

TEST(RouteSearchBound, SharedAccessNodesSetTheBoundBeforeTheSearchLaterPairWins) {
  // Both of FROM's nodes are seeds of TO: the bound is that of pair 2
  // (20 + 0), not pair 1 (0 + 0), so m at 10 is still labelled.
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    plain
    place 10001 FROM NY n1 0 n2 0
    place 10002 TO NY n1 0 n2 10
    edge n1 m 10 10 NY 0
    edge m n2 30 30 NY 0
  )");
  program.edition = 1;
  EXPECT_EQ(route_leg(tree.place("10002"), tree.place("10001"), 0), 0);
  EXPECT_EQ(default_search.node[tree.node("m")].label(), 10);
}

TEST(RouteSearchBound, ASharedAccessNodeGivesARouteOfTheTwoAccessDistances) {
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    place 10001 FROM NY n 3
    place 10002 TO NY n 2
    edge n m 1 1 NY 0
  )");
  LegCapture legs(tree);
  EXPECT_EQ(route_leg(tree.place("10001"), tree.place("10002"), 100), 5);
  std::vector<std::string> records = legs.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].substr(8, 8), "Local   ");
  EXPECT_EQ(records[0].substr(16, 8), "    0.5e");
  EXPECT_EQ(records[0].substr(26, 13), "TO           ");
  EXPECT_EQ(records[0].substr(47, 16), "     0.5    10.5");
  EXPECT_EQ(state_mileage.miles[32], 5);   // NY toll-free
}

TEST(RouteSearchTree, IsBuiltOnceAndReusedUntilALegSearchReplacesIt) {
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    plain
    place 10001 A NY a 1
    place 10002 B NY b 2
    place 10003 C NY c 0
    edge a b 10 10 NY 0
    edge b c 7 6 NY 0
  )");
  program.edition = 1;
  const uint16_t a = tree.place("10001");
  build_origin_tree(a);
  EXPECT_EQ(default_search.tree_origin, a);
  SearchNode& c = default_search.node[tree.node("c")];
  const uint32_t kept = c.key;
  c.key = 1234u << 16;   // a second build must not search again
  build_origin_tree(a);
  EXPECT_EQ(c.label(), 1234);
  c.key = kept;

  EXPECT_EQ(route_from_tree(tree.place("10002"), 0), 13);
  EXPECT_EQ(route_from_tree(tree.place("10003"), 0), 17);
  EXPECT_EQ(default_search.tree_origin, a);   // reading the tree keeps it
  // To its own origin the leg goes out to the access node and back.
  EXPECT_EQ(route_from_tree(a, 0), 2);

  EXPECT_EQ(route_leg(tree.place("10003"), tree.place("10002"), 0), 8);
  EXPECT_EQ(default_search.tree_origin, 0);
  build_origin_tree(a);
  EXPECT_EQ(route_from_tree(tree.place("10003"), 0), 17);
}

TEST(RouteSearchLeg, SamePlaceAndNoPlaceNeedNoSearch) {
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    place 10001 A NY a 1
    place 10002 B NY b 2
    edge a b 10 10 NY 0
  )");
  const uint16_t a = tree.place("10001");
  build_origin_tree(a);
  LegCapture legs(tree);
  EXPECT_EQ(route_leg(a, a, 50), 0);
  EXPECT_EQ(route_leg(0, a, 50), 65535);
  EXPECT_EQ(route_leg(a, 0, 50), 65535);
  EXPECT_EQ(default_search.tree_origin, a);
  EXPECT_TRUE(legs.records().empty());
  for (uint32_t miles : state_mileage.miles) EXPECT_EQ(miles, 0);
}

TEST(RouteSearchLeg, APlaceTheNetworkDoesNotReachGivesNoRouteAndAMessage) {
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    place 10001 A NY a 1
    place 10002 B NY c 2
    place 10003 NOWHERE NY - 0
    edge a b 10 10 NY 0
    edge c d 10 10 NY 0
  )");
  LegCapture legs(tree);
  EXPECT_EQ(route_leg(tree.place("10001"), tree.place("10002"), 0), 0);
  EXPECT_EQ(program.message_code, 9);
  program.message_code = 0;
  EXPECT_EQ(route_leg(tree.place("10003"), tree.place("10001"), 0), 0);
  EXPECT_EQ(program.message_code, 9);
  program.message_code = 0;
  build_origin_tree(tree.place("10001"));
  EXPECT_EQ(route_from_tree(tree.place("10002"), 0), 0);
  EXPECT_EQ(program.message_code, 9);
  EXPECT_TRUE(legs.records().empty());
  for (uint32_t miles : state_mileage.miles) EXPECT_EQ(miles, 0);
}

// A context of its own holds its tree, its miles and its message apart from
// the default context: a search on one leaves the other as it was.
TEST(RouteSearchContext, AContextOfItsOwnLeavesTheDefaultOneAlone) {
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    place 10001 A NY a 1
    place 10002 B NJ b 2
    place 10003 C NY c 0
    place 10004 NOWHERE NY - 0
    edge a b 10 10 NJ 0
    edge b c 7 6 NY 0
  )");
  program.edition = 1;
  const uint16_t a = tree.place("10001"), b = tree.place("10002"), c = tree.place("10003");
  build_origin_tree(a);
  ASSERT_EQ(route_from_tree(c, 0), 17);
  const StateMileage miles_a_to_c = state_mileage;
  clear_state_mileage();
  build_origin_tree(c);
  const uint16_t from_c = route_from_tree(b, 0);
  const StateMileage miles_from_c = state_mileage;
  clear_state_mileage();

  StateMileage own_miles{};
  SearchContext own;
  alloc_search_context(own, &own_miles);
  build_origin_tree(own, a);
  EXPECT_EQ(own.tree_origin, a);
  EXPECT_EQ(default_search.tree_origin, c);
  EXPECT_EQ(route_from_tree(own, c, 0), 17);
  for (uint32_t m : state_mileage.miles) EXPECT_EQ(m, 0);
  EXPECT_EQ(std::memcmp(&own_miles, &miles_a_to_c, sizeof own_miles), 0);
  EXPECT_EQ(route_leg(own, a, c, 0), 17);   // the same miles by a leg search
  EXPECT_EQ(own.tree_origin, 0);

  // The default context's tree is still there and gives what it gave.
  EXPECT_EQ(route_from_tree(b, 0), from_c);
  EXPECT_EQ(std::memcmp(&state_mileage, &miles_from_c, sizeof miles_from_c), 0);

  // A place the network does not reach: the message stays in the context.
  program.message_code = 0;
  build_origin_tree(own, a);
  EXPECT_EQ(route_from_tree(own, tree.place("10004"), 0), 0);
  EXPECT_EQ(own.message, 9);
  EXPECT_EQ(program.message_code, 0);
  free_search_context(own);
  EXPECT_EQ(own.node, nullptr);
}

}  // namespace

// A node's links are compared four at a time, against the keys before any of
// them is taken: of two links to one node the later one may find the key
// already lowered by the earlier. The cheaper link wins, then the one of
// fewer miles, then the earlier, whether the two share a block or not.
TEST(RouteSearchLinks, OfTwoLinksToOneNodeTheCheaperThenFewerMilesThenTheEarlierWins) {
  struct Case {
    const char* first;
    const char* second;
    uint16_t route;   // of the link that reaches v
    uint16_t label;
  };
  const Case cases[] = {
      {"edge u v 5 5 NY 1001", "edge u v 3 3 NY 1002", 1002, 4},
      {"edge u v 3 3 NY 1001", "edge u v 5 5 NY 1002", 1001, 4},
      {"edge u v 4 4 NY 1001", "edge u v 4 4 NY 1002", 1001, 5},
      {"edge u v 4 4 NY 1001", "edge u v 4 3 NY 1002", 1002, 5},
      {"edge u v 4 3 NY 1001", "edge u v 4 4 NY 1002", 1001, 5},
  };
  // Links of u between the two: none (one block), two (one block, the last
  // two links), three (the second in u's next block).
  const char* between[] = {"", "edge u f1 1 1 NY 0\n edge u f2 1 1 NY 0\n",
                           "edge u f1 1 1 NY 0\n edge u f2 1 1 NY 0\n edge u f3 1 1 NY 0\n"};
  for (const Case& c : cases) {
    for (const char* links : between) {
      SCOPED_TRACE(std::string(c.first) + " / " + links + c.second);
      FixtureTree tree;
      install_fixture_tree(tree, (std::string(R"(
        plain
        place 10001 ORIGIN NY s 0
        place 10002 DEST NY v 0
        edge s u 1 1 NY 0
      )") + c.first + "\n" + links +
                                  c.second + "\n")
                                     .c_str());
      build_origin_tree(tree.place("10001"));
      const SearchNode& v = default_search.node[tree.node("v")];
      EXPECT_EQ(v.label(), c.label);
      EXPECT_EQ(pred(tree, "v"), tree.node("u"));
      EXPECT_EQ(network.edge_route[network.link_edge[v.pred_link]], c.route);
    }
  }
}

TEST(RouteSearchLinks, TheLinksOfANodePastItsFourthAreTakenInOrder) {
  // h's six spokes are queued in link order; only the fifth and sixth lead
  // on to z, at equal cost and miles (the fifth, scanned first, keeps it) or
  // the sixth cheaper.
  const char* spokes = R"(
    plain
    place 10001 ORIGIN NY h 0
    place 10002 DEST NY z 0
    edge h n1 1 1 NY 0
    edge h n2 1 1 NY 0
    edge h n3 1 1 NY 0
    edge h n4 1 1 NY 0
    edge h n5 1 1 NY 0
    edge h n6 1 1 NY 0
    edge n5 z 10 10 NY 0
  )";
  struct Case {
    const char* last;
    const char* pred;
    uint16_t label;
  };
  const Case cases[] = {{"edge n6 z 10 10 NY 0", "n5", 11}, {"edge n6 z 9 9 NY 0", "n6", 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    FixtureTree tree;
    install_fixture_tree(tree, (std::string(spokes) + c.last + "\n").c_str());
    program.edition = 1;
    build_origin_tree(tree.place("10001"));
    EXPECT_EQ(pred(tree, "z"), tree.node(c.pred));
    EXPECT_EQ(default_search.node[tree.node("z")].label(), c.label);
    for (const char* spoke : {"n1", "n2", "n3", "n4", "n5", "n6"})
      EXPECT_EQ(pred(tree, spoke), tree.node("h"));
    EXPECT_EQ(route_from_tree(tree.place("10002"), 0), c.label);
    EXPECT_EQ(route_leg(tree.place("10002"), tree.place("10001"), 0), c.label);
  }
}
