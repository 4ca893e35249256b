/*
 * Passes short inline texts to the table parsers and checks both outcomes: the values of a
 * well-formed text, and a refused result for a malformed one. The two settings tests build on one
 * complete settings text, and the others carry their own input. No test reads a file or depends on
 * another, so they run in any order.
 */
#include "builder/data_tables.h"

#include <gtest/gtest.h>

namespace {

// Holds each setting exactly once, so that a test can break one rule at a time by cutting or
// appending. beep_length has to stay last: the cases below cut the text at that word to drop this
// one setting and keep the others.
const char* kSettings =
    "# colours\n"
    "edition = 2\nroute_type_setting = -1\nnormal = 15  # white\nhighlight = 14\n"
    "highlight_back = 4\nframe = 11\nscreen_back = 1\ntitle_fore = 15\nlogo_back = 1\n"
    "message_fore = 14\nprinter_choice = 0\nemphasis = 8\nbeep_pitch = 0\nbeep_length = 100\n";

}  // namespace

TEST(ParseSettings, ReadsEverySetting) {
  BuildResult<ConfigSettings> parsed = parse_settings(kSettings);
  ASSERT_TRUE(parsed) << parsed.error();
  const ConfigSettings& s = *parsed;
  EXPECT_EQ(s.edition, 2);
  EXPECT_EQ(s.route_type_setting, -1);
  EXPECT_EQ(s.normal, 15);
  EXPECT_EQ(s.highlight_back, 4);
  EXPECT_EQ(s.beep_length, 100);
}

// Each case carries its own label, printed on failure, because all of them run through the same
// two checks. A refusal must also bring a message, not just a false result.
TEST(ParseSettings, RefusesBrokenFiles) {
  struct Case {
    const char* what;
    std::string text;
  };
  std::string base = kSettings;
  // Cutting at "beep_length" leaves a text that lacks one setting, and appending a line for it
  // again gives a bad value in an otherwise full file. The edition case swaps the first lines and
  // keeps the rest from route_type_setting on.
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
    BuildResult<ConfigSettings> parsed = parse_settings(c.text);
    EXPECT_FALSE(parsed) << c.what;
    EXPECT_FALSE(parsed.error().empty()) << c.what;
  }
}

TEST(ParseTollRoads, SystemsFilesAndStretches) {
  // One field goes to whole_files and three make a stretch. The comment after "usatp" and the
  // blank line must leave no entry behind.
  BuildResult<TollRoads> roads = parse_toll_roads("usatp  # turnpikes\n\nnh.i095\nil.i090 WI/IL 79\n");
  ASSERT_TRUE(roads) << roads.error();
  EXPECT_EQ(roads->whole_files, (std::vector<std::string>{"usatp", "nh.i095"}));
  ASSERT_EQ(roads->stretches.size(), 1u);
  EXPECT_EQ(roads->stretches[0].to_label, "79");
  // Two fields are neither a whole file nor a stretch with both ends, so the line is refused and
  // named by its number.
  BuildResult<TollRoads> broken = parse_toll_roads("il.i090 WI/IL\n");
  EXPECT_FALSE(broken);
  EXPECT_NE(broken.error().find("line 1"), std::string::npos);
}

TEST(ParseJunctions, TwoLabelledPointsALine) {
  BuildResult<std::vector<JoinedJunction>> parsed =
      parse_junctions("# toll roads\n\npa.i076 242 pa.i083 39B  # Harrisburg\n");
  ASSERT_TRUE(parsed) << parsed.error();
  const std::vector<JoinedJunction>& junctions = *parsed;
  ASSERT_EQ(junctions.size(), 1u);
  EXPECT_EQ(junctions[0].root_a, "pa.i076");
  EXPECT_EQ(junctions[0].label_a, "242");
  EXPECT_EQ(junctions[0].root_b, "pa.i083");
  EXPECT_EQ(junctions[0].label_b, "39B");
  // Three and five fields are refused alike. The newline put in front makes the broken line the
  // second, which shows that blank lines count in the reported line number.
  for (const char* broken : {"pa.i076 242 pa.i083\n", "pa.i076 242 pa.i083 39B 40\n"}) {
    BuildResult<std::vector<JoinedJunction>> refused = parse_junctions(std::string("\n") + broken);
    EXPECT_FALSE(refused) << broken;
    EXPECT_NE(refused.error().find("line 2"), std::string::npos) << refused.error();
  }
}

TEST(ParseOfficialLengths, RouteMilesAndBranches) {
  BuildResult<std::vector<OfficialLength>> parsed = parse_official_lengths("I-90 3020.54\nI-35 1568.38 I-35E\n");
  ASSERT_TRUE(parsed) << parsed.error();
  const std::vector<OfficialLength>& lengths = *parsed;
  ASSERT_EQ(lengths.size(), 2u);
  EXPECT_DOUBLE_EQ(lengths[1].miles, 1568.38);
  // The route leads its own list even when branches follow, so the list is complete for measuring
  // without looking at the route field.
  EXPECT_EQ(lengths[1].measured_routes, (std::vector<std::string>{"I-35", "I-35E"}));
  EXPECT_FALSE(parse_official_lengths("I-90 far\n"));
  EXPECT_FALSE(parse_official_lengths("I-90\n"));
}

TEST(ParseRouteNames, NamesAreAtMostSixCharacters) {
  BuildResult<std::vector<RouteNameOverride>> names = parse_route_names("PATP PATpk\n");
  ASSERT_TRUE(names) << names.error();
  EXPECT_EQ(names->at(0).name, "PATpk");
  // "NYThruway" has nine characters; an overlong name is refused rather than cut to six.
  EXPECT_FALSE(parse_route_names("NYST NYThruway\n"));
}
