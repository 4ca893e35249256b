#include "builder/land_outline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "builder/build_result_testing.h"
#include "builder/place_files.h"
#include "builder/places_build.h"
#include "builder/us_states.h"

#include <string>
#include <vector>

namespace {

// A mainland square (40-41 N, 80-79 W) with a lake in it (40.4-40.6 N,
// 79.6-79.4 W), and an island (40.2-40.3 N, 78.5-78.4 W) drawn by its arc
// run backwards; quantised to hundredths of a degree from (39 N, 81 W).
const char* const kOutline = R"({"type": "Topology",
  "transform": {"scale": [0.01, 0.01], "translate": [-81, 39]},
  "objects": {"land": {"type": "GeometryCollection", "geometries": [
    {"type": "MultiPolygon", "arcs": [[[0], [2]], [[-2]]]},
    {"type": "Point", "coordinates": [0, 0]}]}},
  "arcs": [[[100, 100], [100, 0], [0, 100], [-100, 0], [0, -100]],
           [[250, 120], [10, 0], [0, 10], [-10, 0], [0, -10]],
           [[140, 140], [20, 0], [0, 20], [-20, 0], [0, -20]]]})";

LandOutline outline() {
  BuildResult<LandOutline> parsed = parse_land_outline(kOutline);
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  return parsed ? *parsed : LandOutline{};
}

TEST(LandOutline, PointsLieOnTheirPieceOrNearItsShoreOrAtSea) {
  const LandOutline land = outline();
  ASSERT_EQ(land.pieces.size(), 2u);
  EXPECT_EQ(land.pieces[0].rings.size(), 2u);   // the lake is a hole
  struct Case {
    const char* what;
    double lat, lon;
    int piece;
  } cases[] = {
      {"on the mainland", 40.5, -79.8, 0},
      {"on the island", 40.25, -78.45, 1},
      {"a mile off the mainland's shore", 40.5, -78.98, 0},
      {"a mile out in the lake", 40.5, -79.58, 0},
      {"mid-lake, 7 miles from its shores", 40.5, -79.5, -1},
      {"at sea between them", 40.5, -78.7, -1},
      {"outside every band", 45.0, -79.5, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(land_piece_near(land, c.lat, c.lon, kShoreMiles), c.piece) << c.what;
}

TEST(LandOutline, TextThatIsNoTopologyOfPolygonsIsRefused) {
  const char* const bad[] = {
      "not json",
      R"({"type": "FeatureCollection", "features": []})",
      R"({"type": "Topology", "objects": {}, "arcs": []})",   // no polygon
      R"({"type": "Topology", "objects": {"a": {"type": "Polygon", "arcs": [[5]]}}, "arcs": []})",
      R"({"type": "Topology", "objects": {"a": {"type": "Polygon", "arcs": [[0]]}},
          "arcs": [[[0, 0], [1, "x"]]]})",
      R"({"type": "Topology", "objects": {"a": {"type": "Polygon", "arcs": [[0]]}},
          "arcs": [[[0, 0], [500, 0], [0, 1]]]})",   // off the globe
  };
  for (const char* text : bad) EXPECT_FALSE(parse_land_outline(text).ok()) << text;
}

TEST(LandOutline, RoadsReachTheLandTheyRunOnAndTheBridgedIslands) {
  const LandOutline land = outline();
  // Roads on the mainland, one point out on a pier at sea.
  const RoadLand mainland = road_land(&land, {40.5, 40.7, 40.6}, {-79.8, -79.2, -78.7});
  EXPECT_TRUE(road_reaches(mainland, 40.9, -79.9));      // anywhere on the roads' land
  EXPECT_FALSE(road_reaches(mainland, 40.25, -78.45));   // the island
  EXPECT_TRUE(road_reaches(mainland, 40.61, -78.7));     // at sea beside the pier
  EXPECT_FALSE(road_reaches(mainland, 40.5, -78.7));     // at sea, 7 miles from it
  const RoadLand bridged = road_land(&land, {40.5}, {-79.8}, {{40.22, -78.48}});
  EXPECT_TRUE(road_reaches(bridged, 40.25, -78.45));
  const RoadLand none = road_land(nullptr, {}, {});
  EXPECT_TRUE(road_reaches(none, 40.25, -78.45));   // no outline: nothing is known
}

// An island a ferry serves that the outline joins to the mainland: its
// circle is refused, the mainland beside it is not, and a circle that holds
// a road is found.
TEST(LandOutline, ARoadlessIslandOnTheOutlinesMainlandIsRefused) {
  const LandOutline land = outline();
  const RoadLand ferry = road_land(&land, {40.5, 40.7}, {-79.8, -79.2}, {}, {{40.9, -79.9, 3.0}});
  EXPECT_FALSE(road_reaches(ferry, 40.9, -79.9));
  EXPECT_FALSE(road_reaches(ferry, 40.93, -79.86));   // 2.9 miles off its point
  EXPECT_TRUE(road_reaches(ferry, 40.9, -79.7));      // 10 miles off, on the mainland
  EXPECT_EQ(roadless_island_with_a_road(ferry), -1);
  const RoadLand wrong = road_land(&land, {40.5, 40.7}, {-79.8, -79.2}, {},
                                   {{40.9, -79.9, 3.0}, {40.71, -79.21, 1.0}});
  EXPECT_EQ(roadless_island_with_a_road(wrong), 1);   // a road runs 0.9 miles from its point
}

std::string postal_row(const char* zip, const char* name, double lat, double lon) {
  char b[160];
  std::snprintf(b, sizeof b, "US\t%s\t%s\tMassachusetts\tMA\tCounty\t001\t\t\t%.4f\t%.4f\t4\n", zip,
                name, lat, lon);
  return b;
}

// An island no road reaches gets no access node, and the report names it
// by state; a far zip code out at sea routes from its town.
TEST(LandOutline, APlaceNoRoadReachesGetsNoAccess) {
  const LandOutline land = outline();
  BuildLog log;
  BuildResult<PlaceBuild> places = build_places_from_text(
      postal_row("02554", "Nantucket", 40.25, -78.45) +
          postal_row("02584", "Nantucket", 40.26, -78.46) +
          postal_row("02601", "Hyannis", 40.50, -79.20) +
          postal_row("02602", "Hyannis", 40.52, -79.22) +
          postal_row("02603", "Hyannis", 40.50, -78.85),   // 18 miles out, at sea
      &log);
  ASSERT_TRUE(places.ok()) << places.error();
  const int ma = 17;
  ASSERT_STREQ(kUsStates[ma].abbreviation, "MA");
  const std::vector<NodePoint> nodes = {{40.5, -79.3, ma}, {40.7, -79.5, ma}};
  const RoadLand roads = road_land(&land, {40.5, 40.7}, {-79.3, -79.5});
  BuildResult<PlaceAccessChoice> choice = place_access(*places, nodes, &roads);
  ASSERT_TRUE(choice.ok()) << choice.error();
  auto index_of = [&](int label) {
    for (size_t i = 0; i < places->places.size(); ++i) {
      if (places->places[i].label_zip == label) return i;
    }
    ADD_FAILURE() << label;
    return size_t{0};
  };
  EXPECT_EQ(choice->unreached, (std::vector<size_t>{index_of(2554)}));
  EXPECT_EQ(choice->access[index_of(2554)].node[0], 0);
  const PlaceAccessPairs& town = choice->access[index_of(2601)];
  const PlaceAccessPairs& far = choice->access[index_of(2603)];
  EXPECT_EQ(town.node[0], 1);
  EXPECT_TRUE(std::equal(far.node, far.node + 3, town.node) &&
              std::equal(far.offset, far.offset + 3, town.offset));

  const std::filesystem::path d = std::filesystem::path(testing::TempDir()) /
                                  ("land_outline_" + std::to_string(::getpid()));
  std::filesystem::create_directories(d);
  BuildLog written;
  ASSERT_TRUE(succeeded(write_place_files(*places, nodes, d.string(), &written, &roads)));
  EXPECT_TRUE(std::any_of(written.lines.begin(), written.lines.end(), [](const std::string& l) {
    return l.find("refused by the lookup: 1; MA 1") != std::string::npos;
  }));
  EXPECT_TRUE(std::any_of(written.lines.begin(), written.lines.end(),
                          [](const std::string& l) { return l == "  NANTUCKET MA (02554)"; }));
  // Without the outline every place is given its nearest nodes, as before.
  BuildResult<PlaceAccessChoice> blind = place_access(*places, nodes);
  ASSERT_TRUE(blind.ok());
  EXPECT_TRUE(blind->unreached.empty());
  EXPECT_NE(blind->access[index_of(2554)].node[0], 0);
  std::filesystem::remove_all(d);
}

SourceRoute route(const char* root, std::vector<std::pair<double, double>> points) {
  SourceRoute r;
  r.file.root = root;
  for (const auto& [lat, lon] : points) r.points.push_back(Waypoint{"X", lat, lon, false, {}});
  return r;
}

TEST(LandOutline, TheRoadsOfTheLargestJoinedPieceCountEvenWhereTheNetworkLeftThemOut) {
  const std::vector<SourceRoute> routes = {route("pa.i079", {{40.5, -79.8}, {40.6, -79.7}})};
  // A state highway from the Interstate over a bridge to the island, one
  // on from there, and one on an island of its own.
  const std::vector<SourceRoute> state_routes = {
      route("pa.pa001", {{40.6, -79.7}, {40.25, -78.45}}),
      route("pa.pa003", {{40.25, -78.45}, {40.26, -78.44}}),
      route("pa.pa002", {{42.0, -70.0}, {42.1, -70.1}}),
  };
  std::vector<double> lat, lon;
  joined_road_points(routes, state_routes, {}, &lat, &lon);
  auto has = [&](double a, double o) {
    for (size_t i = 0; i < lat.size(); ++i) {
      if (lat[i] == a && lon[i] == o) return true;
    }
    return false;
  };
  EXPECT_TRUE(has(40.5, -79.8));
  EXPECT_TRUE(has(40.25, -78.45));
  EXPECT_TRUE(has(40.26, -78.44));
  EXPECT_FALSE(has(42.1, -70.1));
}

}   // namespace
