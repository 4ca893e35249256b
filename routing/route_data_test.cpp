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
#include "routing/route_search.h"
#include "tests/fixture_tree.h"
#include "tests/textbook_dijkstra.h"

namespace {

// The cost of the route the last search chose for `place`: its cheapest
// access pair over the labels the search left.
uint32_t chosen_cost(uint16_t place) {
  const PlaceAccess access = read_place_access(place);
  uint32_t best = UINT32_MAX;
  for (int i = 0; i < 3; ++i) {
    if (access.node[i] == 0) continue;
    uint32_t cost =
        uint32_t{default_search.node[access.node[i] - 1].label()} + 2u * access.offset[i];
    if (cost < UNREACHED && cost < best) best = cost;
  }
  return best;
}

// The road miles per edge state code of the path the last route_leg found
// from `from`: its cheapest access pair of fewest miles, then the
// predecessors to the seeded node.
std::map<uint16_t, uint32_t> road_miles_by_state(uint16_t from) {
  const PlaceAccess access = read_place_access(from);
  int best = -1;
  uint64_t best_key = UINT64_MAX;
  for (int i = 0; i < 3; ++i) {
    if (access.node[i] == 0) continue;
    const uint16_t n = static_cast<uint16_t>(access.node[i] - 1);
    const uint64_t cost = uint64_t{default_search.node[n].label()} + 2u * access.offset[i];
    if (cost >= UNREACHED) continue;
    const uint64_t key = (cost << 32) | (default_search.node[n].label_miles() + access.offset[i]);
    if (key < best_key) {
      best_key = key;
      best = i;
    }
  }
  std::map<uint16_t, uint32_t> miles;
  if (best < 0) return miles;
  for (int16_t v = static_cast<int16_t>(access.node[best] - 1); !default_search.node[v].seeded();
       v = static_cast<int16_t>(network.link_from[default_search.node[v].pred_link])) {
    const uint16_t k = network.link_edge[default_search.node[v].pred_link];
    miles[network.edge_state[k]] += network.edge_length[k];
  }
  return miles;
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

TEST_P(InstalledData, RouteLegCostsEqualATextbookDijkstra) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  int compared = 0;
  for (int i = 0; i < 1000; ++i) {
    const uint16_t from = static_cast<uint16_t>(any_place(random));
    const uint16_t to = static_cast<uint16_t>(any_place(random));
    if (from == to || !reached(from) || !reached(to)) continue;
    const uint32_t expected = textbook_route_cost(from, to);
    route_leg(from, to, 0);
    ASSERT_EQ(chosen_cost(from), expected) << "from " << from << " to " << to;
    ++compared;
  }
  EXPECT_GT(compared, 990);
}

TEST_P(InstalledData, RoutesFromTheTreeAgreeWithLegSearches) {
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
    std::map<uint16_t, uint32_t> leg_cost;
    for (uint16_t to : destinations) {
      if (to == from) continue;
      route_leg(from, to, 0);
      leg_cost[to] = chosen_cost(from);
    }
    build_origin_tree(from);
    for (uint16_t to : destinations) {
      if (to == from) continue;
      route_from_tree(to, 0);
      ASSERT_EQ(chosen_cost(to), leg_cost[to]) << "from " << from << " to " << to;
      ASSERT_EQ(default_search.tree_origin, from);
    }
  }
}

// One trip, one mileage: whichever end a search starts from and whichever
// search runs, a trip's miles are those of the cheapest route of fewest
// miles. A leg inside a record of three or more stops is a route_leg, a
// two-stop record a route from the tree, so fast routes equal F10 and both
// records give the same leg. Where cost and miles are both equal the state
// split may still differ; how often is printed for the record.
TEST_P(InstalledData, EveryWayOfAskingGivesTheCheapestRouteOfFewestMiles) {
  std::mt19937 random(20261223);
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  int compared = 0, split_differs = 0;
  for (int i = 0; i < 1000; ++i) {
    const uint16_t a = static_cast<uint16_t>(any_place(random));
    const uint16_t b = static_cast<uint16_t>(any_place(random));
    if (a == b || !reached(a) || !reached(b)) continue;
    const TextbookRoute expected = textbook_route(a, b);
    clear_state_mileage();
    const uint16_t a_to_b = route_leg(a, b, 0);
    ASSERT_EQ(chosen_cost(a), expected.cost) << a << " to " << b;
    ASSERT_EQ(a_to_b, expected.miles) << a << " to " << b;
    const std::map<uint16_t, uint32_t> split = road_miles_by_state(a);
    clear_state_mileage();
    ASSERT_EQ(route_leg(b, a, 0), a_to_b) << b << " to " << a;
    if (road_miles_by_state(b) != split) ++split_differs;
    build_origin_tree(a);
    ASSERT_EQ(route_from_tree(b, 0), a_to_b) << "fast route " << a << " to " << b;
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
