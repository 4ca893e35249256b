#include "interactive/stop_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/program_state.h"
#include "interactive/main_screen.h"
#include "places/places.h"
#include "platform/test_doubles.h"
#include "platform/test_files.h"
#include "reports/printing.h"
#include "reports/report_files.h"
#include "routing/legs.h"
#include "routing/route_search.h"
#include "screen/video.h"
#include "tests/scripted_keys.h"
#include "tests/trip_fixture.h"

namespace {

const std::string kTrip = std::string(kTripJunction) + kTripRoads +
                          "edge a d 400 300 PA 2030\n" + kTripPlaces +
                          "place 16601 ALTOONA PA d 0\n";

using namespace scripted_keys;
using platform::extended_key;

std::string label_of(uint16_t place) {
  char label[32] = {};
  read_place_record(place, label);
  return std::string(label, kPlaceLabelSize);
}

std::string miles_text(int32_t tenths) {
  char text[16];
  std::snprintf(text, sizeof text, "%8ld.%1ld", static_cast<long>(tenths / 10),
                static_cast<long>(tenths % 10));
  return text;
}

class StopKeys : public TripTest {
 protected:
  uint16_t alt = 0;

  void SetUp() override {
    install_trip(kTrip);
    alt = tree.place("16601");
    program.route_state = 0;
    program.current_line = 0;
  }

  bool report_exists(const char* name) { return test_files::exists(work + "/" + name); }
};

TEST_F(StopKeys, InsertShiftsTheStopsDownAndLeavesAnEmptyLine) {
  set_stop_list({pit, har, phi});
  program.current_line = 1;
  EXPECT_EQ(stop_entry_keys(keys::kF7), 0);
  EXPECT_EQ(program.stops[0], pit);
  EXPECT_EQ(program.stops[1], 0);
  EXPECT_EQ(program.stops[2], har);
  EXPECT_EQ(program.stops[3], phi);
  EXPECT_EQ(platform::screen_text(5, 15, 32), std::string(32, ' '));
  EXPECT_EQ(platform::screen_text(6, 15, 22), label_of(har));
  EXPECT_EQ(platform::screen_text(6, 42, 5), "Found");
  EXPECT_EQ(platform::screen_text(7, 15, 22), label_of(phi));
}

TEST_F(StopKeys, InsertIntoAFullListDoesNothing) {
  for (int s = 0; s < kMaxStops; ++s) program.stops[s] = (s % 2) ? har : pit;
  uint16_t before[kMaxStops];
  std::memcpy(before, program.stops, sizeof before);
  program.current_line = 3;
  stop_entry_keys(keys::kF7);
  EXPECT_EQ(std::memcmp(before, program.stops, sizeof before), 0);
}

TEST_F(StopKeys, DeleteOnTheOriginOfAFullListMovesEveryStopUp) {
  for (int s = 0; s < kMaxStops; ++s) program.stops[s] = (s % 2) ? har : pit;
  program.stops[1] = phi;
  redraw_stop_list();
  stop_entry_keys(keys::kF8);
  EXPECT_EQ(program.stops[0], phi);
  EXPECT_EQ(program.stops[kMaxStops - 1], 0);
  EXPECT_EQ(platform::screen_text(4, 15, 22), label_of(phi));
  EXPECT_EQ(platform::screen_text(19, 15, 32), std::string(32, ' '));
}

TEST_F(StopKeys, EditingTheListDiscardsAShownRoute) {
  for (int16_t key : {int16_t{keys::kF7}, int16_t{keys::kF8}}) {
    set_stop_list({pit, har});
    stop_entry_keys(keys::kF10);
    ASSERT_EQ(program.route_state, 2);
    ASSERT_TRUE(report_exists("wayline.rep"));
    program.route_state = 1;
    stop_entry_keys(key);
    EXPECT_EQ(program.route_state, 0) << key;
    EXPECT_FALSE(report_exists("wayline.rep")) << key;
    EXPECT_FALSE(report_exists("wayline.srp")) << key;
  }
}

TEST_F(StopKeys, UpAndDownStayInsideTheList) {
  set_stop_list({pit});
  stop_entry_keys(keys::kUp);
  EXPECT_EQ(program.current_line, 0);
  program.current_line = kMaxStops - 1;
  stop_entry_keys(keys::kDown);
  EXPECT_EQ(program.current_line, kMaxStops - 1);
  // Leaving an empty line blanks what was typed on it.
  program.current_line = 2;
  put_text("NOWHERE", 7, 0, 6, 15);
  stop_entry_keys(keys::kDown);
  EXPECT_EQ(program.current_line, 3);
  EXPECT_EQ(platform::screen_text(6, 15, 7), "       ");
  stop_entry_keys(keys::kUp);
  stop_entry_keys(keys::kUp);
  EXPECT_EQ(program.current_line, 1);
}

TEST_F(StopKeys, GapInTheListIsMarkedAndNoRouteIsMade) {
  set_stop_list({pit, 0, phi});
  stop_entry_keys(keys::kF10);
  EXPECT_EQ(platform::screen_text(5, 42, 5), "Error");
  EXPECT_EQ(platform::screen_text(6, 42, 5), "Found");
  EXPECT_EQ(program.message_code, 9);
  EXPECT_EQ(program.route_state, 0);
  EXPECT_FALSE(report_exists("wayline.rep"));
  EXPECT_FALSE(report_exists("wayline.srp"));
}

TEST_F(StopKeys, OriginAlonePreparesFastRoutes) {
  set_stop_list({pit});
  platform::script_keys("x");   // ends the wait of the message
  stop_entry_keys(keys::kF10);
  EXPECT_EQ(default_search.tree_origin, pit);
  EXPECT_EQ(program.route_state, 0);
  EXPECT_EQ(program.route_stop_count, 1);
  EXPECT_EQ(program.message_code, 0);       // shown
  EXPECT_EQ(platform::pending_keys(), "x");  // and the key left for the loop
  EXPECT_FALSE(report_exists("wayline.rep"));
}

TEST_F(StopKeys, RouteShowsRunningMilesAndWritesBothReports) {
  set_stop_list({pit, har, phi});
  program.current_line = 3;
  stop_entry_keys(keys::kF10);
  ASSERT_EQ(program.route_state, 2);
  EXPECT_EQ(program.current_line, 0);
  EXPECT_EQ(program.route_stop_count, 3);
  int32_t first = program.stop_total[1];
  int32_t second = program.stop_total[2];
  EXPECT_GT(first, 0);
  EXPECT_GT(second, first);
  EXPECT_EQ(platform::screen_text(3, 40, 7), "Mileage");
  EXPECT_EQ(platform::screen_text(4, 37, 10), "       0.0");
  EXPECT_EQ(platform::screen_text(5, 37, 10), miles_text(first));
  EXPECT_EQ(platform::screen_text(6, 37, 10), miles_text(second));
  EXPECT_EQ(platform::screen_text(20, 16, 15), "Route Completed");

  // Origin record, the legs' records, a stop record closing each leg.
  std::string rep = read_whole_file(work + "/wayline.rep");
  ASSERT_EQ(rep.size() % kLegRecordSize, 0u);
  size_t records = rep.size() / kLegRecordSize;
  ASSERT_GE(records, 3u);
  EXPECT_EQ(rep.substr(0, 7), "Origin:");
  EXPECT_EQ(rep.substr((records - 1) * kLegRecordSize, 8), "Stop  2:");
  EXPECT_EQ(rep.substr((records - 1) * kLegRecordSize + 53, 10), miles_text(second));
  std::string srp = read_whole_file(work + "/wayline.srp");
  EXPECT_EQ(srp.substr(srp.size() - kStateRecordSize, 3), "US ");

  // The same legs computed one by one give the same running miles.
  int32_t leg1 = route_leg(pit, har, 0);
  int32_t leg2 = route_leg(har, phi, 0);
  EXPECT_EQ(first, leg1);
  EXPECT_EQ(second, leg1 + leg2);
}

TEST_F(StopKeys, LegsFromAPreparedOriginMatchFullSearches) {
  set_stop_list({pit});
  platform::script_keys("x");
  stop_entry_keys(keys::kF10);
  platform::script_keys("");
  ASSERT_EQ(default_search.tree_origin, pit);
  program.stops[1] = alt;
  stop_entry_keys(keys::kF10);
  ASSERT_EQ(program.route_state, 2);
  int32_t from_tree = program.stop_total[1];
  EXPECT_EQ(from_tree, static_cast<int32_t>(route_leg(pit, alt, 0)));
}

TEST_F(StopKeys, SecondGenerationReviewsTheSameRouteWithoutWriting) {
  set_stop_list({pit, har});
  stop_entry_keys(keys::kF10);
  ASSERT_EQ(program.route_state, 2);
  program.route_state = 1;   // the review was left with Esc
  std::filesystem::remove(work + "/wayline.rep");
  stop_entry_keys(keys::kF10);
  EXPECT_EQ(program.route_state, 2);
  EXPECT_FALSE(report_exists("wayline.rep"));
}

TEST_F(StopKeys, RouteTypeSwitch) {
  program.route_type_setting = -1;
  stop_entry_keys(keys::kF4);
  EXPECT_EQ(program.message_code, 11);
  EXPECT_STREQ(program.network_name, "service");

  program.message_code = 0;
  program.route_type_setting = 0;
  set_stop_list({pit, har});
  stop_entry_keys(keys::kF10);
  ASSERT_EQ(program.route_state, 2);
  program.route_state = 1;
  default_search.tree_origin = pit;
  stop_entry_keys(keys::kF4);
  EXPECT_STREQ(program.network_name, "shortest");
  EXPECT_EQ(platform::screen_text(1, 38, 15), "Shortest Route ");
  EXPECT_EQ(program.route_state, 0);
  EXPECT_EQ(default_search.tree_origin, 0);
  EXPECT_EQ(platform::screen_text(5, 38, 9), "    Found");
  stop_entry_keys(keys::kF4);
  EXPECT_STREQ(program.network_name, "service");
  EXPECT_EQ(platform::screen_text(1, 38, 15), "Practical Route");
}

TEST_F(StopKeys, RouteTypeSwitchStartsANewMileageLogPage) {
  test_files::ScopedEnv lpt{"WAYLINE_LPT1", work + "/lpt1"};
  std::snprintf(program.printer_name, sizeof program.printer_name, "%s", "LPT1");
  program.route_type_setting = 0;
  log_lines = 0;
  stop_entry_keys(keys::kF4);   // nothing on the page: no form feed
  EXPECT_FALSE(test_files::exists(work + "/lpt1"));
  log_lines = 3;
  stop_entry_keys(keys::kF4);
  EXPECT_EQ(read_whole_file(work + "/lpt1"), "\f");
  EXPECT_EQ(log_lines, 0);
}

TEST_F(StopKeys, ExitQuestion) {
  struct Case {
    std::string keys;
    int16_t result;
    std::string left;
  };
  const Case cases[] = {
      {"y", 2, ""},
      {"Y", 2, ""},
      {"q\rn", 0, ""},
      {extended_key('Y') + "N", 0, ""},   // an extended key is no answer
      {"nY", 0, "Y"},
  };
  for (const Case& c : cases) {
    platform::use_test_doubles();
    platform::script_keys(c.keys);
    EXPECT_EQ(stop_entry_keys(keys::kF2), c.result) << c.keys;
    EXPECT_EQ(platform::pending_keys(), c.left);
    if (c.result == 0) {
      EXPECT_EQ(platform::screen_text(20, 16, 21), std::string(21, ' '));
    } else {
      EXPECT_EQ(platform::screen_text(20, 16, 21), "Exit Wayline? (Y/N)  ");
    }
  }
}

TEST_F(StopKeys, HelpPageAndBatchScreenGiveTheStopListBack) {
  write_whole_file(tree.dir + "wylhlp2.mnu", std::string(70, 'h') + std::string(70, 'i'));
  write_whole_file(tree.dir + "batch.mnu", std::string(64, 'b'));
  set_stop_list({pit, har});
  stop_entry_keys(keys::kF10);
  program.route_state = 1;
  int32_t miles = program.stop_total[1];

  platform::script_keys(kEsc);
  stop_entry_keys(keys::kF1);
  EXPECT_EQ(platform::screen_text(3, 15, 32), "Zip   City          ST   Mileage");
  EXPECT_EQ(platform::screen_text(5, 37, 10), miles_text(miles));

  platform::script_keys(kF2);
  stop_entry_keys(keys::kF6);
  EXPECT_EQ(platform::screen_text(4, 4, 7), "Origin:");
  EXPECT_EQ(platform::screen_text(5, 15, 22), label_of(har));
  EXPECT_EQ(program.route_state, 1);
  EXPECT_EQ(program.edition, 2);
}

TEST_F(StopKeys, StateListIsShownRightOfTheStops) {
  set_stop_list({pit});
  platform::script_keys(kEsc);
  stop_entry_keys(keys::kF3);
  EXPECT_EQ(platform::pending_keys(), "");
  EXPECT_EQ(platform::screen_text(4, 15, 22), label_of(pit));
}

}  // namespace
