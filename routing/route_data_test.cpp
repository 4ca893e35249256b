// The route search on the installed data set of this build's drive.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "config/program_state.h"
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
    uint32_t cost = uint32_t{default_search.label[access.node[i] - 1]} + 2u * access.offset[i];
    if (cost < UNREACHED && cost < best) best = cost;
  }
  return best;
}

uint16_t place_named(const char* entry) {
  char text[40];
  std::strncpy(text, entry, sizeof text - 1);
  text[sizeof text - 1] = '\0';
  program.message_code = 0;
  return find_place(text);
}

class InstalledData : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!use_installed_tree(tree, GetParam())) GTEST_SKIP() << "no data set in " WAYLINE_TEST_DRIVE;
    program.edition = 1;   // no leg records
  }
  FixtureTree tree;
};

TEST_P(InstalledData, RouteLegCostsEqualATextbookDijkstra) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  int compared = 0;
  for (int i = 0; i < 1000; ++i) {
    const uint16_t from = static_cast<uint16_t>(any_place(random));
    const uint16_t to = static_cast<uint16_t>(any_place(random));
    if (from == to) continue;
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
    for (int i = 0; i < 50; ++i) destinations.push_back(static_cast<uint16_t>(any_place(random)));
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

INSTANTIATE_TEST_SUITE_P(BothNetworks, InstalledData, ::testing::Values("service", "shortest"));

TEST(InstalledDataMileage, WellKnownPracticalRoutesAreWhatADriverExpects) {
  FixtureTree tree;
  if (!use_installed_tree(tree, "service")) GTEST_SKIP() << "no data set in " WAYLINE_TEST_DRIVE;
  program.edition = 1;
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
    const uint16_t from = place_named(p.from);
    const uint16_t to = place_named(p.to);
    ASSERT_NE(from, 0) << p.from;
    ASSERT_NE(to, 0) << p.to;
    clear_state_mileage();
    const double miles = route_leg(from, to, 0) / 10.0;
    EXPECT_NEAR(miles, p.miles, p.miles * 0.03) << p.from << " - " << p.to;
  }
}

TEST(InstalledDataMileage, ThePittsburghHarrisburgRouteRunsOnTheTurnpike) {
  FixtureTree tree;
  if (!use_installed_tree(tree, "service")) GTEST_SKIP() << "no data set in " WAYLINE_TEST_DRIVE;
  program.edition = 1;
  clear_state_mileage();
  route_leg(place_named("PITTSBURGH PA"), place_named("HARRISBURG PA"), 0);
  EXPECT_GT(state_mileage.miles[49 + 36], 1500);   // most of it toll miles in PA
}

}  // namespace
