#include "reports/review.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/program_state.h"
#include "interactive/main_screen.h"
#include "interactive/stop_keys.h"
#include "places/places.h"
#include "platform/test_doubles.h"
#include "platform/test_files.h"
#include "reports/printing.h"
#include "reports/report_files.h"
#include "routing/route_search.h"
#include "screen/pick_list.h"
#include "screen/video.h"
#include "tests/scripted_keys.h"
#include "tests/trip_fixture.h"

namespace {

const std::string kTrip = std::string(kTripJunction) + kTripRoads + kTripPlaces +
                          "place 08601 TRENTON NJ d 0\n";

using namespace scripted_keys;
using platform::extended_key;

std::string label_of(uint16_t place) {
  char label[32] = {};
  read_place_record(place, label);
  return std::string(label, kPlaceLabelSize);
}

std::string tenths(const char* format, int32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<long>(value / 10),
                static_cast<long>(value % 10));
  return text;
}

// Printed output goes to a printer device that keeps everything sent to it.
class Review : public TripTest {
 protected:
  test_files::ScopedEnv lpt{"WAYLINE_LPT1", work + "/lpt1"};
  uint16_t tre = 0;

  void SetUp() override {
    install_trip(kTrip);
    tre = tree.place("08601");
    std::snprintf(program.printer_name, sizeof program.printer_name, "%s", "LPT1");
    program.route_state = 0;
    log_lines = 0;
    log_gap = 0;
    print_title = nullptr;
  }

  void edition2_route(std::initializer_list<uint16_t> places) {
    set_stop_list(places);
    stop_entry_keys(keys::kF10);
    ASSERT_EQ(program.route_state, 2);
  }
  void edition1(uint16_t origin, uint16_t destination) {
    program.edition = 1;
    program.stop_limit = 2;
    std::memset(program.stops, 0, sizeof program.stops);
    program.stops[0] = origin;
    program.stops[1] = destination;
  }
  std::string printed() { return read_whole_file(work + "/lpt1"); }
};

TEST_F(Review, RouteReportTitleForOneDestination) {
  edition2_route({pit, har});
  platform::script_keys(kF9 + kEsc);   // print from the viewer, then leave
  // The viewer covered the stop list: the caller is told to draw it again.
  EXPECT_EQ(route_review_key(keys::kF5), AfterReview::redraw_stop_list);
  std::string expected = label_of(pit) + " to " + label_of(har) + ",  1 Stop, " +
                         tenths("%6ld.%1ld", program.stop_total[1]) + " Miles\r\n";
  std::string out = printed();
  EXPECT_NE(out.find(expected), std::string::npos) << out;
  EXPECT_NE(out.find("State    Route    Miles   Interchange               Leg   Total"),
            std::string::npos);
  EXPECT_EQ(print_title, nullptr);
  EXPECT_EQ(log_lines, 0);
  EXPECT_EQ(platform::pending_keys(), "");
}

TEST_F(Review, RouteReportShowsTheRecordsAndCountsStops) {
  edition2_route({pit, har, phi, tre});
  // Inside the viewer: the title above the frame, the heading and the origin record.
  platform::script_keys(kF9 + kEsc);
  route_review_key(keys::kF5);
  std::string out = printed();
  std::string title = label_of(pit) + " to " + label_of(tre) + ",  3 Stops," +
                      tenths("%6ld.%1ld", program.stop_total[3]) + " Miles";
  EXPECT_NE(out.find(title), std::string::npos) << out;
  EXPECT_NE(out.find("         Origin:"), std::string::npos);
  EXPECT_NE(out.find("$"), std::string::npos);   // the toll stretch
  EXPECT_NE(out.find("Stop  3:"), std::string::npos);
}

// Without a printer or a spooler, LPT1 is the file LPT1.TXT: a printed route
// report reaches it without the zero byte that ends every report record,
// and the key help line says where each print step's output went, with no
// message that waits.
TEST_F(Review, PrintingToLpt1TxtSendsNoZeroByteAndTheKeyHelpSaysWhere) {
  test_files::ScopedEnv no_device("WAYLINE_LPT1", std::nullopt);
  test_files::ScopedEnv no_spooler("PATH", work + "/nowhere");
  edition2_route({pit, har, phi});
  platform::script_keys(kF9 + kEsc);
  route_review_key(keys::kF5);
  const std::string printed_report = read_whole_file(work + "/LPT1.TXT");
  EXPECT_NE(printed_report.find("Interchange"), std::string::npos);
  EXPECT_EQ(printed_report.find('\0'), std::string::npos);
  const std::string told = "Printed: the output went to the file LPT1.TXT";
  EXPECT_NE(platform::screen_row(23).find(told), std::string::npos) << platform::screen_row(23);
  EXPECT_EQ(program.message_code, 0);
  // The mileage log line of the review: the same, in the review's key help.
  draw_key_help_notice("");
  route_review_key(keys::kF9);
  draw_review_help();
  EXPECT_NE(platform::screen_row(23).find(told), std::string::npos) << platform::screen_row(23);
  EXPECT_EQ(program.message_code, 0);
  draw_key_help_notice("");
  draw_review_help();   // the next turn: the key help as ever, told no more
  EXPECT_EQ(platform::screen_row(23).find(told), std::string::npos);
}

TEST_F(Review, StateReportPrintsStopsThenStates) {
  edition2_route({pit, har, phi});
  platform::script_keys(kF9 + kEsc);
  route_review_key(keys::kF6);
  std::string out = printed();
  std::string stops = label_of(pit) + tenths("%7ld.%1ld", 0) + "\r\n" + label_of(har) +
                      tenths("%7ld.%1ld", program.stop_total[1]) + "\r\n" + label_of(phi) +
                      tenths("%7ld.%1ld", program.stop_total[2]) + "\r\n" +
                      "\r\nMileage Breakdown by State\r\n\r\n";
  size_t at = out.find(stops);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NE(out.find("     Total   Toll   Free", at), std::string::npos);
  EXPECT_EQ(log_lines, 0);
  // The state report's panel is blanked again.
  EXPECT_EQ(platform::screen_text(3, 51, 28), std::string(28, ' '));
}

TEST_F(Review, MileageLogLine) {
  edition2_route({pit, har});
  route_review_key(keys::kF9);
  std::string line = std::string(10, ' ') + label_of(pit) + " - " + label_of(har) +
                     tenths("%7ld.%1ld", program.stop_total[1]) + "\r\r\n";
  EXPECT_NE(printed().find(line), std::string::npos) << printed();
  EXPECT_GT(log_lines, 0);
}

TEST_F(Review, OtherKeysDoNothing) {
  edition2_route({pit, har});
  for (int key : {keys::kF1, keys::kF2, keys::kF3, keys::kF4, keys::kF7, keys::kF8, keys::kF10,
                  keys::kUp, keys::kDown})
    EXPECT_EQ(route_review_key(static_cast<int16_t>(key)), AfterReview::nothing);
  EXPECT_EQ(program.route_state, 2);
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(platform::pending_keys(), "");
}

TEST_F(Review, Edition1RouteWithTheStateReportBeside) {
  edition1(pit, phi);
  EXPECT_EQ(edition1_key(keys::kF10), 0);
  EXPECT_EQ(program.route_state, 1);
  EXPECT_EQ(program.route_stop_count, 2);
  int32_t miles = program.stop_total[1];
  EXPECT_EQ(miles, static_cast<int32_t>(route_leg(pit, phi, 0)));
  EXPECT_EQ(platform::screen_text(4, 37, 10), "       0.0");
  EXPECT_EQ(platform::screen_text(5, 37, 10), tenths("%8ld.%1ld", miles));
  EXPECT_EQ(platform::screen_text(6, 2, 16), std::string(16, ' '));
  // The state report stays drawn in its frame: heading first, no totals.
  EXPECT_EQ(platform::screen_text(4, 52, 24), "     Total   Toll   Free");
  EXPECT_EQ(platform::screen_text(5, 52, 3), "PA ");
  std::string srp = read_whole_file(work + "/wayline.srp");
  EXPECT_EQ(srp.size(), 2u * kStateRecordSize);
  EXPECT_FALSE(test_files::exists(work + "/wayline.rep"));
}

TEST_F(Review, Edition1GenerationNeedsAnOriginAndANewRoute) {
  edition1(0, phi);
  edition1_key(keys::kF10);
  EXPECT_EQ(program.route_state, 0);
  EXPECT_FALSE(test_files::exists(work + "/wayline.srp"));

  edition1(pit, phi);
  program.route_state = 1;
  edition1_key(keys::kF10);
  EXPECT_FALSE(test_files::exists(work + "/wayline.srp"));
}

TEST_F(Review, Edition1OriginAloneGivesAnEmptyBreakdown) {
  edition1(pit, 0);
  edition1_key(keys::kF10);
  EXPECT_EQ(program.route_state, 1);
  EXPECT_EQ(program.route_stop_count, 1);
  EXPECT_EQ(read_whole_file(work + "/wayline.srp"), "     Total   Toll   Free");
}

TEST_F(Review, Edition1OriginAlonePrintsNoMilesOfAnEarlierRoute) {
  edition1(pit, phi);
  edition1_key(keys::kF10);
  ASSERT_GT(program.stop_total[1], 0);
  edition1_stop_keys(keys::kF7);   // shortest routes: the route is gone
  edition1(pit, 0);
  edition1_key(keys::kF10);
  edition1_key(keys::kF6);
  std::string line = label_of(pit) + " - " + std::string(kPlaceLabelSize, ' ') +
                     tenths("%7ld.%1ld", 0) + "\r\r\n";
  EXPECT_NE(printed().find(line), std::string::npos) << printed();
}

TEST_F(Review, Edition1ExitQuestion) {
  edition1(pit, 0);
  struct Case {
    std::string keys;
    int16_t result;
    std::string left;
  };
  const Case cases[] = {
      {"y", 2, ""},
      {"n", 0, ""},
      {"\r" + kEsc + "xN", 0, ""},
      {extended_key('y') + "n", 0, ""},
      {"nn", 0, "n"},
  };
  for (const Case& c : cases) {
    platform::use_test_doubles();
    platform::script_keys(c.keys);
    EXPECT_EQ(edition1_key(keys::kF2), c.result);
    EXPECT_EQ(platform::pending_keys(), c.left);
    EXPECT_EQ(platform::screen_text(7, 2, 21),
              c.result == 2 ? "Exit Wayline? (Y/N)  " : std::string(21, ' '));
  }
  // Enter alone leaves the question waiting: the script runs dry inside it.
  platform::use_test_doubles();
  platform::script_keys("\r");
  EXPECT_THROW(edition1_key(keys::kF2), platform::ProgramExit);
}

TEST_F(Review, Edition1PrintingKeys) {
  edition1(pit, phi);
  edition1_key(keys::kF9);   // F9: a new page, even an empty one
  EXPECT_EQ(printed(), "\f");
  EXPECT_EQ(log_lines, 0);

  // Before a route, F5 and F6 print nothing.
  edition1_key(keys::kF5);
  edition1_key(keys::kF6);
  EXPECT_EQ(printed(), "\f");

  edition1_key(keys::kF10);
  edition1_key(keys::kF5);
  std::string line = label_of(pit) + " - " + label_of(phi) +
                     tenths("%7ld.%1ld", program.stop_total[1]) + "\r\r\n";
  EXPECT_NE(printed().find(line), std::string::npos);
  EXPECT_GT(log_lines, 0);

  edition1_key(keys::kF6);
  std::string out = printed();
  size_t at = out.find(line + "\r\nMileage Breakdown by State\r\n");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NE(out.find("     Total   Toll   Free", at), std::string::npos);
  EXPECT_EQ(log_lines, 0);
}

TEST_F(Review, Edition1RouteTypeKeys) {
  edition1(pit, phi);
  program.route_type_setting = 1;
  edition1_key(keys::kF10);
  edition1_stop_keys(keys::kF7);
  EXPECT_STREQ(program.network_name, "service");
  EXPECT_EQ(program.route_state, 1);

  program.route_type_setting = 0;
  edition1_stop_keys(keys::kF7);
  EXPECT_STREQ(program.network_name, "shortest");
  EXPECT_EQ(program.route_state, 0);
  EXPECT_FALSE(test_files::exists(work + "/wayline.srp"));
  EXPECT_EQ(platform::screen_text(1, 38, 15), "Shortest Route ");
  edition1_stop_keys(keys::kF8);
  EXPECT_STREQ(program.network_name, "service");
  EXPECT_EQ(platform::screen_text(1, 38, 15), "Practical Route");
}

TEST_F(Review, Edition1PanelsAndLines) {
  edition1(pit, 0);
  write_whole_file(tree.dir + "wylhlp1.mnu", std::string(25, 'h'));
  put_text("OLD PANEL", 7, 0, 10, 60);
  platform::script_keys(kEsc);
  edition1_key(keys::kF1);
  EXPECT_EQ(platform::screen_text(10, 60, 9), std::string(9, ' '));
  platform::script_keys(kEsc);
  edition1_key(keys::kF3);
  EXPECT_EQ(platform::pending_keys(), "");

  program.current_line = 0;
  edition1_key(keys::kUp);
  EXPECT_EQ(program.current_line, 0);
  edition1_key(keys::kDown);
  EXPECT_EQ(program.current_line, 1);
  put_text("NOWHERE", 7, 0, 5, 15);
  edition1_key(keys::kDown);
  EXPECT_EQ(program.current_line, 1);
  EXPECT_EQ(platform::screen_text(5, 15, 7), std::string(7, ' '));
  edition1_key(keys::kUp);
  EXPECT_EQ(program.current_line, 0);
}

}  // namespace
