#include "builder/data_tables.h"

#include <gtest/gtest.h>

namespace {

const char* kSettings =
    "# colours\n"
    "edition = 2\nroute_type_setting = -1\nnormal = 15  # white\nhighlight = 14\n"
    "highlight_back = 4\nframe = 11\nscreen_back = 1\ntitle_fore = 15\nlogo_back = 1\n"
    "message_fore = 14\nprinter_choice = 0\nemphasis = 8\nbeep_pitch = 0\nbeep_length = 100\n";

}  // namespace

TEST(ParseSettings, ReadsEverySetting) {
  ConfigSettings s{};
  std::string error;
  ASSERT_TRUE(parse_settings(kSettings, &s, &error)) << error;
  EXPECT_EQ(s.edition, 2);
  EXPECT_EQ(s.route_type_setting, -1);
  EXPECT_EQ(s.normal, 15);
  EXPECT_EQ(s.highlight_back, 4);
  EXPECT_EQ(s.beep_length, 100);
}

TEST(ParseSettings, RefusesBrokenFiles) {
  struct Case {
    const char* what;
    std::string text;
  };
  std::string base = kSettings;
  const Case cases[] = {
      {"missing", base.substr(0, base.find("beep_length"))},
      {"twice", base + "normal = 7\n"},
      {"unknown", base + "colour = 3\n"},
      {"too big", base.substr(0, base.find("beep_length")) + "beep_length = 40000\n"},
      {"out of 16 bits", std::string("edition = 2\n") + "normal = 32768\n"},
      {"not a number", base.substr(0, base.find("beep_length")) + "beep_length = loud\n"},
      {"edition 3", "edition = 3" + base.substr(base.find("\nroute_type"))},
  };
  for (const Case& c : cases) {
    ConfigSettings s{};
    std::string error;
    EXPECT_FALSE(parse_settings(c.text, &s, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(ParseTollRoads, SystemsFilesAndStretches) {
  std::vector<std::string> whole;
  std::vector<TollStretch> stretches;
  std::string error;
  ASSERT_TRUE(parse_toll_roads("usatp  # turnpikes\n\nnh.i095\nil.i090 WI/IL 79\n", &whole,
                               &stretches, &error));
  EXPECT_EQ(whole, (std::vector<std::string>{"usatp", "nh.i095"}));
  ASSERT_EQ(stretches.size(), 1u);
  EXPECT_EQ(stretches[0].to_label, "79");
  EXPECT_FALSE(parse_toll_roads("il.i090 WI/IL\n", &whole, &stretches, &error));
  EXPECT_NE(error.find("line 1"), std::string::npos);
}

TEST(ParseJunctions, TwoLabelledPointsALine) {
  std::vector<JoinedJunction> junctions;
  std::string error;
  ASSERT_TRUE(parse_junctions("# toll roads\n\npa.i076 242 pa.i083 39B  # Harrisburg\n", &junctions,
                              &error))
      << error;
  ASSERT_EQ(junctions.size(), 1u);
  EXPECT_EQ(junctions[0].root_a, "pa.i076");
  EXPECT_EQ(junctions[0].label_a, "242");
  EXPECT_EQ(junctions[0].root_b, "pa.i083");
  EXPECT_EQ(junctions[0].label_b, "39B");
  for (const char* broken : {"pa.i076 242 pa.i083\n", "pa.i076 242 pa.i083 39B 40\n"}) {
    error.clear();
    EXPECT_FALSE(parse_junctions(std::string("\n") + broken, &junctions, &error)) << broken;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

TEST(ParseOfficialLengths, RouteMilesAndBranches) {
  std::vector<OfficialLength> lengths;
  std::string error;
  ASSERT_TRUE(parse_official_lengths("I-90 3020.54\nI-35 1568.38 I-35E\n", &lengths, &error));
  ASSERT_EQ(lengths.size(), 2u);
  EXPECT_DOUBLE_EQ(lengths[1].miles, 1568.38);
  EXPECT_EQ(lengths[1].measured_routes, (std::vector<std::string>{"I-35", "I-35E"}));
  EXPECT_FALSE(parse_official_lengths("I-90 far\n", &lengths, &error));
  EXPECT_FALSE(parse_official_lengths("I-90\n", &lengths, &error));
}

TEST(ParseRouteNames, NamesAreAtMostSixCharacters) {
  std::vector<RouteNameOverride> names;
  std::string error;
  ASSERT_TRUE(parse_route_names("PATP PATpk\n", &names, &error));
  EXPECT_EQ(names[0].name, "PATpk");
  EXPECT_FALSE(parse_route_names("NYST NYThruway\n", &names, &error));
}
