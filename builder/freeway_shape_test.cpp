#include "builder/freeway_shape.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "builder/route_fixture.h"

namespace {

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", v);
  return text;
}

// Points along latitude lat from lon0, every step degrees, labelled by the
// road they meet ("Rd0", "Rd1" ...): no exit numbers anywhere.
std::string east(double lat, double lon0, double step, int count, const char* prefix) {
  std::string points;
  for (int k = 0; k < count; ++k) {
    points += pt((prefix + std::to_string(k)).c_str(), number(lat).c_str(),
                 number(lon0 + step * k).c_str());
  }
  return points;
}

// A road north and south across latitude 40.0 at lon, points only well away
// from the crossing, and at the latitudes given (its junctions with the roads there).
std::string north(double lon, const std::vector<double>& junctions) {
  std::string points = pt("S", "39.9500", number(lon).c_str());
  for (double lat : junctions) points += pt("J", number(lat).c_str(), number(lon).c_str());
  return points + pt("N", "40.0600", number(lon).c_str());
}

std::vector<const SourceRoute*> pointers(const std::vector<SourceRoute>& routes) {
  std::vector<const SourceRoute*> p;
  for (const SourceRoute& r : routes) p.push_back(&r);
  return p;
}

}   // namespace

// A state road whose points lie interchanges apart (1.6 miles) and which four
// state roads cross without a junction is a freeway, whatever its labels. A
// two-lane road beside it, a point every quarter mile and a junction with
// every road that crosses it, is not; nor is a rural road, points as far
// apart, whose only crossings without a junction are with Interstates
// passing over it (they explain them).
TEST(RecogniseFreeways, GradeSeparatedJunctionsMakeAFreewayWhateverItsLabels) {
  const std::vector<double> crossings{-79.985, -79.925, -79.865, -79.805};
  std::vector<SourceRoute> routes{
      route("usapa", "PA", "PA283", "pa.pa283", east(40.0, -80.0, 0.03, 11, "Rd")),
      route("usapa", "PA", "PA441", "pa.pa441", east(40.02, -80.0, 0.005, 61, "St")),
      route("usapa", "PA", "PA999", "pa.pa999", east(40.08, -80.0, 0.03, 11, "Rd")),
  };
  for (size_t c = 0; c < crossings.size(); ++c) {
    // Each crosses PA 283 without a junction and meets PA 441 at grade.
    std::string name = "PA" + std::to_string(700 + c);
    routes.push_back(route("usapa", "PA", name, "pa." + name, north(crossings[c], {40.02})));
  }
  // Three Interstates pass over PA 999 without a junction, midway between its points.
  for (int c = 0; c < 3; ++c) {
    const std::string lon = number(-79.955 + 0.06 * c);
    routes.push_back(route("usai", "PA", "I-" + std::to_string(80 + c),
                           "pa.i0" + std::to_string(80 + c),
                           pt("1", "40.06", lon.c_str()) + pt("2", "40.10", lon.c_str())));
  }
  std::vector<char> known(routes.size(), 0);
  for (size_t i = 0; i < routes.size(); ++i) known[i] = routes[i].file.kind == kInterstate;

  const std::vector<FreewayRun> runs = recognise_freeways(pointers(routes), known);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].file, 0);
  EXPECT_EQ(runs[0].first, 0);
  EXPECT_EQ(runs[0].last, 10);
  EXPECT_EQ(runs[0].separations, 4);
  EXPECT_NEAR(runs[0].miles, 15.9, 0.2);

  // Its points a few hundred yards apart, the same road is no freeway.
  routes[0] = route("usapa", "PA", "PA283", "pa.pa283", east(40.0, -80.0, 0.005, 61, "Rd"));
  EXPECT_TRUE(recognise_freeways(pointers(routes), known).empty());
}

// Two roads that pass each other without a junction: one of them is
// grade-separated. PA 700 crosses PA 283 and a short road without a junction
// (two separations in its 12 miles); PA 283 is crossed by four roads in 16
// miles, more for its length, and is taken for the freeway first: then its
// crossing explains PA 700's, and PA 700 is left with one.
TEST(RecogniseFreeways, AFreewayExplainsTheCrossingsOfTheRoadsUnderIt) {
  std::vector<SourceRoute> routes{
      route("usapa", "PA", "PA283", "pa.pa283", east(40.0, -80.0, 0.03, 11, "Rd")),
      route("usapa", "PA", "PA700", "pa.pa700",
            pt("S", "39.9500", "-79.9850") + pt("N", "40.1200", "-79.9850")),
      route("usapa", "PA", "PA800", "pa.pa800",
            pt("W", "40.1000", "-80.0200") + pt("E", "40.1000", "-79.9600")),
  };
  for (double lon : {-79.925, -79.865, -79.805}) {
    const std::string name = "PA" + std::to_string(routes.size() + 700);
    routes.push_back(route("usapa", "PA", name, "pa." + name, north(lon, {})));
  }
  const std::vector<char> known(routes.size(), 0);
  const std::vector<FreewayRun> runs = recognise_freeways(pointers(routes), known);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].file, 0);
  EXPECT_EQ(runs[0].separations, 4);

  // Without PA 283's other crossings it is PA 700 that shows more, and the
  // one taken for the freeway.
  routes.resize(3);
  const std::vector<FreewayRun> alone = recognise_freeways(pointers(routes),
                                                           std::vector<char>(3, 0));
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].file, 1);
}
