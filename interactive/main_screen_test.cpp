#include "interactive/main_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "places/places.h"
#include "platform/console.h"
#include "platform/test_doubles.h"
#include "reports/printing.h"
#include "routing/route_search.h"
#include "screen/video.h"
#include "storage/loader.h"
#include "tests/fixture_tree.h"
#include "tests/scripted_keys.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr int16_t kBack = 1;
constexpr int16_t kNormal = 15;
constexpr int16_t kFrame = 11;
constexpr int16_t kHigh = 14;
constexpr int16_t kHighBack = 7;
constexpr int16_t kTitle = 10;
constexpr int16_t kLogoBack = 4;
constexpr int16_t kMessage = 12;
constexpr uint8_t attr(int16_t fg, int16_t bg) { return static_cast<uint8_t>(bg * 16 + fg); }

using namespace scripted_keys;

// Two roads and a handful of Pennsylvania and Ohio places; three of them
// begin with PITT.
const char* const kTree = R"(
  edge a b 10 5 PA 1076
  edge b c 8 4 PA 1076
  edge c d 20 12 OH 1080
  place 15222 PITTSBURGH PA a 3
  place 18640 PITTSTON PA b 1
  place 16001 PITTSVILLE PA b 2
  place 17101 HARRISBURG PA c 0
  place 44101 CLEVELAND OH d 5
  place 02554 NANTUCKET MA
)";

// Keys that run dry while a pick list is open end the test inside the place
// lookup, whose work block is then never freed: the real program's exit ends
// the process there.
struct AbandonedLookup {
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler leak_check_off;
#endif
};

class MainScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_fixture_tree(tree_, kTree);
    program.colours = {kNormal, kFrame, kHigh, kHighBack};
    program.screen_back = kBack;
    program.title_fore = kTitle;
    program.logo_back = kLogoBack;
    program.message_fore = kMessage;
    program.beep_length = 0;
    std::strcpy(program.printer_name, "printer");
    places.place_colours = program.colours;
    log_lines = 0;
    log_gap = 0;
    for (const char* name : {"wyllogo1", "wyllogo2", "wayline0", "wayline1", "wayline2"}) {
      std::string picture(2000, ' ');
      const std::string mark = std::string("SCREEN ") + name;
      picture.replace(0, mark.size(), mark);
      write_whole_file(tree_.file(std::string(name) + ".scr"), picture);
    }
    std::string keys;
    for (int line = 0; line < 20; ++line) {
      char text[80];
      std::snprintf(text, sizeof text, "%-76s", ("KEY LINE " + std::to_string(line)).c_str());
      keys += text;
    }
    write_whole_file(tree_.file("wylkey.mnu"), keys);
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(tree_.root);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir_);
    far_free(program.key_help);
    program.key_help = nullptr;
  }

  // A fresh start of the interactive mode on the same installed tree.
  static void restart() {
    platform::use_test_doubles();
    program.route_type_setting = 0;
    program.message_code = 0;
  }

  // Runs the interactive mode until the keys run dry (the test then looks at
  // the screen as the user would see it), or until it returns.
  bool run(const std::string& keys, const char* word = nullptr) {
    platform::script_keys(keys);
    char word_text[16] = {};
    char* words[1] = {word_text};
    if (word != nullptr) std::strcpy(word_text, word);
    try {
      run_interactive(word != nullptr ? 1 : 0, words);
      return true;
    } catch (const platform::ProgramExit& e) {
      EXPECT_EQ(e.status, 99);
      return false;
    }
  }

  static std::string text(int row, int col, int count) {
    return platform::screen_text(row, col, count);
  }

  static std::string label(const char* zip, const char* name, const char* state) {
    char out[32];
    std::snprintf(out, sizeof out, "%s %-13s %s", zip, name, state);
    return out;
  }

  FixtureTree tree_;
  std::filesystem::path old_dir_;
};

TEST_F(MainScreenTest, TheTitleScreenWaitsForEnter) {
  EXPECT_FALSE(run("pxs" + kEsc));
  EXPECT_EQ(text(0, 0, 15), "SCREEN wyllogo2");
  EXPECT_EQ(platform::screen_attr(0, 0), attr(15, kLogoBack));
  int16_t row = 0, col = 0;
  get_cursor(&row, &col);
  EXPECT_EQ(row, 24);
  EXPECT_EQ(col, 52);
  EXPECT_EQ(platform::pending_keys(), "");
}

TEST_F(MainScreenTest, AsksForTheRouteTypeWhenNothingSettlesIt) {
  EXPECT_FALSE(run("\r"));
  EXPECT_EQ(text(12, 4, 60), "Would you like to run Practical or Shortest Routes?  (P/S)  ");
  EXPECT_EQ(platform::screen_attr(12, 4), attr(15, kBack));
  EXPECT_EQ(text(0, 34, 9), "Wayline 2");
  EXPECT_EQ(text(0, 67, 12), "Version 2.20");
  int16_t row = 0, col = 0;
  get_cursor(&row, &col);
  EXPECT_EQ(row, 12);
  EXPECT_EQ(col, 63);
}

struct RouteTypeCase {
  const char* name;
  int16_t edition;
  int16_t setting;
  const char* word;
  std::string keys;
  const char* network;
  const char* title;
  const char* screen;
};

TEST_F(MainScreenTest, SettlesTheRouteType) {
  const RouteTypeCase cases[] = {
      {"question p", 2, 0, nullptr, "\rxp", "service", "Practical Route", "SCREEN wayline2"},
      {"question s", 2, 0, nullptr, "\rS", "shortest", "Shortest Route ", "SCREEN wayline2"},
      {"word s", 2, 0, "s", "\r", "shortest", "Shortest Route ", "SCREEN wayline2"},
      {"word P", 2, 0, "Practical", "\r", "service", "Practical Route", "SCREEN wayline2"},
      {"other word waits for a letter", 2, 0, "x", "\rqs", "shortest", "Shortest Route ",
       "SCREEN wayline2"},
      {"a cursor key is no letter", 2, 0, nullptr, "\r" + kDown + "s", "shortest",
       "Shortest Route ", "SCREEN wayline2"},
      {"shortest only", 2, 1, "p", "\r", "shortest", "Shortest Route ", "SCREEN wayline2"},
      {"practical only", 2, -1, "s", "\r", "service", "Practical Route", "SCREEN wayline2"},
      {"edition 1 chosen", 1, 0, nullptr, "\rp", "service", "Practical Route",
       "SCREEN wayline1"},
      {"edition 1 fixed", 1, 1, nullptr, "\r", "shortest", "Shortest Route ",
       "SCREEN wayline0"},
  };
  for (const RouteTypeCase& rc : cases) {
    SCOPED_TRACE(rc.name);
    restart();
    program.edition = rc.edition;
    program.route_type_setting = rc.setting;
    EXPECT_FALSE(run(rc.keys, rc.word));
    EXPECT_STREQ(program.network_name, rc.network);
    EXPECT_EQ(text(0, 0, 15), rc.screen);
    EXPECT_EQ(text(1, 38, 15), rc.title);
    EXPECT_EQ(platform::screen_attr(1, 38), attr(kTitle, kBack));
    EXPECT_EQ(platform::pending_keys(), "");
  }
}

TEST_F(MainScreenTest, AnOtherWordLeavesTheTitleScreenUp) {
  EXPECT_FALSE(run("\rq", "x"));
  EXPECT_EQ(text(0, 0, 15), "SCREEN wyllogo2");
  EXPECT_EQ(text(12, 4, 5), "     ");
}

TEST_F(MainScreenTest, EscAtTheQuestionLeaves) {
  program.network_name[0] = 'x';
  EXPECT_TRUE(run("\r" + kEsc));
  EXPECT_STREQ(program.network_name, "");
  EXPECT_TRUE(run("\r", kEsc.c_str()));   // a word that begins with Esc
}

TEST_F(MainScreenTest, DrawsTheStopListOfEditionTwo) {
  EXPECT_FALSE(run("\rp"));
  EXPECT_EQ(text(3, 15, 32), "Zip   City          ST    Status");
  EXPECT_EQ(text(4, 4, 7), "Origin:");
  EXPECT_EQ(text(5, 4, 8), "Stop  1:");
  EXPECT_EQ(text(13, 4, 8), "Stop  9:");
  EXPECT_EQ(text(14, 4, 8), "Stop 10:");
  EXPECT_EQ(text(19, 4, 8), "Stop 15:");
  EXPECT_EQ(text(20, 4, 8), "        ");
  EXPECT_EQ(platform::screen_attr(5, 4), attr(kNormal, kBack));
  // The origin line waits with the bar on it and the practical key help.
  EXPECT_EQ(platform::screen_attr(4, 15), attr(kHigh, kHighBack));
  EXPECT_EQ(platform::screen_attr(4, 36), attr(kHigh, kHighBack));
  EXPECT_EQ(text(22, 2, 12), "KEY LINE 2  ");
  EXPECT_EQ(text(23, 2, 12), "KEY LINE 3  ");
  EXPECT_EQ(platform::screen_attr(22, 2), attr(kHigh, kBack));
  int16_t row = 0, col = 0;
  get_cursor(&row, &col);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(col, 15);
  EXPECT_EQ(program.stop_limit, 16);
}

TEST_F(MainScreenTest, KeyHelpFollowsTheRouteType) {
  EXPECT_FALSE(run("\rs"));
  EXPECT_EQ(text(22, 2, 12), "KEY LINE 4  ");
  restart();
  program.route_type_setting = -1;
  EXPECT_FALSE(run("\r"));
  EXPECT_EQ(text(22, 2, 12), "KEY LINE 16 ");
  EXPECT_EQ(text(23, 2, 12), "KEY LINE 17 ");
}

TEST_F(MainScreenTest, DrawsTheStopListOfEditionOne) {
  program.edition = 1;
  EXPECT_FALSE(run("\rp"));
  EXPECT_EQ(text(4, 2, 12), "     Origin:");
  EXPECT_EQ(text(5, 2, 12), "Destination:");
  EXPECT_EQ(text(6, 2, 12), "            ");
  EXPECT_EQ(text(22, 2, 8), "        ");
  EXPECT_EQ(program.key_help, nullptr);
  EXPECT_EQ(program.stop_limit, 2);
}

TEST_F(MainScreenTest, AFoundPlaceShowsItsLabelAndMovesOn) {
  EXPECT_FALSE(run("\rpPITTSBURGH PA\r"));
  EXPECT_EQ(text(4, 15, 22), label("15222", "PITTSBURGH", "PA"));
  EXPECT_EQ(platform::screen_attr(4, 15), attr(kHigh, kBack));
  EXPECT_EQ(text(4, 42, 5), "Found");
  EXPECT_EQ(platform::screen_attr(4, 42), attr(kNormal, kBack));
  EXPECT_EQ(program.stops[0], tree_.place("15222"));
  EXPECT_EQ(program.current_line, 1);
  EXPECT_EQ(platform::screen_attr(5, 15), attr(kHigh, kHighBack));
  EXPECT_EQ(program.line_buffer[0], '\0');

  restart();
  EXPECT_FALSE(run("\rp 17101 \r44101\r"));
  EXPECT_EQ(text(4, 15, 22), label("17101", "HARRISBURG", "PA"));
  EXPECT_EQ(text(5, 15, 22), label("44101", "CLEVELAND", "OH"));
  EXPECT_EQ(text(5, 42, 5), "Found");
  EXPECT_EQ(program.stops[1], tree_.place("44101"));
  EXPECT_EQ(program.current_line, 2);
}

TEST_F(MainScreenTest, APlaceNotFoundStaysOnItsLineWithTheMessage) {
  EXPECT_FALSE(run("\rpnosuch pa\r"));
  EXPECT_EQ(text(4, 15, 22), "NOSUCH PA             ");
  EXPECT_EQ(platform::screen_attr(4, 15), attr(kHigh, kHighBack));
  EXPECT_EQ(text(4, 42, 5), "Error");
  EXPECT_EQ(platform::screen_attr(4, 42), attr(kMessage, kBack));
  EXPECT_EQ(text(4, 48, 19), "City Name Not Found");
  EXPECT_EQ(program.stops[0], 0);
  EXPECT_EQ(program.current_line, 0);

  // A place no road reaches is refused the same way, with its own message.
  restart();
  EXPECT_FALSE(run("\rpnantucket ma\r"));
  EXPECT_EQ(text(4, 42, 5), "Error");
  EXPECT_EQ(text(4, 48, 26), "No Road Reaches This Place");
  EXPECT_EQ(program.stops[0], 0);
  EXPECT_EQ(program.current_line, 0);

  // The next key takes the message away and the line is edited again.
  restart();
  EXPECT_FALSE(run("\rpnosuch pa\r\t"));
  EXPECT_EQ(text(4, 48, 19), std::string(19, ' '));
  EXPECT_EQ(text(4, 15, 9), "NOSUCH PA");
  int16_t row = 0, col = 0;
  get_cursor(&row, &col);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(col, 21);
}

TEST_F(MainScreenTest, APrefixOpensAPickListOfItsPlaces) {
  {
    [[maybe_unused]] AbandonedLookup abandoned;
    EXPECT_FALSE(run("\rpPITT*PA\r"));
  }
  EXPECT_EQ(text(4, 52, 22), label("15222", "PITTSBURGH", "PA"));
  EXPECT_EQ(text(5, 52, 22), label("18640", "PITTSTON", "PA"));
  EXPECT_EQ(text(6, 52, 22), label("16001", "PITTSVILLE", "PA"));
  EXPECT_EQ(platform::screen_char(7, 50), '\xC0');
  EXPECT_EQ(text(22, 2, 12), "KEY LINE 8  ");

  restart();
  EXPECT_FALSE(run("\rpPITT*PA\r" + kDown + "\r"));
  EXPECT_EQ(text(4, 15, 22), label("18640", "PITTSTON", "PA"));
  EXPECT_EQ(text(4, 42, 5), "Found");
  EXPECT_EQ(text(5, 52, 22), std::string(22, ' '));  // the list is gone
  EXPECT_EQ(text(22, 2, 12), "KEY LINE 2  ");

  restart();
  EXPECT_FALSE(run("\rpPITT*PA\r" + kEsc));
  EXPECT_EQ(text(4, 42, 5), "Error");
  EXPECT_EQ(text(20, 2, 17), "No Selection Made");
}

TEST_F(MainScreenTest, TheLastStopLineLeadsBackToTheOrigin) {
  std::string keys = "\rp";
  for (int i = 0; i < 16; ++i) keys += "15222\r";
  EXPECT_FALSE(run(keys));
  EXPECT_EQ(program.current_line, 0);
  EXPECT_EQ(program.stops[15], tree_.place("15222"));
  EXPECT_EQ(text(19, 42, 5), "Found");
  EXPECT_EQ(platform::screen_attr(4, 15), attr(kHigh, kHighBack));
}

TEST_F(MainScreenTest, EditingAFoundPlaceStartsFromItsLabel) {
  // Edition 1 has two lines, so the third entry is back on the origin line.
  program.edition = 1;
  EXPECT_FALSE(run("\rp15222\r17101\r\tp\r"));
  // Tab and a letter turned the label into the city search "PITTSBURGH    PA".
  EXPECT_EQ(program.stops[0], tree_.place("15222"));
  EXPECT_EQ(text(4, 15, 22), label("15222", "PITTSBURGH", "PA"));
  EXPECT_EQ(program.current_line, 1);

  restart();
  program.edition = 1;
  EXPECT_FALSE(run("\rp15222\r17101\rz"));
  EXPECT_EQ(text(4, 15, 22), "Z                     ");
}

// Ctrl-C, wherever it is pressed, asks the exit question of the edition over
// the screen: N puts the screen back as it was and the work goes on where it
// was, Y ends the program (here the handler stands for the program's end).
bool exit_confirmed = false;
void confirm_or_go_on() {
  if (!confirm_exit_anywhere()) return;
  exit_confirmed = true;
  throw platform::ProgramExit{0};
}

TEST_F(MainScreenTest, CtrlCAsksTheExitQuestionWhereverItIsPressed) {
  platform::set_interrupt_handler(confirm_or_go_on);
  const std::string kCtrlC = "\x03";
  // In the middle of a stop line: the question waits for its answer.
  EXPECT_FALSE(run("\rp152" + kCtrlC));
  EXPECT_EQ(text(20, 16, 21), "Exit Wayline? (Y/N)  ");
  // N: the screen as it was, and the typing goes on; other keys are no answer.
  restart();
  EXPECT_FALSE(run("\rp152" + kCtrlC + "xn22\r"));
  EXPECT_EQ(text(20, 16, 21), std::string(21, ' '));
  EXPECT_EQ(text(4, 15, 22), label("15222", "PITTSBURGH", "PA"));
  // In a pick list, then Y.
  restart();
  exit_confirmed = false;
  platform::script_keys("\rpPITT*PA\r" + kCtrlC + "y");
  try {
    [[maybe_unused]] const AbandonedLookup lookup;   // the program ends inside the lookup
    run_interactive(0, nullptr);
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_TRUE(exit_confirmed);
  // Edition 1 asks its own question, on row 7.
  restart();
  program.edition = 1;
  EXPECT_FALSE(run("\rp" + kCtrlC));
  EXPECT_EQ(text(7, 2, 21), "Exit Wayline? (Y/N)  ");
  platform::set_interrupt_handler(nullptr);
}

TEST_F(MainScreenTest, ExitEjectsAStartedLogPage) {
  EXPECT_TRUE(run("\rp" + kF2 + "y"));
  EXPECT_FALSE(std::filesystem::exists("printer"));
  log_lines = 3;
  EXPECT_TRUE(run("\rp" + kF2 + "n" + kF2 + "Y"));
  EXPECT_EQ(read_whole_file("printer"), "\f");
}

TEST_F(MainScreenTest, ARouteIsReviewedUntilEsc) {
  EXPECT_FALSE(run("\rp15222\r17101\r" + kF10));
  EXPECT_EQ(program.route_state, 2);
  EXPECT_EQ(text(22, 2, 12), "KEY LINE 6  ");
  EXPECT_EQ(text(23, 2, 12), "KEY LINE 7  ");
  EXPECT_TRUE(std::filesystem::exists("wayline.rep"));

  // Esc keeps the route and goes back to the stop list; other bytes wait.
  restart();
  EXPECT_FALSE(run("\rp15222\r17101\r" + kF10 + "x\r" + kEsc));
  EXPECT_EQ(program.route_state, 1);
  EXPECT_EQ(text(22, 2, 12), "KEY LINE 2  ");
  EXPECT_EQ(program.current_line, 0);
  EXPECT_EQ(text(3, 40, 7), "Mileage");
  EXPECT_TRUE(std::filesystem::exists("wayline.srp"));

  // A place entered then discards the route.
  restart();
  EXPECT_FALSE(run("\rp15222\r17101\r" + kF10 + kEsc + "44101\r"));
  EXPECT_EQ(program.route_state, 0);
  EXPECT_FALSE(std::filesystem::exists("wayline.rep"));
  EXPECT_FALSE(std::filesystem::exists("wayline.srp"));
  EXPECT_EQ(text(3, 40, 7), " Status");
  EXPECT_EQ(text(5, 38, 9), "    Found");
  EXPECT_EQ(text(4, 15, 22), label("44101", "CLEVELAND", "OH"));
}

TEST_F(MainScreenTest, TheRouteReportLeavesTheStopListDrawnAgain) {
  EXPECT_FALSE(run("\rp15222\r17101\r" + kF10 + kF5 + kEsc));
  EXPECT_EQ(program.route_state, 2);
  // The viewer covered rows 4-20; the list is back with its heading and miles.
  EXPECT_EQ(text(3, 15, 32), "Zip   City          ST   Mileage");
  EXPECT_EQ(text(4, 15, 22), label("15222", "PITTSBURGH", "PA"));
  EXPECT_EQ(text(5, 15, 22), label("17101", "HARRISBURG", "PA"));
  EXPECT_EQ(text(4, 37, 10), "       0.0");
}

TEST_F(MainScreenTest, AHelpPageAfterTheReviewKeepsTheMiles) {
  write_whole_file(tree_.file("wylhlp2.mnu"), std::string(70 * 3, 'h'));
  EXPECT_FALSE(run("\rp15222\r17101\r" + kF10 + kEsc + kF1 + kEsc));
  EXPECT_EQ(program.route_state, 1);
  EXPECT_EQ(text(3, 15, 32), "Zip   City          ST   Mileage");
  EXPECT_EQ(text(4, 37, 10), "       0.0");
  char miles[16];
  std::snprintf(miles, sizeof miles, "%8ld.%1ld", static_cast<long>(program.stop_total[1] / 10),
                static_cast<long>(program.stop_total[1] % 10));
  EXPECT_EQ(text(5, 37, 10), miles);
  EXPECT_GT(program.stop_total[1], 0);
}

TEST_F(MainScreenTest, AfterFastRoutesTheNextDestinationGoesOnTheFirstStopLine) {
  // F10 on the origin alone prepares its tree; the route from it keeps it.
  EXPECT_FALSE(run("\rp15222\r" + kF10 + "17101\r" + kF10 + kEsc));
  EXPECT_NE(default_search.tree_origin, 0);
  EXPECT_EQ(program.route_state, 1);
  EXPECT_EQ(program.current_line, 1);
  EXPECT_EQ(platform::screen_attr(5, 15), attr(kHigh, kHighBack));
}

// invalidate_route and redraw_stop_list on a working screen set up by hand.
class StopListTest : public MainScreenTest {
 protected:
  void SetUp() override {
    MainScreenTest::SetUp();
    screen_init();
    clear_screen(kBack);
    for (int16_t row = 0; row < 25; ++row) put_text(std::string(80, '.').c_str(), 7, 0, row, 0);
    program.stop_limit = 16;
    program.stops[0] = tree_.place("15222");
    program.stops[2] = tree_.place("44101");
    program.stop_total[2] = 12345;
    write_whole_file("wayline.rep", "x");
    write_whole_file("wayline.srp", "x");
  }
};

TEST_F(StopListTest, InvalidatingARouteTurnsMilesBackIntoFound) {
  program.route_state = 2;
  invalidate_route();
  EXPECT_EQ(program.route_state, 0);
  EXPECT_FALSE(std::filesystem::exists("wayline.rep"));
  EXPECT_FALSE(std::filesystem::exists("wayline.srp"));
  EXPECT_EQ(text(3, 40, 7), " Status");
  EXPECT_EQ(text(4, 38, 9), "    Found");
  EXPECT_EQ(text(5, 38, 9), std::string(9, ' '));
  EXPECT_EQ(text(6, 38, 9), "    Found");
  EXPECT_EQ(text(19, 38, 9), std::string(9, ' '));
  EXPECT_EQ(text(20, 38, 9), std::string(9, '.'));
  EXPECT_EQ(text(3, 49, 30), std::string(30, '.'));  // no panel in edition 2
}

TEST_F(StopListTest, InvalidatingInEditionOneClearsThePanel) {
  program.edition = 1;
  program.stop_limit = 2;
  program.route_state = 1;
  invalidate_route();
  for (int row = 3; row <= 23; ++row) EXPECT_EQ(text(row, 49, 30), std::string(30, ' ')) << row;
  EXPECT_EQ(text(6, 38, 9), std::string(9, '.'));  // only the two lines of edition 1
}

TEST_F(StopListTest, WithoutARouteNothingIsInvalidated) {
  program.route_state = 0;
  invalidate_route();
  EXPECT_TRUE(std::filesystem::exists("wayline.rep"));
  EXPECT_EQ(text(3, 40, 7), std::string(7, '.'));

  // Before the working screen exists, the files go and nothing is drawn.
  program.route_state = -1;
  invalidate_route();
  EXPECT_FALSE(std::filesystem::exists("wayline.rep"));
  EXPECT_EQ(program.route_state, 0);
  EXPECT_EQ(text(3, 40, 7), std::string(7, '.'));
}

TEST_F(StopListTest, RedrawShowsMilesWhileARouteIsValid) {
  program.route_state = 1;
  redraw_stop_list();
  EXPECT_EQ(text(3, 15, 32), "Zip   City          ST   Mileage");
  EXPECT_EQ(text(4, 4, 7), "Origin:");
  EXPECT_EQ(text(19, 4, 8), "Stop 15:");
  EXPECT_EQ(text(4, 15, 22), label("15222", "PITTSBURGH", "PA"));
  EXPECT_EQ(platform::screen_attr(4, 15), attr(kHigh, kBack));
  EXPECT_EQ(text(4, 37, 10), "       0.0");
  EXPECT_EQ(text(6, 37, 10), "    1234.5");
  EXPECT_EQ(platform::screen_attr(6, 37), attr(kFrame, kBack));
  EXPECT_EQ(text(5, 15, 32), std::string(32, ' '));
  EXPECT_EQ(text(3, 0, 1), ".");
  EXPECT_EQ(text(3, 79, 1), ".");
  EXPECT_EQ(text(20, 1, 78), std::string(78, '.'));

  program.route_state = 0;
  redraw_stop_list();
  EXPECT_EQ(text(3, 15, 32), "Zip   City          ST    Status");
  EXPECT_EQ(text(6, 37, 10), "     Found");
}

}  // namespace
