// Route reports of practical trips on the installed data set of this build's
// drive: every record names something a user can read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "places/places.h"
#include "platform/dos_files.h"
#include "reports/report_files.h"
#include "routing/legs.h"
#include "routing/route_search.h"
#include "tests/fixture_tree.h"

namespace {

// Looks an entry up through a local copy cut to 39 characters, with message_code cleared
// beforehand; the caller takes a result of 0 as a failed lookup.
uint16_t place_named(const char* entry) {
  char text[40];
  std::snprintf(text, sizeof text, "%s", entry);
  program.message_code = 0;
  return find_place(text);
}

// The order matters: trips run from each city to those one and five places further on, so moving
// an entry changes four trips.
const char* const kCities[] = {
    "DALLAS TX",        "HOUSTON TX",       "SAN ANTONIO TX",  "EL PASO TX",
    "LOS ANGELES CA",   "SAN DIEGO CA",     "SAN FRANCISCO CA", "SACRAMENTO CA",
    "PHOENIX AZ",       "TUCSON AZ",        "LAS VEGAS NV",    "SALT LAKE CITY UT",
    "DENVER CO",        "ALBUQUERQUE NM",   "OKLAHOMA CITY OK", "KANSAS CITY MO",
    "SAINT LOUIS MO",   "CHICAGO IL",       "INDIANAPOLIS IN", "DETROIT MI",
    "CLEVELAND OH",     "PITTSBURGH PA",    "PHILADELPHIA PA", "NEW YORK NY",
    "BOSTON MA",        "WASHINGTON DC",    "RICHMOND VA",     "CHARLOTTE NC",
    "ATLANTA GA",       "JACKSONVILLE FL",  "MIAMI FL",        "NEW ORLEANS LA",
    "MEMPHIS TN",       "NASHVILLE TN",     "MINNEAPOLIS MN",  "SEATTLE WA",
    "PORTLAND OR",      "BOISE ID",         "OMAHA NE",        "BIRMINGHAM AL",
};

TEST(InstalledReports, PracticalTripsNameEveryJunction) {
  FixtureTree tree;
  if (!use_installed_tree(tree, "service")) GTEST_SKIP() << "no data set in " WAYLINE_TEST_DRIVE;
  program.edition = 2;
  // Has to outlive the loop below, since route_leg is given no sink of its own and finds the
  // report's through this scope.
  const ScopedLegRecords report(route_report_records());
  const int n = static_cast<int>(std::size(kCities));
  std::vector<std::pair<int, int>> trips;
  // Both ends wrap round the list: the 40 cities give 80 trips, the last two from Birmingham to
  // Dallas and to Los Angeles.
  for (int i = 0; i < n; ++i) {
    trips.push_back({i, (i + 1) % n});   // neighbours in the list: mostly a few hundred miles
    trips.push_back({i, (i + 5) % n});
  }
  const std::string path = tree.root + "/wayline.rep";
  int records = 0, trips_run = 0;
  std::vector<std::string> bare;
  for (const auto& [from_index, to_index] : trips) {
    const uint16_t from = place_named(kCities[from_index]);
    const uint16_t to = place_named(kCities[to_index]);
    ASSERT_NE(from, 0) << kCities[from_index];
    ASSERT_NE(to, 0) << kCities[to_index];
    // Each trip creates the file anew and closes it before it is read back, so bytes holds the
    // records of this trip alone.
    report_handle = platform::dos_create(path.c_str());
    clear_state_mileage();
    route_leg(from, to, 0);
    platform::dos_close(report_handle);
    report_handle = -1;
    const std::string bytes = read_whole_file(path);
    ++trips_run;
    for (size_t at = 0; at + 64 <= bytes.size(); at += 64) {
      ++records;
      // Columns 26-46 hold the end of the stretch. A described junction starts at column 27, so
      // blanks are taken off the front as well as the back.
      std::string end = bytes.substr(at + 26, 21);
      while (!end.empty() && end.back() == ' ') end.pop_back();
      while (!end.empty() && end.front() == ' ') end.erase(0, 1);
      // "Junction" alone is what describe_junction leaves when it finds no numbered road at the
      // node.
      if (end.empty() || end == "Junction") {
        // Gathered rather than asserted, so one run lists every such record; 63 bytes leave out
        // the closing zero.
        bare.push_back(std::string(kCities[from_index]) + " - " + kCities[to_index] + ": " +
                       bytes.substr(at, 63));
      }
    }
  }
  std::remove(path.c_str());
  // Without these floors the test would pass on empty reports, as the loop over records would find
  // nothing to object to.
  EXPECT_GE(trips_run, 50);
  EXPECT_GT(records, 50 * 5);
  for (const std::string& b : bare) ADD_FAILURE() << b;
}

}  // namespace
