#include "tests/fixture_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "builder/build_result_testing.h"
#include "builder/place_files.h"
#include "builder/places_build.h"
#include "places/places.h"
#include "builder/us_states.h"

namespace {

// One line of the postal table in its own layout.
std::string postal_row(const char* zip, const char* name, const char* state, double lat,
                       double lon) {
  char line[256];
  std::snprintf(line, sizeof line, "US\t%s\t%s\tState\t%s\tCounty\t001\t\t\t%.4f\t%.4f\t4\n", zip,
                name, state, lat, lon);
  return line;
}

// The place number find_place gives for text (a zip code or "NAME ST").
uint16_t look_up(const char* text) {
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  return find_place(buffer);
}

std::string record_of(uint16_t place) {
  char buffer[kPlaceLabelSize + 1];
  read_place_record(place, buffer);
  return buffer;
}

// The place files the data set builder writes are the files the program
// reads: each place is found by its zip code and by its name, under the
// label, in the state and with the access the builder gave it.
TEST(FixtureTreeFiles, PlaceFilesTheBuilderWritesLoadAsBuilt) {
  const std::string table = postal_row("15201", "Pittsburgh", "PA", 40.44, -79.99) +
                            postal_row("16501", "Erie", "PA", 42.12, -80.08) +
                            postal_row("19901", "Dover", "DE", 39.16, -75.52) +
                            postal_row("20001", "Washington", "DC", 38.90, -77.03) +
                            postal_row("44101", "Cleveland", "OH", 41.50, -81.69);
  BuildLog log;
  BuildResult<PlaceBuild> built = build_places_from_text(table, &log);
  ASSERT_TRUE(succeeded(built));
  ASSERT_EQ(built->places.size(), 5u);

  // A network of two nodes, near Pittsburgh and near Erie; the builder's
  // place files written over the fixture's own.
  FixtureTree tree;
  write_fixture_tree(tree, R"(
    node a b
    edge a b 130 128 PA 1079
    place 15201 PITTSBURGH PA a 1
  )");
  const std::vector<NodePoint> nodes = {{40.45, -80.00, 36}, {42.10, -80.10, 36}};
  BuildResult<PlaceAccessChoice> chosen = place_access(*built, nodes);
  ASSERT_TRUE(succeeded(chosen));
  ASSERT_TRUE(succeeded(write_place_files(*built, nodes, tree.root + "/wayline", &log)));
  load_fixture_tree(tree);
  ASSERT_EQ(places.place_count, 5u);

  for (size_t i = 0; i < built->places.size(); ++i) {
    const BuiltPlace& p = built->places[i];
    SCOPED_TRACE(p.full_name);
    const std::string zip = zip_text(p.label_zip);
    const uint16_t found = look_up(zip.c_str());
    ASSERT_NE(found, 0);
    EXPECT_EQ(record_of(found), zip + " " + padded_place_name(p.name) + " " + kUsStates[p.state].abbreviation);
    EXPECT_EQ(place_state(found), p.state);
    EXPECT_EQ(look_up((p.name + " " + kUsStates[p.state].abbreviation).c_str()), found);
    const PlaceAccess loaded = read_place_access(found);
    const PlaceAccessPairs& access = chosen->access[i];
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(loaded.node[k], access.node[k]) << k;
      EXPECT_EQ(loaded.offset[k], access.offset[k]) << k;
    }
    EXPECT_NE(loaded.node[0], 0);
  }
}

// The fixture's own description round-trips through the encoder and the
// loader: places come back in file order under their labels, with the access
// pairs and extra zip codes the description gives.
TEST(FixtureTreeFiles, DescriptionRoundTripsThroughTheLoader) {
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    junction b HARRISBURG PA
    edge a b 10 5 PA 1076
    edge b c 8 4 PA$ 1076
    place 44101 CLEVELAND OH a 3
    place 17101 HARRISBURG PA c 0 b 2
    place 15201 PITTSBURGH PA a 3
    place 19901 DOVER DE - 0 b 7
    zip 15208 15201
  )");
  // Access pairs name node + 1; "junction b" numbers b first.
  const uint16_t a = static_cast<uint16_t>(tree.node("a") + 1), b = static_cast<uint16_t>(tree.node("b") + 1),
                 c = static_cast<uint16_t>(tree.node("c") + 1);
  ASSERT_EQ(b, 1);
  struct Expect {
    const char* zip;
    const char* record;
    uint16_t node0, offset0, node1, offset1;
  };
  // File order: DE, OH, PA (state index order), then names within a state.
  const Expect expected[] = {
      {"19901", "19901 DOVER         DE", 0, 0, b, 7},
      {"44101", "44101 CLEVELAND     OH", a, 3, 0, 0},
      {"17101", "17101 HARRISBURG    PA", c, 0, b, 2},
      {"15201", "15201 PITTSBURGH    PA", a, 3, 0, 0},
  };
  ASSERT_EQ(places.place_count, 4u);
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.zip);
    const uint16_t place = tree.place(e.zip);
    EXPECT_EQ(look_up(e.zip), place);
    EXPECT_EQ(record_of(place), e.record);
    const PlaceAccess access = read_place_access(place);
    EXPECT_EQ(access.node[0], e.node0);
    EXPECT_EQ(access.offset[0], e.offset0);
    EXPECT_EQ(access.node[1], e.node1);
    EXPECT_EQ(access.offset[1], e.offset1);
  }
  EXPECT_LT(tree.place("19901"), tree.place("44101"));
  EXPECT_LT(tree.place("17101"), tree.place("15201"));
  EXPECT_EQ(look_up("15208"), tree.place("15201"));
  EXPECT_EQ(look_up("HARRISBURG PA"), tree.place("17101"));
}

}  // namespace
