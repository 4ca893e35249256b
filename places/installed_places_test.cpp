// The lookups on the installed data set of this build's drive: places a
// new user types find the town meant, typed or in a batch job.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/program_state.h"
#include "batch/batch_run.h"
#include "places/places.h"
#include "platform/dos_files.h"
#include "platform/test_doubles.h"
#include "platform/test_files.h"
#include "routing/route_search.h"
#include "storage/loader.h"
#include "tests/fixture_tree.h"

namespace {

uint16_t find_entry(const std::string& entry) {
  char text[80];
  std::snprintf(text, sizeof text, "%s", entry.c_str());
  program.message_code = 0;
  return find_place(text);
}

double straight_miles(double lat1, double lon1, double lat2, double lon2) {
  const double r = 3.14159265358979323846 / 180.0;
  const double h = std::pow(std::sin((lat2 - lat1) * r / 2), 2) +
                   std::cos(lat1 * r) * std::cos(lat2 * r) * std::pow(std::sin((lon2 - lon1) * r / 2), 2);
  return 2 * 3958.8 * std::asin(std::sqrt(h));
}

std::string label_of(uint16_t place) {
  char label[kPlaceLabelSize + 1];
  read_place_record(place, label);
  return label;
}

// Typed in full, each finds its own town, never a town its first 13
// characters share a label with, and never through a list.
const struct {
  const char* entry;
  const char* name_and_state;   // columns 6-21 of the label found
} kTownsTypedInFull[] = {
    {"JACKSONVILLE BEACH FL", "JACKSONVL BCH FL"},
    {"MOUNT PLEASANT MILLS PA", "MT PLEASANT M PA"},
    {"RANCHO SANTA MARGARITA CA", "RAN SANT MARG CA"},
    {"WILKES-BARRE PA", "WILKES BARRE  PA"},
    {"COEUR D'ALENE ID", "COEUR D ALENE ID"},
    {"WINSTON-SALEM NC", "WINSTON SALEM NC"},
};

// Runs "wayline P name" as the batch job does, on name.in (and name.fmt
// when fmt is not empty) in a fresh directory; the output files' text by
// extension (".out", ".mil" ...).
struct PracticalJob {
  std::string work = test_files::make_temp_dir();
  ~PracticalJob() { std::filesystem::remove_all(work); }
  std::string run(const std::string& name, const std::string& in, const std::string& fmt = "") {
    test_files::ScopedCwd cwd(work);
    if (!fmt.empty()) write_whole_file(work + "/" + name + ".fmt", fmt);
    write_whole_file(work + "/" + name + ".in", in);
    std::string route = "P", job = name;
    char* words[] = {route.data(), job.data()};
    program.batch_mode = 1;
    run_batch_job(2, words);
    return work + "/" + name;
  }
};

class InstalledPlaces : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!use_installed_tree(tree, "service")) GTEST_SKIP() << "no data set in " WAYLINE_TEST_DRIVE;
  }
  void TearDown() override { program.batch_mode = 0; }
  FixtureTree tree;
};

TEST_F(InstalledPlaces, TownsTypedInFullAreFound) {
  for (int batch = 0; batch <= 1; ++batch) {
    program.batch_mode = static_cast<int16_t>(batch);
    for (const auto& town : kTownsTypedInFull) {
      const uint16_t place = find_entry(town.entry);
      ASSERT_NE(place, 0) << town.entry << " message " << program.message_code;
      EXPECT_EQ(label_of(place).substr(6), town.name_and_state) << town.entry;
      EXPECT_EQ(platform::pending_keys(), "");
    }
  }
}

TEST_F(InstalledPlaces, AFixedColumnJobFindsTheSameTowns) {
  std::string input;
  for (const auto& town : kTownsTypedInFull) {
    std::string origin = town.entry;
    origin.resize(30, ' ');
    input += origin + "PITTSBURGH PA\r\n";
  }
  PracticalJob job;
  const std::string legs = read_whole_file(job.run("towns", input, "1\r\n30\r\n31\r\n20\r\n") +
                                           ".mil");
  size_t at = 0;
  for (const auto& town : kTownsTypedInFull) {
    // " <origin label>  <destination label> <miles>"
    ASSERT_LT(at + 58, legs.size() + 1) << legs;
    EXPECT_EQ(legs.substr(at + 7, 16), town.name_and_state) << town.entry;
    EXPECT_EQ(legs.substr(at + 31, 16), "PITTSBURGH    PA");
    at = legs.find('\n', at) + 1;
  }
  EXPECT_EQ(legs.find("BAD RECORD"), std::string::npos) << legs;
}

// Islands no road reaches are refused by the lookup, typed or in a batch
// job, which writes their records as bad ones; the other records route.
TEST_F(InstalledPlaces, IslandsNoRoadReachesAreRefused) {
  for (int batch = 0; batch <= 1; ++batch) {
    program.batch_mode = static_cast<int16_t>(batch);
    for (const char* entry :
         {"02554", "NANTUCKET MA", "43456", "PUT IN BAY OH", "FRIDAY HARBOR WA", "04851"}) {
      EXPECT_EQ(find_entry(entry), 0) << entry;
      EXPECT_EQ(program.message_code, kNoRoadReaches) << entry;
    }
  }
  PracticalJob job;
  const std::string files = job.run("islands", "15201 02554\r\n15201 19103\r\n43456 44101\r\n");
  std::istringstream out(read_whole_file(files + ".out"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("<BAD RECORD>"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].find("<BAD RECORD>"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("<BAD RECORD>"), std::string::npos) << lines[2];
  const std::string legs = read_whole_file(files + ".mil");
  EXPECT_NE(legs.find("* <BAD RECORD> 15201 02554"), std::string::npos) << legs;
  EXPECT_NE(legs.find("* <BAD RECORD> 43456 44101"), std::string::npos) << legs;
}

// 85736 lies 32 miles (straight line) from downtown Tucson: it routes from
// its own point, by road about that far, not the 0 of a zip routed from the
// town's point. The town's name still finds downtown.
TEST_F(InstalledPlaces, AFarZipOfATownRoutesFromItsOwnPoint) {
  const uint16_t far = find_entry("85736");
  const uint16_t town = find_entry("TUCSON AZ");
  ASSERT_NE(far, 0);
  ASSERT_NE(town, 0);
  EXPECT_EQ(label_of(far), "85736 TUCSON        AZ");
  EXPECT_EQ(label_of(town), "85701 TUCSON        AZ");
  // The postal table's points of 85736 and 85701.
  const double straight = straight_miles(31.9011, -111.3702, 32.2139, -110.9694);
  EXPECT_NEAR(straight, 31.9, 0.1);
  for (const char* network : {"service", "shortest"}) {
    SCOPED_TRACE(network);
    ASSERT_TRUE(use_installed_tree(tree, network));
    program.edition = 1;
    const double miles = route_leg(far, town, 0) / 10.0;
    EXPECT_GE(miles, straight);
    EXPECT_LE(miles, 1.6 * straight);
  }
}

// Every place of a zip prefix list is a line of its own: choosing each line
// in turn gives a new place each time, until the bar stays on the last.
TEST_F(InstalledPlaces, ZipPrefixListsHaveNoRepeatedLines) {
  for (const char* prefix : {"1522", "160", "1020"}) {
    std::vector<uint16_t> chosen;
    for (int down = 0; down < 1000; ++down) {
      platform::script_keys(std::string(static_cast<size_t>(down), '2') + "\r");
      const uint16_t place = find_entry(prefix);
      ASSERT_NE(place, 0) << prefix;
      if (!chosen.empty() && chosen.back() == place) break;
      chosen.push_back(place);
    }
    const std::set<uint16_t> distinct(chosen.begin(), chosen.end());
    EXPECT_EQ(distinct.size(), chosen.size()) << prefix;
    uint16_t numbers[1000];
    const int16_t count = zip_prefix_candidates(prefix, numbers);
    EXPECT_EQ(std::set<uint16_t>(numbers, numbers + count), distinct) << prefix;
  }
}

// Labels are ordinary codes of the downtown, not the naval hospital (92134),
// a Midtown building (10175) or the university (85721) that lie nearest it;
// the same rule computed apart from the builder, over the postal table,
// gives these.
TEST_F(InstalledPlaces, LabelsAreOrdinaryCodesAndJunctionsAreNamedAfterTowns) {
  const struct {
    const char* entry;
    const char* label;
  } towns[] = {
      {"SAN DIEGO CA", "92101 SAN DIEGO     CA"}, {"NEW YORK NY", "10001 NEW YORK      NY"},
      {"TUCSON AZ", "85701 TUCSON        AZ"},    {"PITTSBURGH PA", "15201 PITTSBURGH    PA"},
      {"BUTLER PA", "16002 BUTLER        PA"},   // not the box section 16003; 16001 is 3.3 miles out
  };
  for (const auto& t : towns) EXPECT_EQ(label_of(find_entry(t.entry)), t.label) << t.entry;
  // Places inside a bigger town name no junction.
  const int32_t bytes = platform::dos_file_length(places.junction_file);
  ASSERT_GT(bytes, 0);
  std::string names(static_cast<size_t>(bytes), ' ');
  ASSERT_EQ(read_at(places.junction_file, 0, names.data(), static_cast<uint32_t>(bytes)), bytes);
  for (const char* inside : {"DODGERTOWN", "NAVAL ANACOST", "JBSA FT SAM H", "NAS JRB"}) {
    std::string key = inside;
    key.resize(13, ' ');
    bool found = false;
    for (size_t at = 0; at + kJunctionRecordSize <= names.size(); at += kJunctionRecordSize)
      found = found || names.compare(at, 13, key) == 0;
    EXPECT_FALSE(found) << inside;
  }
}

// Every named route of the report reads as the route name table has it, or
// is a designation (I-35E, US-19W, NY-9A, or a state route whose number
// leaves no room for the dash: KY1010, NH101A), a banner route (US1Alt,
// I80Bus, US101B: the number and the banner, no dash), or a state's loop,
// spur, link or secondary route (Lp1604, Spr74, L80F, SR201): never a route
// field's raw cut.
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_letter(char c) { return is_upper(c) || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// I-35E, US-19W, NY-9A (a prefix, a dash, digits, up to three letters);
// NH101A (two letters, three digits, a letter); KY1010 (two letters, four digits).
bool is_designation(const std::string& name) {
  const size_t n = name.size();
  auto all = [&name](size_t from, size_t to, bool (*test)(char)) {
    for (size_t i = from; i < to; ++i)
      if (!test(name[i])) return false;
    return true;
  };
  if (n == 6 && all(0, 2, is_upper) && all(2, 5, is_digit) && is_upper(name[5])) return true;
  if (n == 6 && all(0, 2, is_upper) && all(2, 6, is_digit)) return true;
  const size_t dash = name.find('-');
  if (dash == std::string::npos) return false;
  const std::string prefix = name.substr(0, dash);
  if (!(prefix == "I" || prefix == "US" || (prefix.size() == 2 && all(0, 2, is_upper)))) return false;
  size_t end = dash + 1;
  while (end < n && is_digit(name[end])) ++end;
  return end > dash + 1 && n - end <= 3 && all(end, n, is_letter);
}

// The banner forms a name may end in, one after another: Alt Al A, Bus Bs B ...
bool is_banner_text(const std::string& text) {
  static const char* const kForms[] = {"Alt", "Al",  "A",   "Bus", "Bs",  "B",   "Byp", "By",
                                       "Y",   "Trk", "Tk",  "T",   "Spr", "Sp",  "P",   "Con",
                                       "Cn",  "C",   "Fut", "Ft",  "F",   "Sce", "Sc",  "K"};
  if (text.empty()) return false;
  for (const char* form : kForms) {
    const std::string f = form;
    if (text.compare(0, f.size(), f) != 0) continue;
    if (text.size() == f.size() || is_banner_text(text.substr(f.size()))) return true;
  }
  return false;
}

// US1Alt, I80Bus, US11Bs, US101B, CA1Bus, US1AB, US11EB; Lp1604, Spr74,
// Sp1234, L80F, S12A, SR201.
bool is_banner_or_secondary_route(const std::string& name) {
  if (name.empty()) return false;
  auto digits_from = [&name](size_t at) {
    size_t end = at;
    while (end < name.size() && is_digit(name[end])) ++end;
    return end - at;
  };
  size_t prefix = 0;
  if (name.rfind("US", 0) == 0) {
    prefix = 2;
  } else if (name.rfind("I", 0) == 0) {
    prefix = 1;
  } else if (name.size() >= 2 && is_upper(name[0]) && is_upper(name[1])) {
    prefix = 2;
  }
  const size_t digits = prefix > 0 ? digits_from(prefix) : 0;
  if (digits >= 1 && digits <= 3) {
    const std::string rest = name.substr(prefix + digits);
    if (is_banner_text(rest) ||
        (!rest.empty() && is_upper(rest[0]) && is_banner_text(rest.substr(1))))
      return true;
  }
  for (const char* kind : {"Lp", "L", "Spr", "Sp", "P"}) {
    const size_t k = std::strlen(kind);
    if (name.compare(0, k, kind) == 0 && digits_from(k) >= 1 && digits_from(k) <= 4 &&
        k + digits_from(k) == name.size()) {
      return true;
    }
  }
  if ((name[0] == 'L' || name[0] == 'S') && digits_from(1) >= 1 && digits_from(1) <= 3 &&
      1 + digits_from(1) + 1 == name.size() && is_upper(name.back())) {
    return true;
  }
  return name.rfind("SR", 0) == 0 && digits_from(2) == 3 && name.size() == 5;
}

TEST_F(InstalledPlaces, RouteNamesComeFromTheReadableTable) {
  std::set<std::string> table;
  std::istringstream lines(read_whole_file(std::string(WAYLINE_SOURCE_DIR) + "/data/route_names.txt"));
  for (std::string line; std::getline(lines, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string field, name;
    if (words >> field >> name) table.insert(name);
  }
  ASSERT_GT(table.size(), 90u);
  for (const char* good : {"I-35E", "US-19W", "NY-9A", "KY1010", "NH101A"})
    ASSERT_TRUE(is_designation(good)) << good;
  for (const char* good : {"US1Alt", "I80Bus", "US101B", "I5Trk", "Lp1604", "L80F", "SR201"})
    ASSERT_TRUE(is_banner_or_secondary_route(good)) << good;
  for (const char* raw :
       {"RalCha", "BerFwy", "PIPkwy", "I-", "US19W", "NY-9ABCD", "HooRiv", "NA-SA1", "MainPa"})
    ASSERT_FALSE(is_designation(raw) || is_banner_or_secondary_route(raw)) << raw;
  ASSERT_GT(places.route_names_size, 0u);
  for (uint32_t at = 0; at + kRouteNameSize <= places.route_names_size; at += kRouteNameSize) {
    std::string name(reinterpret_cast<const char*>(places.route_names) + at, kRouteNameSize);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    EXPECT_TRUE(table.count(name) == 1 || is_designation(name) ||
                is_banner_or_secondary_route(name))
        << name;
  }
}

}  // namespace
