// The route search on the installed data set of this build's drive.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "places/places.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "routing/network_format.h"
#include "routing/route_search.h"
#include "tests/fixture_tree.h"
#include "tests/textbook_dijkstra.h"

namespace {

// A route as the accounting gets it: its cost (access legs at twice their
// miles), its roads and their miles by edge state code.
struct FoundRoute {
  uint16_t miles = 0;
  uint32_t cost = UINT32_MAX;   // no path accounted
  std::vector<uint16_t> edges;
  std::map<uint16_t, uint32_t> road_miles;
};

void take_path(void* self, const AccountedPath& path) {
  auto* route = static_cast<FoundRoute*>(self);
  route->cost = 2u * path.start_access + 2u * path.end_access;
  route->edges.clear();
  route->road_miles.clear();
  for (int i = 0; i < path.count; ++i) {
    const uint16_t k = path.steps[i].edge;
    route->cost += network.edge_cost[k];
    route->edges.push_back(k);
    route->road_miles[network.edge_state[k]] += network.edge_length[k];
  }
}

template <typename F>
FoundRoute found(F&& find) {
  FoundRoute route;
  LegRecordSink sink{nullptr, take_path, &route};
  const ScopedLegRecords scope(&sink);
  route.miles = find();
  return route;
}

uint16_t place_named(const char* entry) {
  char text[40];
  std::strncpy(text, entry, sizeof text - 1);
  text[sizeof text - 1] = '\0';
  program.message_code = 0;
  return find_place(text);
}

// The places of a pair named as a user types them; fails the test when
// either is not found.
void find_pair(const char* from_text, const char* to_text, uint16_t* from, uint16_t* to) {
  *from = place_named(from_text);
  *to = place_named(to_text);
  ASSERT_NE(*from, 0) << from_text;
  ASSERT_NE(*to, 0) << to_text;
}

class InstalledData : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!use_installed_tree(tree, GetParam())) GTEST_SKIP() << "no data set in " WAYLINE_TEST_DRIVE;
    program.edition = 1;   // no leg records
  }
  FixtureTree tree;
};

// A place with an access node; one without is no road reaches, and the
// lookup refuses it before any search.
bool reached(uint16_t place) { return read_place_access(place).node[0] != 0; }

TEST_P(InstalledData, RouteLegsAreTheTextbookCheapestRoutesOfFewestMiles) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  int compared = 0;
  for (int i = 0; i < 1000; ++i) {
    const uint16_t from = static_cast<uint16_t>(any_place(random));
    const uint16_t to = static_cast<uint16_t>(any_place(random));
    if (from == to || !reached(from) || !reached(to)) continue;
    const TextbookRoute expected = textbook_route(from, to);
    const FoundRoute leg = found([&] { return route_leg(from, to, 0); });
    ASSERT_EQ(leg.cost, expected.cost) << "from " << from << " to " << to;
    ASSERT_EQ(leg.miles, expected.miles) << "from " << from << " to " << to;
    ++compared;
  }
  EXPECT_GT(compared, 990);
}

// A leg takes the road its start's tree takes: one route for one trip,
// whether it is a leg of a longer record or a two-stop record.
TEST_P(InstalledData, RoutesFromTheTreeAreTheLegsRoutes) {
  std::mt19937 random(7);
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  for (int origins = 0; origins < 20; ++origins) {
    const uint16_t from = static_cast<uint16_t>(any_place(random));
    std::vector<uint16_t> destinations;
    for (int i = 0; i < 50; ++i) {
      const uint16_t to = static_cast<uint16_t>(any_place(random));
      if (reached(to)) destinations.push_back(to);
    }
    if (!reached(from)) continue;
    std::map<uint16_t, std::vector<uint16_t>> leg_edges;
    for (uint16_t to : destinations) {
      if (to == from) continue;
      leg_edges[to] = found([&] { return route_leg(from, to, 0); }).edges;
    }
    build_origin_tree(from);
    for (uint16_t to : destinations) {
      if (to == from) continue;
      ASSERT_EQ(found([&] { return route_from_tree(to, 0); }).edges, leg_edges[to])
          << "from " << from << " to " << to;
      ASSERT_EQ(default_search.tree_origin, from);
    }
  }
}

// One trip, one mileage: whichever end a search starts from and whichever
// search runs, a trip's miles are those of the cheapest route of fewest
// miles. A leg inside a record of three or more stops is a route_leg, a
// two-stop record a route from the tree: both take the same roads. Asked
// the other way round, where cost and miles are both equal the roads may
// still differ (the first link back is the rule from either end); how often
// is printed for the record.
TEST_P(InstalledData, EveryWayOfAskingGivesTheCheapestRouteOfFewestMiles) {
  std::mt19937 random(20261223);
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  int compared = 0, split_differs = 0;
  for (int i = 0; i < 1000; ++i) {
    const uint16_t a = static_cast<uint16_t>(any_place(random));
    const uint16_t b = static_cast<uint16_t>(any_place(random));
    if (a == b || !reached(a) || !reached(b)) continue;
    const TextbookRoute expected = textbook_route(a, b);
    const FoundRoute a_to_b = found([&] { return route_leg(a, b, 0); });
    ASSERT_EQ(a_to_b.cost, expected.cost) << a << " to " << b;
    ASSERT_EQ(a_to_b.miles, expected.miles) << a << " to " << b;
    const FoundRoute b_to_a = found([&] { return route_leg(b, a, 0); });
    ASSERT_EQ(b_to_a.miles, a_to_b.miles) << b << " to " << a;
    ASSERT_EQ(b_to_a.cost, a_to_b.cost) << b << " to " << a;
    if (b_to_a.road_miles != a_to_b.road_miles) ++split_differs;
    build_origin_tree(a);
    const FoundRoute fast = found([&] { return route_from_tree(b, 0); });
    ASSERT_EQ(fast.miles, a_to_b.miles) << "fast route " << a << " to " << b;
    ASSERT_EQ(fast.road_miles, a_to_b.road_miles) << "fast route " << a << " to " << b;
    ++compared;
  }
  EXPECT_GT(compared, 990);
  std::printf("%s: %d of %d trips take roads of another state or toll split one way than "
              "the other, at equal cost and miles\n", GetParam(), split_differs, compared);
}

INSTANTIATE_TEST_SUITE_P(BothNetworks, InstalledData, ::testing::Values("service", "shortest"),
                         [](const ::testing::TestParamInfo<const char*>& test) {
                           return std::string(test.param);
                         });

// Practical routes on the installed data, in edition 1 (no leg records).
class InstalledDataMileage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!use_installed_tree(tree, "service")) GTEST_SKIP() << "no data set in " WAYLINE_TEST_DRIVE;
    program.edition = 1;
  }
  FixtureTree tree;
};

TEST_F(InstalledDataMileage, WellKnownPracticalRoutesAreWhatADriverExpects) {
  struct Pair {
    const char* from;
    const char* to;
    double miles;
  } pairs[] = {
      {"PITTSBURGH PA", "HARRISBURG PA", 205},   // by the Pennsylvania Turnpike
      {"ATLANTA GA", "CHATTANOOGA TN", 118},
      {"DENVER CO", "CHEYENNE WY", 100},
      {"RICHMOND VA", "NORFOLK VA", 93},
  };
  for (const Pair& p : pairs) {
    uint16_t from = 0, to = 0;
    ASSERT_NO_FATAL_FAILURE(find_pair(p.from, p.to, &from, &to));
    clear_state_mileage();
    const double miles = route_leg(from, to, 0) / 10.0;
    EXPECT_NEAR(miles, p.miles, p.miles * 0.03) << p.from << " - " << p.to;
  }
}

// The figures of the worked batch job in the README, and trips that used to
// get two mileages: each is the textbook's cheapest route of fewest miles,
// asked for either way.
TEST_F(InstalledDataMileage, TheReadmeFiguresAreTheTextbookRoutesEitherWay) {
  struct Pair {
    const char* from;
    const char* to;
    uint16_t tenths;
  } pairs[] = {
      {"15201", "19103", 3026},
      {"15201", "10001", 3675},
      {"15201", "60601", 4559},
      {"15201", "02108", 5746},
      {"60601", "80202", 10083},
      {"80202", "94102", 12486},
      {"CHICAGO IL", "INDIANAPOLIS IN", 1807},
  };
  for (const Pair& p : pairs) {
    uint16_t from = 0, to = 0;
    ASSERT_NO_FATAL_FAILURE(find_pair(p.from, p.to, &from, &to));
    EXPECT_EQ(textbook_route(from, to).miles, p.tenths) << p.from << " - " << p.to;
    EXPECT_EQ(route_leg(from, to, 0), p.tenths) << p.from << " - " << p.to;
    EXPECT_EQ(route_leg(to, from, 0), p.tenths) << p.to << " - " << p.from;
    build_origin_tree(from);
    EXPECT_EQ(route_from_tree(to, 0), p.tenths) << p.from << " - " << p.to;
  }
}

TEST_F(InstalledDataMileage, ThePittsburghHarrisburgRouteRunsOnTheTurnpike) {
  clear_state_mileage();
  route_leg(place_named("PITTSBURGH PA"), place_named("HARRISBURG PA"), 0);
  EXPECT_GT(state_mileage.miles[49 + 36], 1500);   // most of it toll miles in PA
}

}  // namespace

namespace {

// Without a sink for the path and without route numbers (a batch job), a
// route read from a tree is accounted from the runs of state codes along the
// tree's paths; with a sink, road by road. Both must give the same miles in
// every state, from trees swept and searched.
StateMileage tree_miles_of(uint16_t destination, bool with_sink, uint16_t* miles) {
  std::vector<uint16_t> ignored;
  LegRecordSink sink{nullptr, [](void*, const AccountedPath&) {}, &ignored};
  const ScopedLegRecords scope(with_sink ? &sink : nullptr);
  clear_state_mileage();
  *miles = route_from_tree(destination, 0);
  return state_mileage;
}

void expect_runs_account_as_roads(uint16_t from, const std::vector<uint16_t>& destinations) {
  build_origin_tree(from);
  for (uint16_t to : destinations) {
    uint16_t by_runs = 0, by_roads = 0;
    const StateMileage runs = tree_miles_of(to, false, &by_runs);
    const StateMileage roads = tree_miles_of(to, true, &by_roads);
    ASSERT_EQ(by_runs, by_roads) << from << " to " << to;
    for (int s = 0; s < 2 * kStateCount; ++s)
      ASSERT_EQ(runs.miles[s], roads.miles[s]) << from << " to " << to << ", entry " << s;
  }
}

TEST_P(InstalledData, RoutesReadForTheirMilesAloneAreAccountedAsTheirRoads) {
  NetworkTables bare = network;
  bare.edge_route = nullptr;
  NetworkTables plain = bare;
  plain.hierarchy = nullptr;
  std::mt19937 random(31);
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  for (const NetworkTables* tables : {&bare, &plain}) {
    default_search.tables = tables;
    for (int origins = 0; origins < (tables == &bare ? 30 : 5); ++origins) {
      const uint16_t from = static_cast<uint16_t>(any_place(random));
      std::vector<uint16_t> destinations{from};
      for (int i = 0; i < 100; ++i)
        destinations.push_back(static_cast<uint16_t>(any_place(random)));
      default_search.tree_origin = 0;
      expect_runs_account_as_roads(from, destinations);
    }
  }
  default_search.tables = &network;
  default_search.tree_origin = 0;
  clear_state_mileage();
}

// The toll tenths of a found route: its miles on roads of a toll state code.
uint32_t toll_tenths(const FoundRoute& route) {
  uint32_t toll = 0;
  for (const auto& [code, miles] : route.road_miles)
    if (code >= kTollStateOffset) toll += miles;
  return toll;
}

// Avoiding tolls: of all routes, those of the fewest toll miles (none where
// a toll-free one exists), of those the cheapest, of those the fewest miles,
// as a textbook search on those three finds them; one route for one trip
// from a leg and from a tree, accounted by runs as by roads; and the usual
// routes again once the context is set back.
TEST_P(InstalledData, RoutesAvoidingTollsHaveTheFewestTollMilesThenTheLeastCost) {
  std::mt19937 random(1225);
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  int avoided = 0;
  set_avoid_tolls(default_search, true);
  for (int i = 0; i < 300; ++i) {
    const uint16_t from = static_cast<uint16_t>(any_place(random));
    const uint16_t to = static_cast<uint16_t>(any_place(random));
    if (from == to || !reached(from) || !reached(to)) continue;
    const TextbookTollRoute expected = textbook_toll_route(from, to);
    const FoundRoute leg = found([&] { return route_leg(from, to, 0); });
    ASSERT_EQ(toll_tenths(leg), expected.toll) << "from " << from << " to " << to;
    ASSERT_EQ(leg.cost, expected.cost) << "from " << from << " to " << to;
    ASSERT_EQ(leg.miles, expected.miles) << "from " << from << " to " << to;
    if (i % 10 == 0) {
      build_origin_tree(from);
      ASSERT_EQ(found([&] { return route_from_tree(to, 0); }).edges, leg.edges)
          << "from " << from << " to " << to;
    }
    set_avoid_tolls(default_search, false);
    const FoundRoute usual = found([&] { return route_leg(from, to, 0); });
    ASSERT_EQ(usual.cost, textbook_route(from, to).cost) << "from " << from << " to " << to;
    if (toll_tenths(usual) > toll_tenths(leg)) ++avoided;
    set_avoid_tolls(default_search, true);
  }
  NetworkTables bare = network;
  bare.edge_route = nullptr;
  default_search.tables = &bare;
  for (int origins = 0; origins < 5; ++origins) {
    const uint16_t from = static_cast<uint16_t>(any_place(random));
    std::vector<uint16_t> destinations{from};
    for (int i = 0; i < 100; ++i) destinations.push_back(static_cast<uint16_t>(any_place(random)));
    if (reached(from)) expect_runs_account_as_roads(from, destinations);
  }
  default_search.tables = &network;
  set_avoid_tolls(default_search, false);
  clear_state_mileage();
  std::printf("[ info ] %d of 300 trips left their toll roads\n", avoided);
  EXPECT_GT(avoided, 0) << "no trip of the sample had a toll road to avoid";
}

// The same rule on a small network, swept and searched: a toll-free way
// wins however long; where every way has toll roads, the fewest toll miles
// win over a cheaper way; the usual routes are the cheapest whatever their tolls.
TEST(AvoidingTolls, FewestTollMilesFirstThenTheUsualCost) {
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    place 10001 START NY a 0
    place 10002 FREE NY d 1
    place 10003 ISLAND NY i 0
    edge a b 10 10 NY$ 0
    edge b d 10 10 NY$ 0
    edge a c 50 50 NY 0
    edge c d 50 50 NY 0
    edge d i 5 5 NY$ 0
    edge a i 30 30 NY$ 0
  )");
  program.edition = 1;
  struct Case {
    const char* to;
    bool avoid;
    uint16_t miles;
    uint32_t toll;
  };
  const Case cases[] = {
      {"10002", false, 21, 20},   // the turnpike
      {"10002", true, 101, 0},    // the long free road
      {"10003", false, 25, 25},   // turnpike and the toll bridge
      {"10003", true, 105, 5},    // free road and the toll bridge: no toll-free way
  };
  for (bool swept : {true, false}) {
    NetworkTables tables = network;
    if (!swept) tables.hierarchy = nullptr;
    default_search.tables = &tables;
    default_search.tree_origin = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(swept ? "swept " : "searched ") + c.to +
                   (c.avoid ? " avoiding" : ""));
      set_avoid_tolls(default_search, c.avoid);
      const uint16_t from = tree.place("10001");
      const uint16_t to = tree.place(c.to);
      const FoundRoute leg = found([&] { return route_leg(from, to, 0); });
      EXPECT_EQ(leg.miles, c.miles);
      EXPECT_EQ(toll_tenths(leg), c.toll);
      build_origin_tree(from);
      const FoundRoute from_tree = found([&] { return route_from_tree(to, 0); });
      EXPECT_EQ(from_tree.edges, leg.edges);
      EXPECT_EQ(from_tree.miles, c.miles);
    }
  }
  set_avoid_tolls(default_search, false);
  default_search.tables = &network;
  default_search.tree_origin = 0;
}

// The same on small networks: a start in another state than its first
// road, toll runs, destinations with and without access of their own, and
// the origin's own place.
TEST(TreeRuns, AccountAsTheRoadsDo) {
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    place 10001 ORIGIN NY a 2 b 5
    place 07001 SOUTH NJ c 0
    place 07002 TOLL NJ e 3
    place 19001 WEST PA f 0 g 4
    place 10002 NEAR NY a 0
    edge a x 4 4 NJ 0
    edge x c 6 6 NJ 0
    edge c d 5 5 NJ$ 0
    edge d e 5 5 NJ$ 0
    edge b g 30 30 PA 0
    edge e f 9 9 PA 0
  )");
  program.edition = 1;
  NetworkTables bare = network;
  bare.edge_route = nullptr;
  for (bool swept : {true, false}) {
    SCOPED_TRACE(swept ? "swept" : "searched");
    NetworkTables tables = bare;
    if (!swept) tables.hierarchy = nullptr;
    default_search.tables = &tables;
    default_search.tree_origin = 0;
    std::vector<uint16_t> destinations;
    for (const char* zip : {"10001", "07001", "07002", "19001", "10002"})
      destinations.push_back(tree.place(zip));
    expect_runs_account_as_roads(tree.place("10001"), destinations);
    default_search.tree_origin = 0;
    expect_runs_account_as_roads(tree.place("07002"), destinations);
  }
  default_search.tables = &network;
  default_search.tree_origin = 0;
}

}   // namespace
