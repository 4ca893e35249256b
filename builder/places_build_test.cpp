#include "builder/places_build.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "builder/build_result_testing.h"
#include "builder/land_outline.h"
#include "builder/place_files.h"
#include "builder/town_centres.h"
#include "builder/us_states.h"
#include "builder/waypoints.h"
#include "places/place_format.h"

namespace {

// One line of the postal table in its own layout.
std::string row(const char* zip, const char* name, const char* state, double lat, double lon,
                int accuracy = 4) {
  // Twelve tab-separated columns: the zip is the second, the name the third, the state
  // abbreviation the fifth, and latitude, longitude and accuracy the last three. Coordinates are
  // rounded to four decimals, so points closer than that become one point. The tests pass accuracy
  // 1 for an estimated point.
  char b[256];
  std::snprintf(b, sizeof b, "US\t%s\t%s\tState\t%s\tCounty\t001\t\t\t%.4f\t%.4f\t%d\n", zip, name, state, lat,
                lon, accuracy);
  return b;
}

// Gives the position in kUsStates, the number that places and nodes carry as their state, or -1
// for an unknown abbreviation.
int state_of(const char* ab) {
  for (int s = 0; s < kUsStateCount; ++s) {
    if (std::string(ab) == kUsStates[s].abbreviation) return s;
  }
  return -1;
}

std::string read_all(const std::filesystem::path& p) {
  // Binary mode keeps every byte as written, which the fixed record offsets depend on. A file that
  // cannot be opened reads as an empty string, so the size checks in the tests catch it.
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Reads the i-th 16-bit word, low byte first; i counts words, not bytes. The bytes 02 01 give 2 +
// 256 = 258. The casts stop bytes above 127 from being sign-extended. The caller must keep 2 * i +
// 1 inside the string.
unsigned word_at(const std::string& bytes, size_t i) {
  return static_cast<unsigned char>(bytes[2 * i]) | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
}

// The raw bytes of the six files. A record number r ties two of them together: its label is the 22
// bytes at 22 * r in alp, its access the 12 bytes at 12 * r in czn. zip and cpt hold 16-bit words
// that lead to such record numbers. read_files() fills the members by position, so their order
// matters.
struct Written {
  std::string sta, cpt, alp, czn, zip, stn;
};

std::filesystem::path fresh_dir(const std::string& name) {
  // Per process: other build trees may run the same test at the same time.
  const std::filesystem::path d =
      std::filesystem::path(testing::TempDir()) / ("places_build_" + name + "_" + std::to_string(::getpid()));
  // Process numbers are reused, so a directory left by an earlier run may already have this name;
  // clearing it means that a test reads files it wrote itself.
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

Written read_files(const std::filesystem::path& d) {
  return {read_all(d / "geocode.sta"), read_all(d / "geocode.cpt"), read_all(d / "geocode.alp"),
          read_all(d / "geocode.czn"), read_all(d / "geocode.zip"), read_all(d / "geocode.stn")};
}

// The exact name lookup the routing program performs on these files:
// state table, bucket index, 13-character compare. Returns the label or "".
std::string look_up(const Written& w, const std::string& text) {
  // The last two characters are the state and the rest is the name, so both "TUCSONAZ" and "TUCSON
  // AZ" work: a blank left at the end of the name is the same as the padding added below. The text
  // must have at least two characters.
  const std::string name = text.substr(0, text.size() - 2);
  const std::string ab = text.substr(text.size() - 2) + " ";
  // Each table entry is two letters and a blank. A match has to start on a multiple of 3 to be an
  // entry, and at / 3 is then the state index.
  const size_t at = w.sta.find(ab);
  if (at == std::string::npos || at % 3 != 0) return "";
  // Cut first, then pad, because the key must be exactly as long as the name field. "MOUNT
  // PLEASANT " becomes "MOUNT PLEASAN", and "AMB" gains ten blanks.
  std::string key = name.substr(0, std::min<size_t>(13, name.size()));
  key.resize(13, ' ');
  // 27 buckets for each state: 0 to 25 for A to Z and 26 for any other first character. For
  // "PITTSBURGH PA" the state is found at 108, so b = 27 * 36 + 15 = 987.
  const size_t b = 27 * (at / 3) + (text[0] >= 'A' && text[0] <= 'Z' ? static_cast<size_t>(text[0] - 'A') : 26);
  // A bucket ends where the next one starts, which is why the index needs one entry more than
  // there are buckets. An empty bucket has two equal entries and the loop does not run.
  for (unsigned r = word_at(w.cpt, b); r < word_at(w.cpt, b + 1); ++r) {
    // A label is five digits of zip, a blank, 13 characters of name, a blank and two of state, so
    // the name starts at 6. The first match wins, so the order of records within a bucket decides
    // between equal names.
    if (w.alp.compare(22 * r + 6, 13, key) == 0) return w.alp.substr(22 * r, 22);
  }
  return "";
}

// The label of the record a zip code leads to, or "".
std::string zip_label(const Written& w, int zip) {
  // The zip file is indexed by the zip code itself and stores the record number plus one, which
  // leaves 0 free to mean that the code leads nowhere.
  const unsigned p = word_at(w.zip, static_cast<size_t>(zip));
  return p == 0 ? "" : w.alp.substr(22 * (p - 1), 22);
}

// Keeps the log and the error beside the places, so that a test can look at them after a failed
// build as well. When ok is false, places is still the empty default.
struct Built {
  PlaceBuild places;
  BuildLog log;
  bool ok = false;
  std::string error;
};

// One line of the town table in its own layout (19 columns).
std::string town(const char* name, const char* state, double lat, double lon,
                 const char* code = "PPL", const char* country = "US") {
  char b[256];
  std::snprintf(
      b, sizeof b,
      "1\t%s\t%s\t\t%.5f\t%.5f\tP\t%s\t%s\t\t%s\t001\t\t\t1000\t\t10\tAmerica\t2020-01-01\n", name,
      name, lat, lon, code, country, state);
  return b;
}

TownTable towns(const std::string& text) {
  BuildResult<TownTable> table = parse_town_table(text);
  EXPECT_TRUE(table.ok()) << table.error();
  return table ? *table : TownTable{};
}

Built build(const std::string& table, const TownTable* town_table = nullptr) {
  Built b;
  BuildResult<PlaceBuild> built = build_places_from_text(table, &b.log, town_table);
  b.ok = built.ok();
  b.error = built.error();
  if (built) b.places = std::move(*built);
  return b;
}

// The text must lie within a single log line; a match is not sought across two lines.
bool log_has(const BuildLog& log, const std::string& text) {
  return std::any_of(log.lines.begin(), log.lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Compares the full name, not the shortened one that goes into the label. It returns the first
// match, so of several places with one name in a state it finds the earliest. The pointer leads
// into pb and is good as long as pb is neither changed nor destroyed.
const BuiltPlace* find_built(const PlaceBuild& pb, const std::string& full, const char* st) {
  for (const BuiltPlace& p : pb.places) {
    if (p.full_name == full && p.state == state_of(st)) return &p;
  }
  return nullptr;
}

// Nine lines go in and four codes remain: three Pittsburgh codes and Butler. Three lines lie
// outside the covered states, one has too few columns, and one repeats 15201. For a repeated code
// the first line counts, so "Elsewhere" makes no place and two places are left.
TEST(PlacesBuild, CodesOfOneTownMergeAndOthersStayOut) {
  const Built b = build(row("15219", "Pittsburgh", "PA", 40.44, -80.00) +
                        row("15201", "Pittsburgh", "PA", 40.47, -79.96) +
                        row("15290", "Pittsburgh", "PA", 40.40, -80.05) +
                        row("99501", "Anchorage", "AK", 61.2, -149.9) +
                        row("00601", "Adjuntas", "PR", 18.2, -66.7) +
                        row("09001", "APO AA", "", 38.1, 15.6) +
                        "US\t1520\tShort\tState\tPA\n" +        // malformed
                        row("15201", "Elsewhere", "PA", 41.0, -78.0) +  // repeated zip
                        row("16001", "Butler", "PA", 40.86, -79.90));
  ASSERT_TRUE(b.ok) << b.error;
  ASSERT_EQ(b.places.places.size(), 2u);
  const BuiltPlace* pgh = find_built(b.places, "PITTSBURGH", "PA");
  ASSERT_NE(pgh, nullptr);
  // The codes of a place are in ascending order, although the table gives 15219 first.
  EXPECT_EQ(pgh->zips, (std::vector<int>{15201, 15219, 15290}));
  EXPECT_EQ(pgh->label_zip, 15201);  // the lowest within 3 miles of the centre (40.437, -80.003)
  EXPECT_EQ(pgh->name, "PITTSBURGH");
  EXPECT_EQ(b.places.codes.size(), 4u);
  EXPECT_TRUE(log_has(b.log, "3 outside the 48 states and DC (AK 1, PR 1, none 1)"));
  EXPECT_TRUE(log_has(b.log, "1 malformed lines"));
  EXPECT_TRUE(log_has(b.log, "1 repeated zip codes"));
}

TEST(PlacesBuild, APlaceLiesDowntownWhereItsCodesAreDensest) {
  // Downtown at (40.000, -80.000): codes a quarter mile apart. The mean of
  // all codes lies miles away from it in each case.
  const std::string downtown = row("15222", "Steeltown", "PA", 40.000, -80.000) +
                               row("15219", "Steeltown", "PA", 40.003, -80.004) +
                               row("15212", "Steeltown", "PA", 39.997, -80.003);
  struct Case {
    const char* what;
    std::string table;
    int label_zip;
  };
  // Both groups outnumber the three downtown codes, with six and twelve codes, so neither a mean
  // nor a plain count of codes would pass.
  std::string suburbs, boxes;
  for (int i = 0; i < 6; ++i) {  // large suburban codes 8 to 12 miles north, 3 miles apart
    char zip[8];
    std::snprintf(zip, sizeof zip, "152%02d", 30 + i);
    suburbs += row(zip, "Steeltown", "PA", 40.12 + 0.01 * i, -80.05 + 0.05 * i);
  }
  for (int i = 0; i < 12; ++i) {  // post office boxes all given one point 4 miles off
    char zip[8];
    std::snprintf(zip, sizeof zip, "152%02d", 60 + i);
    boxes += row(zip, "Steeltown", "PA", 40.05, -80.04);
  }
  // The label and the point are tested together. In the third case 15001 is the lower code, but
  // its point is estimated, so 15222 gives both. In the last case every point is estimated; 15002
  // and 15003 lie 0.7 mile apart and 15001 some 20 miles away, so the pair decides and its lower
  // code is the label.
  const Case cases[] = {
      {"suburbs to one side", downtown + suburbs, 15212},   // the lowest downtown code
      {"many codes at one point", downtown + boxes, 15212},
      {"an estimated point with a lower zip", row("15001", "Steeltown", "PA", 40.05, -80.00, 1) +
                                                  row("15222", "Steeltown", "PA", 40.00, -80.00),
       15222},
      {"only estimated points", row("15001", "Steeltown", "PA", 40.20, -80.30, 1) +
                                    row("15002", "Steeltown", "PA", 40.00, -80.00, 1) +
                                    row("15003", "Steeltown", "PA", 40.01, -80.00, 1),
       15002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Built b = build(c.table);
    ASSERT_TRUE(b.ok) << b.error;
    // One town; suburban codes over 10 miles out have places of their own after it.
    ASSERT_GE(b.places.places.size(), 1u);
    // town is the index of the parent town in the same list. The town comes first, so each place
    // made from a far suburban code must point back to 0.
    for (size_t i = 1; i < b.places.places.size(); ++i) EXPECT_EQ(b.places.places[i].town, 0);
    const BuiltPlace& p = b.places.places[0];
    EXPECT_EQ(p.label_zip, c.label_zip);
    // Half a mile leaves room for a point taken from among the downtown codes, yet excludes the
    // boxes 4 miles off.
    EXPECT_LT(great_circle_miles(p.lat, p.lon, 40.0, -80.0), 0.5);
  }
}

// The label is the lowest code with a point of its own near the downtown:
// box sections share the post office's point, and firms, campuses and
// bases are numbered after the delivery areas.
TEST(PlacesBuild, TheLabelIsAnOrdinaryCodeOfTheDowntown) {
  const std::string delivery = row("92101", "Harbortown", "CA", 32.720, -117.160) +
                               row("92103", "Harbortown", "CA", 32.745, -117.170) +
                               row("92104", "Harbortown", "CA", 32.740, -117.130);
  // Each case adds codes that could wrongly take the label from 92101. The first adds higher codes
  // and the second lower ones that share a point. In the third, 92020 is lower but lies 0.07
  // degree, about 4.8 miles, north of 92101. In the last no code has a point of its own, both are
  // equally near, and 92110 wins although it is listed second.
  const struct {
    const char* what;
    std::string table;
    int label_zip;
  } cases[] = {
      {"a naval hospital with a point of its own, nearest the downtown",
       delivery + row("92134", "Harbortown", "CA", 32.724, -117.147) +
           row("92135", "Harbortown", "CA", 32.7245, -117.1475),
       92101},
      {"box sections numbered below the delivery areas, on one point",
       row("92001", "Harbortown", "CA", 32.721, -117.161) + row("92002", "Harbortown", "CA", 32.721, -117.161) +
           delivery,
       92101},
      {"a lower code farther than 3 miles out",
       row("92020", "Harbortown", "CA", 32.790, -117.160) + delivery, 92101},
      {"every code on one point: the one nearest, the lowest among equals",
       row("92120", "Harbortown", "CA", 32.72, -117.16) + row("92110", "Harbortown", "CA", 32.72, -117.16),
       92110},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Built b = build(c.table);
    ASSERT_TRUE(b.ok) << b.error;
    // All added codes are near enough to stay in the town, so none may split off as a second
    // place.
    ASSERT_EQ(b.places.places.size(), 1u);
    EXPECT_EQ(b.places.places[0].label_zip, c.label_zip);
  }
}

// A place whose codes lie within a mile of a bigger town's (a stadium, a
// base) names no junction: the town does. A small town of its own does.
TEST(PlacesBuild, JunctionsAreNamedAfterTheTownNotItsEnclaves) {
  // Dodgertown's point is about 0.8 mile from that of 90012, so it counts as an enclave.
  // Smallville lies about 10 miles from the Los Angeles codes and keeps its own junctions.
  const Built b = build(row("90012", "Los Angeles", "CA", 34.0614, -118.2385) +
                        row("90013", "Los Angeles", "CA", 34.0453, -118.2413) +
                        row("90026", "Los Angeles", "CA", 34.0766, -118.2646) +
                        row("90090", "Dodgertown", "CA", 34.0725, -118.2418, 1) +
                        row("91001", "Smallville", "CA", 34.1900, -118.1300));
  ASSERT_TRUE(b.ok) << b.error;
  const int ca = state_of("CA");
  // The query is a few hundred feet from Dodgertown's point and still gets the bigger town's name.
  // Names come back padded with blanks to 13 characters, the width of the label's name field.
  EXPECT_EQ(junction_name_near(b.places, 34.0730, -118.2420, ca, 8), "LOS ANGELES  ");
  EXPECT_EQ(junction_name_near(b.places, 34.1850, -118.1350, ca, 8), "SMALLVILLE   ");
  EXPECT_FALSE(find_built(b.places, "DODGERTOWN", "CA")->names_junctions);
  EXPECT_TRUE(log_has(b.log, "DODGERTOWN CA (90090) in LOS ANGELES"));
  // Found by its name and zip all the same.
  EXPECT_NE(find_built(b.places, "DODGERTOWN", "CA"), nullptr);
}

// A code more than 10 miles from its town's point is a place of its own
// under the town's name: found by its zip, routed from its own point; the
// name still finds the town. Shared and estimated points stay with the town.
TEST(PlacesBuild, FarZipCodesRouteFromTheirOwnPoint) {
  // Three codes lie far out, but just one becomes a place: 85736 has a measured point of its own,
  // while 85740 and 85741 share one. The town therefore keeps six of the seven codes.
  const Built b = build(row("85701", "Tucson", "AZ", 32.2217, -110.9698) +
                        row("85705", "Tucson", "AZ", 32.2690, -110.9925) +
                        row("85716", "Tucson", "AZ", 32.2470, -110.9200) +
                        row("85736", "Tucson", "AZ", 32.0500, -111.2500) +           // 20 miles out
                        row("85738", "Tucson", "AZ", 32.3700, -110.7000, 1) +        // estimated
                        row("85740", "Tucson", "AZ", 32.4000, -111.2000) +           // two codes, one point
                        row("85741", "Tucson", "AZ", 32.4000, -111.2000));
  ASSERT_TRUE(b.ok) << b.error;
  ASSERT_EQ(b.places.places.size(), 2u);
  const BuiltPlace& town = b.places.places[0];
  const BuiltPlace& far = b.places.places[1];
  EXPECT_EQ(town.label_zip, 85701);
  EXPECT_EQ(town.zips, (std::vector<int>{85701, 85705, 85716, 85738, 85740, 85741}));
  EXPECT_EQ(far.town, 0);
  EXPECT_EQ(far.name, "TUCSON");
  EXPECT_EQ(far.label_zip, 85736);
  EXPECT_EQ(far.zips, (std::vector<int>{85736}));
  EXPECT_NEAR(far.lat, 32.05, 1e-9);
  // The far place bears the town's name but must not name junctions.
  EXPECT_FALSE(far.names_junctions);
  // The log gives the code and its distance in miles; the test fixes the whole miles and leaves
  // the decimals open.
  EXPECT_TRUE(log_has(b.log, "85736 20."));

  const std::filesystem::path d = fresh_dir("far_zip");
  BuildLog log;
  // Node 0 is beside the town and node 1 exactly on the far code's point, so the node number in
  // the access record shows which point was used.
  const std::vector<NodePoint> nodes = {{32.22, -110.97, state_of("AZ")}, {32.05, -111.25, state_of("AZ")}};
  ASSERT_TRUE(succeeded(write_place_files(b.places, nodes, d.string(), &log)));
  const Written w = read_files(d);
  // Both records hold TUCSON and AZ, and look_up() takes the first match, so the town's record
  // must stand before the far one's.
  EXPECT_EQ(look_up(w, "TUCSONAZ"), "85701 TUCSON        AZ");
  EXPECT_EQ(zip_label(w, 85736), "85736 TUCSON        AZ");
  EXPECT_EQ(zip_label(w, 85741), "85701 TUCSON        AZ");
  // The far record's access is the node at its own point.
  const unsigned far_record = word_at(w.zip, 85736) - 1;
  // Six words for each record, as three pairs of node number plus one and distance. Node 1 is
  // stored as 2, and its distance is 0 because it lies on the point itself.
  EXPECT_EQ(word_at(w.czn, 6 * far_record), 2u);
  EXPECT_EQ(word_at(w.czn, 6 * far_record + 1), 0u);
  std::filesystem::remove_all(d);
}

// A place lies at its town's centre where the town table has the town, by
// name and state whatever the spelling; of two towns of one name in a state
// the nearer to the place's codes. A town far from every code is another.
TEST(PlacesBuild, APlaceLiesAtItsTownsCentre) {
  const TownTable table = towns(town("Springfield", "IL", 39.80172, -89.64371) +
                                town("Springfield", "IL", 41.90000, -89.10000) +
                                town("St. Marys", "PA", 41.42784, -78.56086) +
                                town("Laramie", "WY", 41.31137, -105.59110, "PPLA2") +
                                town("Centerville", "OH", 39.62839, -84.15938) +
                                town("Springfield", "OH", 39.92423, -83.80882, "PPLQ") +   // gone
                                town("Springfield", "ON", 43.0, -80.0, "PPL", "CA"));
  EXPECT_EQ(table.towns.size(), 5u);
  EXPECT_EQ(table.outside, 2);
  const Built b = build(
      row("62701", "Springfield", "IL", 39.7990, -89.6500) +
          row("62704", "Springfield", "IL", 39.7700, -89.6800) +
          row("61099", "Springfield", "IL", 41.8500, -89.2000) +   // another town, 145 miles north
          row("15857", "Saint Marys", "PA", 41.4500, -78.5300) +
          row("82070", "Laramie", "WY", 41.4390, -105.8010) +   // 12 miles out
          row("82072", "Laramie", "WY", 41.4247, -105.4781) +
          row("45459", "Centerville", "OH", 39.9000, -84.6000) +   // 30 miles from the town
          row("45502", "Springfield", "OH", 39.9300, -83.8000),
      &table);
  ASSERT_TRUE(b.ok) << b.error;
  struct Case {
    const char* name;
    const char* state;
    int label;
    double lat, lon;   // where it lies
  } cases[] = {
      {"SPRINGFIELD", "IL", 62701, 39.80172, -89.64371},
      {"SPRINGFIELD", "IL", 61099, 41.90000, -89.10000},
      {"SAINT MARYS", "PA", 15857, 41.42784, -78.56086},
      {"LARAMIE", "WY", 82070, 41.31137, -105.59110},
      {"CENTERVILLE", "OH", 45459, 39.9000, -84.6000},
      {"SPRINGFIELD", "OH", 45502, 39.9300, -83.8000},
  };
  for (const Case& c : cases) {
    const BuiltPlace* found = nullptr;
    for (const BuiltPlace& p : b.places.places) {
      if (p.full_name == c.name && p.state == state_of(c.state) && p.label_zip == c.label)
        found = &p;
    }
    ASSERT_NE(found, nullptr) << c.name << " " << c.label;
    EXPECT_NEAR(found->lat, c.lat, 1e-9) << c.name << " " << c.label;
    EXPECT_NEAR(found->lon, c.lon, 1e-9) << c.name << " " << c.label;
  }
  EXPECT_TRUE(log_has(b.log, "places at their town's centre: 4 of 6"));
  EXPECT_TRUE(log_has(b.log, "LARAMIE WY (82070) moved"));
}

TEST(PlacesBuild, TheTownTableKeepsOnlyWellFormedTownsOfTheStates) {
  const TownTable table = towns(town("Pittsburgh", "PA", 40.44, -80.0) + "1\tShort\tShort\n" +
                                town("Nowhere", "PA", 95.0, -80.0) +
                                town("Juneau", "AK", 58.3, -134.4) +
                                town("Pittsburgh", "PA", 40.44, -80.0, "PPLH"));
  EXPECT_EQ(table.rows, 5);
  EXPECT_EQ(table.towns.size(), 1u);
  EXPECT_EQ(table.malformed, 2);
  EXPECT_EQ(table.outside, 2);
  EXPECT_FALSE(parse_town_table(town("Toronto", "ON", 43.7, -79.4, "PPL", "CA")).ok());
}

// Far zip codes: a delivery area's code far from its town routes from its
// own point where the town has a delivery code nearer its centre; the
// town's lowest delivery code and a town's only code never leave it.
TEST(PlacesBuild, FarZipCodesNeverTakeATownsMainOrOnlyCode) {
  const TownTable table = towns(town("Kingman", "AZ", 35.18944, -114.05301) +
                                town("Lewiston", "ID", 46.41655, -117.01766) +
                                town("Laramie", "WY", 41.31137, -105.59110));
  const Built b = build(
      row("86401", "Kingman", "AZ", 35.1328, -113.7033) +   // the lowest, 20 miles out
          row("86409", "Kingman", "AZ", 35.2633, -114.0223) +
          row("86413", "Kingman", "AZ", 35.3500, -114.3000) +    // a rural code, 18 miles out
          row("83501", "Lewiston", "ID", 46.3646, -116.8609) +   // the only code, 8 miles out
          row("82070", "Laramie", "WY", 41.4390, -105.8010) +    // the lowest, 12 miles out
          row("82072", "Laramie", "WY", 41.4247, -105.4781),
      &table);
  ASSERT_TRUE(b.ok) << b.error;
  std::vector<int> far;
  for (const BuiltPlace& p : b.places.places) {
    if (p.town >= 0) far.push_back(p.label_zip);
  }
  EXPECT_EQ(far, (std::vector<int>{86413}));
  const BuiltPlace* kingman = find_built(b.places, "KINGMAN", "AZ");
  ASSERT_NE(kingman, nullptr);
  EXPECT_EQ(kingman->zips, (std::vector<int>{86401, 86409}));
  EXPECT_EQ(find_built(b.places, "LEWISTON", "ID")->zips, (std::vector<int>{83501}));
  EXPECT_EQ(find_built(b.places, "LARAMIE", "WY")->zips, (std::vector<int>{82070, 82072}));
}

TEST(PlacesBuild, DistantCodesOfOneNameAreSeparateTownsBiggestFirst) {
  // Distance decides what a remote code becomes. The Tucson code 20 miles out stays under its
  // town, while 1.55 degrees of latitude, 107 miles, makes a town in its own right. The town with
  // two codes comes before the town with one.
  const Built b = build(row("85001", "Phoenix", "AZ", 33.45, -112.07) +
                        row("85002", "Phoenix", "AZ", 33.50, -112.10) +
                        row("85099", "Phoenix", "AZ", 35.00, -112.00));  // 107 miles away
  ASSERT_TRUE(b.ok) << b.error;
  ASSERT_EQ(b.places.places.size(), 2u);
  EXPECT_EQ(b.places.places[0].zips, (std::vector<int>{85001, 85002}));
  EXPECT_EQ(b.places.places[1].zips, (std::vector<int>{85099}));
  EXPECT_TRUE(log_has(b.log, "PHOENIX AZ: 2 towns of 3 codes"));
}

TEST(PlacesBuild, CodesWithoutCoordinatesJoinTheirTownOrStayOut) {
  // 43002 has empty coordinate columns and joins Alexandria by name. 43003 has a latitude that is
  // not a number, and no other code of its town has a point, so it makes no place. The log counts
  // 1, although two lines lack usable coordinates.
  const Built b = build(row("43001", "Alexandria", "OH", 40.09, -82.61) +
                        "US\t43002\tAlexandria\tOhio\tOH\tLicking\t089\t\t\t\t\t\n" +
                        "US\t43003\tNowhere\tOhio\tOH\tLicking\t089\t\t\tabc\t-82.0\t\n");
  ASSERT_TRUE(b.ok) << b.error;
  ASSERT_EQ(b.places.places.size(), 1u);
  EXPECT_EQ(b.places.places[0].zips, (std::vector<int>{43001, 43002}));
  EXPECT_TRUE(log_has(b.log, "1 without coordinates"));
}

TEST(PlacesBuild, DistinctTownsNeverShareALabelTheCutWouldGiveThem) {
  // The name field holds 13 characters. "JACKSONVILLE BEACH" cut there is "JACKSONVILLE" and a
  // blank, the same bytes as the padded name of the other town, so a shorter spelling is needed.
  // The South Carolina town is free to share a name because lookups stay within one state.
  const Built b = build(row("32202", "Jacksonville", "FL", 30.33, -81.65) +
                        row("32250", "Jacksonville Beach", "FL", 30.28, -81.40) +
                        row("15666", "Mount Pleasant", "PA", 40.15, -79.54) +
                        row("17853", "Mount Pleasant Mills", "PA", 40.72, -77.03) +
                        row("29464", "Mount Pleasant", "SC", 32.80, -79.86));
  ASSERT_TRUE(b.ok) << b.error;
  ASSERT_EQ(b.places.places.size(), 5u);
  EXPECT_EQ(find_built(b.places, "JACKSONVILLE", "FL")->name, "JACKSONVILLE");
  EXPECT_EQ(find_built(b.places, "JACKSONVILLE BEACH", "FL")->name, "JACKSONVL BCH");
  EXPECT_EQ(find_built(b.places, "MOUNT PLEASANT", "PA")->name, "MT PLEASANT");
  EXPECT_EQ(find_built(b.places, "MOUNT PLEASANT MILLS", "PA")->name, "MT PLEASANT M");
  // The log names both towns with their label codes, so that a changed spelling can be traced to
  // the town that caused it.
  EXPECT_TRUE(log_has(b.log, "JACKSONVILLE BEACH FL (32250) as JACKSONVL BCH, apart from JACKSONVILLE FL (32202)"));

  const std::filesystem::path d = fresh_dir("apart");
  BuildLog log;
  const std::vector<NodePoint> nodes = {{30.3, -81.5, state_of("FL")}, {40.5, -78.0, state_of("PA")},
                                        {32.8, -79.9, state_of("SC")}};
  ASSERT_TRUE(succeeded(write_place_files(b.places, nodes, d.string(), &log)));
  const Written w = read_files(d);
  EXPECT_EQ(look_up(w, "JACKSONVILLE FL"), "32202 JACKSONVILLE  FL");
  EXPECT_EQ(look_up(w, "JACKSONVL BCH FL"), "32250 JACKSONVL BCH FL");
  EXPECT_EQ(zip_label(w, 32250), "32250 JACKSONVL BCH FL");
  // Typed in full, both cut to MOUNT PLEASAN: the town it cuts least wins.
  EXPECT_EQ(look_up(w, "MOUNT PLEASANT PA"), "15666 MOUNT PLEASAN PA");
  // The town has two records, the cut full name and the shorter form, and both carry the same zip.
  EXPECT_EQ(look_up(w, "MT PLEASANT PA"), "15666 MT PLEASANT   PA");
  EXPECT_EQ(look_up(w, "MT PLEASANT M PA"), "17853 MT PLEASANT M PA");
  EXPECT_EQ(look_up(w, "MOUNT PLEASANT SC"), "29464 MOUNT PLEASAN SC");
  // The zip index leads to the label the town was given, MT PLEASANT M, and not to the cut
  // spelling that belongs to the other town.
  EXPECT_EQ(zip_label(w, 17853), "17853 MT PLEASANT M PA");
}

TEST(PlacesBuild, ASpellingTwoTownsClaimAlikeGoesToNeither) {
  // Both full names have 20 characters and lose the same seven when cut to MOUNT PLEASAN, so
  // neither has the better claim. Both also shorten to MT PLEASANT M; one town keeps that, and the
  // other has to take a form that is still unused.
  const Built b = build(row("17853", "Mount Pleasant Mills", "PA", 40.72, -77.03) +
                        row("17854", "Mount Pleasant Manor", "PA", 41.50, -75.50));
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(find_built(b.places, "MOUNT PLEASANT MANOR", "PA")->name, "MT PLEASANT M");
  EXPECT_EQ(find_built(b.places, "MOUNT PLEASANT MILLS", "PA")->name, "MT PLEASA MLS");
  EXPECT_TRUE(log_has(b.log, "(1 spellings two towns share left out)"));
  const std::filesystem::path d = fresh_dir("claims");
  BuildLog log;
  ASSERT_TRUE(succeeded(write_place_files(b.places, {{41.0, -76.0, 36}}, d.string(), &log)));
  const Written w = read_files(d);
  // The shared spelling finds nothing rather than one of the two towns at random. The town remains
  // reachable by its own label.
  EXPECT_EQ(look_up(w, "MOUNT PLEASANT MILLS PA"), "");
  EXPECT_EQ(look_up(w, "MT PLEASA MLS PA"), "17853 MT PLEASA MLS PA");
}

TEST(PlacesBuild, FilesServeTheExactLookupUnderEitherSpelling) {
  const Built b = build(row("63101", "Saint Louis", "MO", 38.63, -90.19) +
                        row("63102", "Saint Louis", "MO", 38.64, -90.18) +
                        row("63104", "Saint Louis", "MO", 38.62, -90.20) +
                        row("27101", "Winston-Salem", "NC", 36.10, -80.24) +
                        row("83814", "Coeur d'Alene", "ID", 47.68, -116.78) +
                        row("33301", "Fort Lauderdale", "FL", 26.12, -80.14) +
                        row("67576", "St John", "KS", 38.00, -98.76) +
                        row("15219", "Pittsburgh", "PA", 40.44, -80.00));
  ASSERT_TRUE(b.ok) << b.error;
  const std::filesystem::path d = fresh_dir("lookup");
  std::vector<NodePoint> nodes;
  // A node 0.01 degree, about 0.7 mile, north of each place gives every record an access of its
  // own, so that the access records can be compared below.
  for (const BuiltPlace& p : b.places.places) nodes.push_back({p.lat + 0.01, p.lon, p.state});
  BuildLog log;
  ASSERT_TRUE(succeeded(write_place_files(b.places, nodes, d.string(), &log)));
  const Written w = read_files(d);
  // Hyphens and apostrophes are looked up as blanks. SAINT and ST, and FORT and FT, are found
  // whichever of them the table used. A name longer than the field is matched by its first 13
  // characters. The last entry has a real town name in the wrong state and must find nothing.
  const struct {
    const char* text;
    const char* label;
  } cases[] = {
      {"SAINT LOUIS MO", "63101 SAINT LOUIS   MO"}, {"ST LOUIS MO", "63101 ST LOUIS      MO"},
      {"WINSTON SALEM NC", "27101 WINSTON SALEM NC"}, {"COEUR D ALENE ID", "83814 COEUR D ALENE ID"},
      {"FT LAUDERDALE FL", "33301 FT LAUDERDALE FL"}, {"FORT LAUDERDALE FL", "33301 FORT LAUDERDA FL"},
      {"SAINT JOHN KS", "67576 SAINT JOHN    KS"}, {"ST JOHN KS", "67576 ST JOHN       KS"},
      {"PITTSBURGH PA", "15219 PITTSBURGH    PA"}, {"PITTSBURGH MO", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(look_up(w, c.text), c.label) << c.text;
  // Either spelling carries the place's own access record.
  const std::string a = look_up(w, "SAINT LOUIS MO"), s = look_up(w, "ST LOUIS MO");
  // find() gives a byte offset, and dividing it by the label length turns it into a record number,
  // which then selects the 12 bytes in the access file.
  const size_t ra = w.alp.find(a) / 22, rs = w.alp.find(s) / 22;
  EXPECT_EQ(w.czn.substr(12 * ra, 12), w.czn.substr(12 * rs, 12));
  // The zip index leads to the place's own label, not to the other spelling.
  EXPECT_EQ(zip_label(w, 63102), "63101 SAINT LOUIS   MO");
  // 63103 is not in the table, though codes on both sides of it are; an unused code must not
  // borrow a neighbour's place.
  EXPECT_EQ(zip_label(w, 63103), "");
  // One more record each for Saint Louis, Fort Lauderdale and St John; the other names have no
  // second spelling.
  EXPECT_TRUE(log_has(b.log, "alternate-spelling records: 3"));
}

TEST(PlacesBuild, PlaceFileIsOrderedByStateBucketAndName) {
  // Given out of order; AL < AZ < PA by state index; digits after Z.
  const Built b = build(row("15001", "Zelienople", "PA", 40.79, -80.14) +
                        row("15002", "29 Corners", "PA", 40.5, -80.0) +
                        row("15003", "Aliquippa", "PA", 40.62, -80.24) +
                        row("15004", "Ambridge", "PA", 40.59, -80.22) +
                        row("15005", "Amb", "PA", 40.7, -80.3) +
                        row("85001", "Phoenix", "AZ", 33.45, -112.07) +
                        row("35004", "Moody", "AL", 33.6, -86.5));
  ASSERT_TRUE(b.ok) << b.error;
  const std::filesystem::path d = fresh_dir("order");
  BuildLog log;
  ASSERT_TRUE(succeeded(write_place_files(b.places, {{40.0, -80.0, 36}}, d.string(), &log)));
  const Written w = read_files(d);
  // Names compare blank-padded: AMB before AMBRIDGE; digits after Z.
  const std::vector<std::string> want = {"35004 MOODY         AL", "85001 PHOENIX       AZ",
                                         "15003 ALIQUIPPA     PA", "15005 AMB           PA",
                                         "15004 AMBRIDGE      PA", "15001 ZELIENOPLE    PA",
                                         "15002 29 CORNERS    PA"};
  std::vector<std::string> got;
  // Labels have no separators, so the record number alone gives the position.
  for (size_t r = 0; r < w.alp.size() / 22; ++r) got.push_back(w.alp.substr(22 * r, 22));
  EXPECT_EQ(got, want);
  // Bucket index: 27 entries per state and a closing one, each bucket's range.
  ASSERT_EQ(w.cpt.size(), 2u * (27 * 49 + 1));
  // The first bucket of each state tested: AL is state 0, AZ 2 and PA 36.
  const size_t al = 0, az = 27 * 2, pa = 27 * 36;
  EXPECT_EQ(word_at(w.cpt, al + 12), 0u);       // AL M
  EXPECT_EQ(word_at(w.cpt, al + 13), 1u);
  EXPECT_EQ(word_at(w.cpt, az + 15), 1u);       // AZ P
  EXPECT_EQ(word_at(w.cpt, az + 16), 2u);
  EXPECT_EQ(word_at(w.cpt, pa + 0), 2u);        // PA A: three records
  // The three names under A are records 2, 3 and 4, so the next bucket starts at 5. The buckets up
  // to Z are empty and repeat that 5.
  EXPECT_EQ(word_at(w.cpt, pa + 1), 5u);
  EXPECT_EQ(word_at(w.cpt, pa + 25), 5u);       // PA Z
  EXPECT_EQ(word_at(w.cpt, pa + 26), 6u);       // PA other
  // One past the last PA bucket is the first bucket of the next state. It has no records and
  // starts where PA ended.
  EXPECT_EQ(word_at(w.cpt, pa + 27), 7u);
  EXPECT_EQ(word_at(w.cpt, 27 * 49), 7u);       // closing entry
  // The starts may repeat but must not fall, or a bucket would end before it begins.
  for (size_t e = 0; e < 27 * 49; ++e) EXPECT_LE(word_at(w.cpt, e), word_at(w.cpt, e + 1)) << e;
}

TEST(PlacesBuild, StateFilesAndZipIndexLayout) {
  // The two codes test the leading zeros of the label and the last entry of the zip index. The
  // single node is at the New York end, and the Wyoming place must still get its full record.
  const Built b = build(row("00501", "Holtsville", "NY", 40.8, -73.0) + row("99999", "Edge", "WY", 44.0, -107.0));
  ASSERT_TRUE(b.ok) << b.error;
  const std::filesystem::path d = fresh_dir("layout");
  BuildLog log;
  ASSERT_TRUE(succeeded(write_place_files(b.places, {{41.0, -73.0, 32}}, d.string(), &log)));
  const Written w = read_files(d);
  // 49 entries of three bytes, without line ends.
  ASSERT_EQ(w.sta.size(), 147u);
  EXPECT_EQ(w.sta.substr(0, 9), "AL AR AZ ");
  EXPECT_EQ(w.sta.substr(144), "WY ");
  ASSERT_EQ(w.stn.size(), 49u * 24);
  // Each line is 24 bytes: two letters, two blanks, the name padded to 19 characters and a line
  // end. A state's line can thus be found by multiplying its index.
  EXPECT_EQ(w.stn.substr(36 * 24, 24), "PA  Pennsylvania       \n");
  EXPECT_EQ(w.stn.substr(6 * 24, 24), "DC  Dist. of Columbia  \n");
  // Two bytes for each number from 0 to 99999, whether or not the code is in use.
  ASSERT_EQ(w.zip.size(), 200000u);
  EXPECT_EQ(zip_label(w, 501), "00501 HOLTSVILLE    NY");
  EXPECT_EQ(zip_label(w, 99999), "99999 EDGE          WY");
  EXPECT_EQ(word_at(w.zip, 0), 0u);
  // Two places without alternate spellings: two labels of 22 bytes and, below, two access records
  // of 12.
  EXPECT_EQ(w.alp.size(), 44u);
  EXPECT_EQ(w.czn.size(), 24u);
}

TEST(PlacesBuild, AccessTakesTheNearestNodesWithinReach) {
  // One place at (40, -80); a degree of latitude is 69.09 miles.
  const Built b = build(row("15001", "Center", "PA", 40.0, -80.0));
  ASSERT_TRUE(b.ok) << b.error;
  // The nodes are not in order of distance, so the result shows sorting and not mere copying. With
  // room for three pairs, nodes 3 and 4 drop out.
  const std::vector<NodePoint> nodes = {
      {40.10, -80.0, 36},   // 0: 6.9 miles
      {40.02, -80.0, 36},   // 1: 1.38 miles
      {39.95, -80.0, 36},   // 2: 3.45 miles
      {40.50, -80.0, 36},   // 3: 34.5 miles
      {40.30, -80.0, 36},   // 4: 20.7 miles
  };
  const std::filesystem::path d = fresh_dir("access");
  BuildLog log;
  ASSERT_TRUE(succeeded(write_place_files(b.places, nodes, d.string(), &log)));
  const std::string czn = read_all(d / "geocode.czn");
  ASSERT_EQ(czn.size(), 12u);
  // (node + 1, tenths) pairs, nearest first, 1.2 x the straight line.
  auto expect_pair = [&](size_t k, unsigned node, double miles) {
    // For the nearest node, number 1, the stored pair is 2 and 17: 0.02 degree is 1.38 miles,
    // times 1.2 is 1.66, and in tenths that rounds to 17.
    EXPECT_EQ(word_at(czn, 2 * k), node + 1) << k;
    EXPECT_EQ(word_at(czn, 2 * k + 1), static_cast<unsigned>(std::lround(miles * 1.2 * 10))) << k;
  };
  expect_pair(0, 1, 0.02 * 69.0934);
  expect_pair(1, 2, 0.05 * 69.0934);
  expect_pair(2, 0, 0.10 * 69.0934);

  // Far nodes are offered only near the nearest one's distance: one node at
  // 20.7 miles and one at 69 give one pair (limit 2 x 20.7 + 5).
  const std::vector<NodePoint> far = {{41.0, -80.0, 36}, {40.3, -80.0, 36}};
  // The second write goes to the same directory and must replace the first file, which held three
  // pairs.
  ASSERT_TRUE(succeeded(write_place_files(b.places, far, d.string(), &log)));
  const std::string czn2 = read_all(d / "geocode.czn");
  EXPECT_EQ(word_at(czn2, 0), 2u);
  // Unused pairs are zero. As node numbers are stored plus one, 0 cannot be mistaken for node 0.
  EXPECT_EQ(word_at(czn2, 2), 0u);
  EXPECT_EQ(word_at(czn2, 3), 0u);
  EXPECT_EQ(word_at(czn2, 4), 0u);
}

TEST(PlacesBuild, AccessReachesARoadTheNearestNodesDoNotTouch) {
  // Downtown at (40, -80): three nodes of one street (US 19), then the
  // freeway (I-79) a little farther; a node of a new road beyond the reach
  // of the nearest one is not offered.
  const Built b = build(row("15001", "Center", "PA", 40.0, -80.0));
  ASSERT_TRUE(b.ok) << b.error;
  // The road numbers a node carries are what make it old or new: a node counts as reaching a new
  // road when it lists one that the nearer chosen nodes do not.
  const std::vector<uint16_t> street{2019}, freeway{1079}, both{1079, 2019};
  struct Case {
    const char* what;
    std::vector<NodePoint> nodes;
    unsigned first, second, third;   // node numbers, nearest first
  };
  // The nearest street node is 0.35 mile out, so the reach is 2 x 0.35 + 5, about 5.7 miles. The
  // freeway node at 0.020 degree, 1.4 miles, is within it and replaces the third street node. At
  // 0.200 degree, 13.8 miles, it is outside, and the three nearest stand. In the second case node
  // 2 already brings the freeway and is nearer than node 3.
  const Case cases[] = {
      {"a new road before nearer nodes of one street",
       {{40.005, -80.0, 36, street}, {40.010, -80.0, 36, street}, {40.015, -80.0, 36, street},
        {40.020, -80.0, 36, freeway}},
       0, 1, 3},
      {"a junction with the street is a new road too",
       {{40.005, -80.0, 36, street}, {40.010, -80.0, 36, street}, {40.015, -80.0, 36, both},
        {40.020, -80.0, 36, freeway}},
       0, 1, 2},
      {"nothing new within reach: the nearest",
       {{40.005, -80.0, 36, street}, {40.010, -80.0, 36, street}, {40.015, -80.0, 36, street},
        {40.200, -80.0, 36, freeway}},
       0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path d = fresh_dir("access_roads");
    BuildLog log;
    ASSERT_TRUE(succeeded(write_place_files(b.places, c.nodes, d.string(), &log)));
    const std::string czn = read_all(d / "geocode.czn");
    ASSERT_EQ(czn.size(), 12u);
    // The even words are the node numbers; the distances between them are covered by the test
    // before this one.
    EXPECT_EQ(word_at(czn, 0), c.first + 1);
    EXPECT_EQ(word_at(czn, 2), c.second + 1);
    EXPECT_EQ(word_at(czn, 4), c.third + 1);
  }
}

// Galveston's East End lies nearest the ferry landing across the channel,
// which the roads join to the island only the long way round; the town's
// codes lie on the island, by its own roads: those are its access.
TEST(PlacesBuild, AccessTakesTheGroupOfNodesThatServesThePlacesCodes) {
  const TownTable table = towns(town("Galveston", "TX", 29.3400, -94.7750));
  const Built b = build(row("77550", "Galveston", "TX", 29.2983, -94.7930) +
                            row("77551", "Galveston", "TX", 29.2766, -94.8303) +
                            row("77554", "Galveston", "TX", 29.2600, -94.8800) +
                            row("77555", "Galveston", "TX", 29.3305, -94.8002),
                        &table);
  ASSERT_TRUE(b.ok) << b.error;
  const int tx = state_of("TX");
  const std::vector<NodePoint> nodes = {
      {29.3625, -94.7791, tx, {5087}, {{3, 300}}},             // 0: the ferry landing, 1.6 miles
      {29.2886, -94.8380, tx, {1045}, {{2, 60}, {4, 150}}},    // 1: I-45 on the island, 5.2 miles
      {29.2500, -94.9000, tx, {1045}, {{1, 60}}},              // 2: further down the island
      {29.5500, -94.4000, tx, {5087}, {{0, 300}, {4, 600}}},   // 3: the mainland beyond the ferry
      {29.4000, -95.0500, tx, {1045}, {{1, 150}, {3, 600}}},   // 4: I-45 on the mainland
  };
  const std::filesystem::path d = fresh_dir("access_group");
  BuildLog log;
  ASSERT_TRUE(succeeded(write_place_files(b.places, nodes, d.string(), &log)));
  const std::string czn = read_all(d / "geocode.czn");
  ASSERT_EQ(czn.size(), 12u);
  EXPECT_EQ(word_at(czn, 0), 2u);   // node 1
  EXPECT_EQ(word_at(czn, 2), 3u);   // node 2
  EXPECT_EQ(word_at(czn, 4), 0u);   // and not the landing
  // With the codes at the landing's side the landing serves the place.
  const Built east = build(row("77550", "Galveston", "TX", 29.3500, -94.7700) +
                               row("77555", "Galveston", "TX", 29.3305, -94.8002),
                           &table);
  ASSERT_TRUE(succeeded(write_place_files(east.places, nodes, d.string(), &log)));
  EXPECT_EQ(word_at(read_all(d / "geocode.czn"), 0), 1u);
  std::filesystem::remove_all(d);
}

TEST(PlacesBuild, RefusesOutputBeyondTheFormats) {
  // 1490 towns under one letter of one state.
  std::string table;
  char zip[8], name[32];
  // One more than the 1489 records a bucket may hold. The names all differ, so each line makes a
  // town of its own, and all fall under B in New York.
  for (int i = 0; i < 1490; ++i) {
    std::snprintf(zip, sizeof zip, "%05d", 10000 + i);
    std::snprintf(name, sizeof name, "B%04d", i);
    table += row(zip, name, "NY", 42.0 + (i % 40) * 0.5, -76.0 + (i / 40) * 0.5);
  }
  const Built b = build(table);
  // The build itself accepts this many towns; the limit belongs to the file format, so the refusal
  // has to come from the writer.
  ASSERT_TRUE(b.ok) << b.error;
  const std::filesystem::path d = fresh_dir("refuse");
  BuildLog log;
  struct Refusal {
    const char* what;
    // A reference, so the build it names must outlive the list of refusals; b and small are both
    // declared before it.
    const PlaceBuild& places;
    std::vector<NodePoint> nodes;
    std::string dir;
    const char* says;
  };
  const Built small = build(row("10001", "New York", "NY", 40.75, -74.0));
  // The two cases with bad nodes reuse the overfull build and expect the complaint about the
  // nodes, so nodes are checked before buckets. "node 1" is the second node, counted from 0. The
  // missing directory is tried with a small build, which has nothing else to refuse.
  const Refusal refusals[] = {
      {"a full bucket", b.places, {{42.0, -76.0, 32}}, d.string(), "1490 places in state NY under letter B"},
      {"no nodes", b.places, {}, d.string(), "no network nodes"},
      {"a node without coordinates", b.places, {{42.0, -76.0, 32}, {std::nan(""), -76.0, 32}}, d.string(), "node 1"},
      {"no directory", small.places, {{42.0, -76.0, 32}}, (d / "missing").string(), "cannot write"},
  };
  for (const Refusal& r : refusals) {
    BuildResult<PlaceFileBytes> refused = write_place_files(r.places, r.nodes, r.dir, &log);
    EXPECT_FALSE(refused) << r.what;
    EXPECT_NE(refused.error().find(r.says), std::string::npos) << r.what << ": " << refused.error();
  }
  // A table whose lines are all left out fails just as an empty one does: a build needs at least
  // one place.
  EXPECT_FALSE(build(row("00601", "Adjuntas", "PR", 18.2, -66.7)).ok);
  EXPECT_FALSE(build("").ok);
}

TEST(PlacesBuild, OutputDoesNotDependOnTheTableOrder) {
  // The rows include the cases where order could matter: an alternate spelling, two pairs of names
  // that collide when cut, and one name with two separate towns.
  std::vector<std::string> rows = {
      row("63101", "Saint Louis", "MO", 38.63, -90.19), row("63102", "Saint Louis", "MO", 38.64, -90.18),
      row("63199", "Saint Louis", "MO", 38.60, -90.25), row("32202", "Jacksonville", "FL", 30.33, -81.65),
      row("32250", "Jacksonville Beach", "FL", 30.28, -81.40), row("33301", "Fort Lauderdale", "FL", 26.12, -80.14),
      row("15666", "Mount Pleasant", "PA", 40.15, -79.54), row("17853", "Mount Pleasant Mills", "PA", 40.72, -77.03),
      row("85001", "Phoenix", "AZ", 33.45, -112.07), row("85099", "Phoenix", "AZ", 35.00, -112.00)};
  // The last member of each node is its state's index, for example 36 for PA and 2 for AZ.
  const std::vector<NodePoint> nodes = {{38.6, -90.2, 22}, {30.3, -81.5, 8}, {40.5, -78.0, 36}, {34.0, -112.0, 2}};
  std::vector<Written> outputs;
  // A fixed seed repeats the same orders on each run, so a failure can be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 3; ++round) {
    std::string table;
    for (const std::string& r : rows) table += r;
    const Built b = build(table);
    ASSERT_TRUE(b.ok) << b.error;
    const std::filesystem::path d = fresh_dir("order_" + std::to_string(round));
    BuildLog log;
    ASSERT_TRUE(succeeded(write_place_files(b.places, nodes, d.string(), &log)));
    outputs.push_back(read_files(d));
    // Shuffled after the write, so round 0 uses the order above and becomes the reference for the
    // other two.
    std::shuffle(rows.begin(), rows.end(), rng);
  }
  for (size_t i = 1; i < outputs.size(); ++i) {
    EXPECT_EQ(outputs[i].alp, outputs[0].alp);
    EXPECT_EQ(outputs[i].czn, outputs[0].czn);
    EXPECT_EQ(outputs[i].zip, outputs[0].zip);
    EXPECT_EQ(outputs[i].cpt, outputs[0].cpt);
  }
}

TEST(JunctionNameNear, NearestPlaceOfTheStateWithinReach) {
  const Built b = build(row("15219", "Pittsburgh", "PA", 40.44, -80.00) +
                        row("15108", "Coraopolis", "PA", 40.50, -80.17) +
                        row("26003", "Wheeling", "WV", 40.07, -80.70) +
                        row("16501", "Erie", "PA", 42.12, -80.08));
  ASSERT_TRUE(b.ok) << b.error;
  const int pa = state_of("PA"), wv = state_of("WV");
  EXPECT_EQ(junction_name_near(b.places, 40.45, -80.02, pa, 5), "PITTSBURGH   ");
  EXPECT_EQ(junction_name_near(b.places, 40.49, -80.15, pa, 5), "CORAOPOLIS   ");
  // Wheeling is nearer but in another state.
  EXPECT_EQ(junction_name_near(b.places, 40.08, -80.68, pa, 50), "CORAOPOLIS   ");
  EXPECT_EQ(junction_name_near(b.places, 40.08, -80.68, wv, 30), "WHEELING     ");
  EXPECT_EQ(junction_name_near(b.places, 41.3, -80.0, pa, 20), "");
  // Far outside the grid of places.
  EXPECT_EQ(junction_name_near(b.places, 10.0, -150.0, pa, 50), "");
  EXPECT_EQ(junction_name_near(b.places, 42.5, -80.08, pa, 40), "ERIE         ");
  EXPECT_EQ(junction_name_near(PlaceBuild{}, 40.0, -80.0, pa, 40), "");
  EXPECT_EQ(junction_name_near(b.places, std::nan(""), -80.0, pa, 40), "");
}

#ifdef WAYLINE_TEST_DRIVE
// The installed tree the build wrote from the real postal table.
TEST(InstalledPlaceFiles, NamesUsersTypeAreFound) {
  const std::filesystem::path d = std::filesystem::path(WAYLINE_TEST_DRIVE) / "wayline";
  if (!std::filesystem::exists(d / "geocode.alp")) GTEST_SKIP() << "no installed place files";
  const Written w = read_files(d);
  for (const char* text : {"PITTSBURGH PA", "SAINT LOUIS MO", "ST LOUIS MO", "WINSTON SALEM NC",
                           "COEUR D ALENE ID", "FT LAUDERDALE FL", "FORT LAUDERDALE FL"}) {
    EXPECT_NE(look_up(w, text), "") << text;
  }
  EXPECT_NE(look_up(w, "JACKSONVILLE FL"), look_up(w, "JACKSONVL BCH FL"));
  const size_t records = w.alp.size() / 22;
  ASSERT_EQ(w.czn.size(), 12 * records);
  // Every record has an access node but those of the islands no road
  // reaches, which the lookup refuses: 54 places (with the ferry islands the
  // outline joins to the mainland), 63 records with their other spellings.
  // The count is the data set's: derive it again when the sources change.
  std::vector<std::string> unreached;
  for (size_t r = 0; r < records; ++r) {
    if (word_at(w.czn, 6 * r) == 0) unreached.push_back(w.alp.substr(22 * r, 22));
  }
  EXPECT_EQ(unreached.size(), 63u);
  for (const char* island : {"02554 NANTUCKET     MA", "43456 PUT IN BAY    OH",
                             "98250 FRIDAY HARBOR WA", "04851 MATINICUS     ME"}) {
    EXPECT_NE(std::find(unreached.begin(), unreached.end(), island), unreached.end()) << island;
  }
  // Every bucket holds its state's records of its letter, at most 1489.
  ASSERT_EQ(w.cpt.size(), 2u * (27 * 49 + 1));
  EXPECT_EQ(word_at(w.cpt, 27 * 49), records);
  for (size_t b = 0; b < 27 * 49; ++b) {
    const unsigned first = word_at(w.cpt, b), end = word_at(w.cpt, b + 1);
    ASSERT_LE(first, end);
    ASSERT_LE(end - first, 1489u);
    for (unsigned r = first; r < end; ++r) {
      const char c = w.alp[22 * r + 6];
      ASSERT_EQ(w.alp.compare(22 * r + 20, 2, w.sta, 3 * (b / 27), 2), 0) << r;
      ASSERT_EQ(b % 27, c >= 'A' && c <= 'Z' ? static_cast<size_t>(c - 'A') : 26u) << r;
    }
  }
  // A zip leads to its place's own record: the one its label's zip leads to.
  size_t zips = 0;
  for (int z = 0; z < 100000; ++z) {
    const unsigned p = word_at(w.zip, static_cast<size_t>(z));
    if (p == 0) continue;
    ++zips;
    ASSERT_LE(p, records);
    ASSERT_EQ(word_at(w.zip, static_cast<size_t>(std::stoi(w.alp.substr(22 * (p - 1), 5)))), p) << z;
  }
  EXPECT_GT(zips, 40000u);
}
#endif

}  // namespace
