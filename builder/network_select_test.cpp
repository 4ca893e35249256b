#include "builder/network_select.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "builder/route_fixture.h"

namespace {

// An Interstate along latitude 30 from -100 to -98, a point every 0.1 degree.
SourceRoute interstate() {
  std::string points;
  char lon[16];
  for (int k = 0; k <= 20; ++k) {
    std::snprintf(lon, sizeof lon, "%.1f", -100.0 + 0.1 * k);
    points += pt(std::to_string(k).c_str(), "30.0", lon);
  }
  return route("usai", "TX", "I-10", "tx.i010", points);
}

// A state highway north from the Interstate at lon, labels exits or names.
SourceRoute north_from(const char* field, const char* root, const char* lon, bool exits) {
  return route("usatx", "TX", field, root,
               pt(exits ? "1" : "I-10", "30.0", lon) + pt(exits ? "5" : "FM12", "30.2", lon) +
                   pt(exits ? "9" : "FM40", "30.4", lon) + pt(exits ? "12" : "End", "30.5", lon));
}

std::vector<std::string> roots(const std::vector<SourceRoute>& taken) {
  std::vector<std::string> r;
  for (const SourceRoute& s : taken) r.push_back(s.file.root);
  return r;
}

}  // namespace

TEST(SelectStateHighways, TakesWhatServesPlacesBestWithinTheBudget) {
  const std::vector<SourceRoute> base{interstate()};
  const std::vector<SourceRoute> state{
      north_from("TX1", "tx.tx001", "-99.5", false),   // three towns beside it
      north_from("TX2", "tx.tx002", "-98.5", false),   // none
      // Touches nothing taken: never taken, whatever it serves.
      route("usatx", "TX", "TX3", "tx.tx003", pt("A", "31.0", "-99.0") + pt("B", "31.5", "-99.0")),
  };
  const std::vector<PlacePoint> places{{30.40, -99.45}, {30.45, -99.55}, {30.30, -99.52},
                                       {31.2, -99.0},   {31.3, -99.01}};
  SelectionReport report;
  // The Interstate alone is one edge; a road off it costs two (the split and itself).
  std::vector<SourceRoute> one = select_highways(base, state, {}, places, 3, 10, &report);
  EXPECT_EQ(report.base_edges, 1);
  EXPECT_EQ(roots(one), (std::vector<std::string>{"tx.tx001"}));
  EXPECT_LE(report.estimated_edges, 3);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].points.size(), 4u);

  // Room for more: the road that serves no place and removes no detour stays out.
  std::vector<SourceRoute> roomy = select_highways(base, state, {}, places, 100, 10, &report);
  EXPECT_EQ(roots(roomy), (std::vector<std::string>{"tx.tx001"}));
  EXPECT_EQ(report.pieces_total, 3);
  EXPECT_EQ(report.pieces_taken, 1);

  // No room at all: nothing.
  EXPECT_TRUE(select_highways(base, state, {}, places, 1, 10, &report).empty());
}

TEST(SelectStateHighways, FreewaysFirstAndDetoursRemoved) {
  const std::vector<SourceRoute> base{interstate()};
  // Two roads serving the same towns alike: the one numbering its exits wins.
  const std::vector<SourceRoute> twins{north_from("TX4", "tx.tx004", "-99.5", false),
                                       north_from("TX5", "tx.tx005", "-99.4", true)};
  const std::vector<PlacePoint> places{{30.40, -99.45}, {30.45, -99.45}};
  SelectionReport report;
  EXPECT_EQ(roots(select_highways(base, twins, {}, places, 3, 10, &report)),
            (std::vector<std::string>{"tx.tx005"}));

  // A US highway loops far north between two points of the Interstate; a
  // state road joins them straight. No place is near either: the detour
  // alone makes the state road worth its edges.
  std::vector<SourceRoute> loop = base;
  loop.push_back(route("usaus", "TX", "US90", "tx.us090",
                       pt("I-10", "30.0", "-99.5") + pt("A", "31.0", "-99.5") + pt("B", "31.0", "-99.0") +
                           pt("I-10", "30.0", "-99.0")));
  const std::vector<SourceRoute> cut{
      route("usatx", "TX", "TX6", "tx.tx006", pt("US90", "31.0", "-99.5") + pt("US90", "31.0", "-99.0")),
      route("usatx", "TX", "TX7", "tx.tx007", pt("I-10", "30.0", "-99.3") + pt("X", "30.1", "-99.3")),
  };
  std::vector<SourceRoute> taken = select_highways(loop, cut, {}, {}, 100, 10, &report);
  EXPECT_TRUE(taken.empty());   // TX6 runs with the US highway; TX7 serves nothing
  const std::vector<SourceRoute> shortcut{route(
      "usatx", "TX", "TX8", "tx.tx008", pt("A", "30.0", "-99.4") + pt("B", "31.0", "-99.0"))};
  taken = select_highways(loop, shortcut, {}, {}, 100, 10, &report);
  EXPECT_EQ(roots(taken), (std::vector<std::string>{"tx.tx008"}));
}

// The two halves of a route across a state line away from the network:
// alone each is a dead end that serves no place; together they join I-10 to
// US 90 far from where the network joins them. Two routes that meet so are
// no such pair.
TEST(SelectStateHighways, TakesBothHalvesOfARouteAcrossAStateLine) {
  std::vector<SourceRoute> base{interstate()};
  base.push_back(route("usaus", "TX", "US90", "tx.us090",
                       pt("A", "31.0", "-100.0") + pt("TX9", "31.0", "-99.5") +
                           pt("B", "31.0", "-98.0") + pt("I-10", "30.0", "-98.0")));
  const std::vector<SourceRoute> halves{
      route("usatx", "TX", "TX9", "tx.tx009",
            pt("I-10", "30.0", "-99.5") + pt("TX/OK", "30.5", "-99.5")),
      route("usaok", "OK", "TX9", "ok.tx009",
            pt("TX/OK", "30.5", "-99.5") + pt("US90", "31.0", "-99.5")),
  };
  SelectionReport report;
  EXPECT_EQ(roots(select_highways(base, halves, {}, {}, 100, 10, &report)),
            (std::vector<std::string>{"tx.tx009", "ok.tx009"}));
  EXPECT_EQ(report.pieces_taken, 2);
  // Each half alone serves nothing.
  EXPECT_TRUE(select_highways(base, {halves[0]}, {}, {}, 100, 10, &report).empty());

  std::vector<SourceRoute> two_routes = halves;
  two_routes[1] = route("usaok", "OK", "OK12", "ok.ok012",
                        pt("TX/OK", "30.5", "-99.5") + pt("US90", "31.0", "-99.5"));
  EXPECT_TRUE(select_highways(base, two_routes, {}, {}, 100, 10, &report).empty());
}

// A state highway ends a few miles short of the Interstate, a dead end of
// the network once it is taken; a loop off the Interstate passes that end
// between two of the Interstate's points. Its ends are close along the
// Interstate, but it joins the dead end to the Interstate: that detour
// makes it worth its edges (a business loop through a town where a state
// highway ends downtown).
TEST(SelectStateHighways, ALoopThatJoinsADeadEndInItsMiddleRemovesTheDetour) {
  std::vector<SourceRoute> base{interstate()};
  base.push_back(route("usaus", "TX", "US87", "tx.us087",
                       pt("I-10", "30.0", "-98.0") + pt("A", "31.0", "-98.0") + pt("B", "31.0", "-99.3")));
  const std::vector<SourceRoute> state{
      route("usatx", "TX", "TX9", "tx.tx009",
            pt("US87", "31.0", "-99.3") + pt("A", "30.6", "-99.3") + pt("End", "30.1", "-99.3")),
      route("usatx", "TX", "TX11", "tx.tx011",
            pt("I-10_W", "30.0", "-99.4") + pt("TX9", "30.1", "-99.3") + pt("I-10_E", "30.0", "-99.2")),
  };
  const std::vector<PlacePoint> places{{30.5, -99.32}, {30.6, -99.28}};   // beside TX9 only
  SelectionReport report;
  std::vector<std::string> taken = roots(select_highways(base, state, {}, places, 100, 10, &report));
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, (std::vector<std::string>{"tx.tx009", "tx.tx011"}));
}
