#include "tests/fixture_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "builder/places_build.h"
#include "platform/test_files.h"

namespace {

// One line of the postal table in its own layout.
std::string postal_row(const char* zip, const char* name, const char* state, double lat,
                       double lon) {
  char line[256];
  std::snprintf(line, sizeof line, "US\t%s\t%s\tState\t%s\tCounty\t001\t\t\t%.4f\t%.4f\t4\n", zip,
                name, state, lat, lon);
  return line;
}

// The fixture stands in for an installed tree, so the place files it writes
// must be those the data set builder writes for the same places, byte for
// byte (the access records aside: the builder finds them from coordinates).
TEST(FixtureTreeFiles, PlaceFilesAreThoseTheBuilderWrites) {
  const std::string table = postal_row("15201", "Pittsburgh", "PA", 40.44, -79.99) +
                            postal_row("16501", "Erie", "PA", 42.12, -80.08) +
                            postal_row("19901", "Dover", "DE", 39.16, -75.52) +
                            postal_row("20001", "Washington", "DC", 38.90, -77.03) +
                            postal_row("44101", "Cleveland", "OH", 41.50, -81.69);
  PlaceBuild built;
  BuildLog log;
  std::string error;
  ASSERT_TRUE(build_places_from_text(table, &built, &log, &error)) << error;
  test_files::TempDir out;
  ASSERT_TRUE(write_place_files(built, {{41.0, -80.0, 36}}, out.path, &log, &error)) << error;

  FixtureTree tree;
  install_fixture_tree(tree, R"(
    edge a b 1 1 PA 0
    place 44101 CLEVELAND OH a 1
    place 16501 ERIE PA a 1
    place 20001 WASHINGTON DC a 1
    place 15201 PITTSBURGH PA a 1
    place 19901 DOVER DE a 1
  )");
  for (const char* name : {"geocode.sta", "geocode.stn", "geocode.alp", "geocode.cpt",
                           "geocode.zip"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_whole_file(tree.file(name)), test_files::read_file(out.path + "/" + name));
  }
}

}  // namespace
