#include "screen/pick_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/program_state.h"
#include "platform/test_doubles.h"
#include "screen/video.h"
#include "tests/scripted_keys.h"

namespace {

constexpr int16_t kBack = 1;        // blue
constexpr int16_t kNormal = 15;
constexpr int16_t kFrame = 11;
constexpr int16_t kHigh = 14;
constexpr int16_t kHighBack = 7;
constexpr uint8_t kNormalAttr = kBack * 16 + kNormal;
constexpr uint8_t kFrameAttr = kBack * 16 + kFrame;
constexpr uint8_t kHighOnBackAttr = kBack * 16 + kHigh;
constexpr uint8_t kBarAttr = kHighBack * 16 + kHigh;
constexpr uint8_t kBlankAttr = kBack * 16;

using namespace scripted_keys;

std::string times(const std::string& key, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += key;
  return out;
}

// count records "ITEM nn" (or another word) padded with blanks to width.
std::vector<uint8_t> records(int count, int width, const char* word = "ITEM") {
  std::vector<uint8_t> out(static_cast<size_t>(count * width), ' ');
  for (int i = 0; i < count; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%s %02d", word, i);
    for (int k = 0; text[k] != '\0' && k < width; ++k) out[static_cast<size_t>(i * width + k)] =
        static_cast<uint8_t>(text[k]);
  }
  return out;
}

std::string item(int i, const char* word = "ITEM") {
  char text[32];
  std::snprintf(text, sizeof text, "%s %02d", word, i);
  return text;
}

int beeps() {
  const std::string out = platform::captured_output();
  return static_cast<int>(std::count(out.begin(), out.end(), '\a'));
}

// Runs a loop until the scripted keys run dry: the window is still open.
void run_open(const std::function<void()>& loop) {
  try {
    loop();
    ADD_FAILURE() << "the loop returned although keys were still wanted";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.status, 99);
  }
}

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::use_test_doubles();
    reset_program_state();
    program.edition = 2;
    program.colours = {kNormal, kFrame, kHigh, kHighBack};
    program.screen_back = kBack;
    program.beep_length = 50;
    program.beep_pitch = 0;  // the bell character, counted in the captured output
    std::strcpy(program.printer_name, "printer");
    screen_init();
    key_help_ = records(20, 76, "KEY HELP");
    program.key_help = key_help_.data();
    program.key_help_size = static_cast<uint32_t>(key_help_.size());
    // Something under every window, to see what the loops erase and keep.
    for (int16_t row = 0; row < 25; ++row) {
      put_text(std::string(80, '.').c_str(), 7, 0, row, 0);
    }
  }
  void TearDown() override { program.key_help = nullptr; }

  void use_edition(int16_t edition) {
    program.edition = edition;
    if (edition == 1) {
      program.key_help = nullptr;
      program.key_help_size = 0;
    }
  }

  std::vector<uint8_t> key_help_;
};

using PickListTest = ListTest;
using ViewTextTest = ListTest;

struct LayoutCase {
  int16_t edition, row, col, count, width;
  int frame_top, frame_bottom, frame_left, frame_right, text_top, visible;
};

TEST_F(PickListTest, LaysOutItsWindowForEitherEdition) {
  const LayoutCase cases[] = {
      {1, 3, 50, 40, 22, 3, 23, 50, 75, 4, 19},
      {2, 3, 50, 40, 22, 3, 20, 50, 75, 4, 16},
      {2, 3, 55, 40, 24, 3, 20, 50, 77, 4, 16},  // pushed left: 52 + 24 = 76
      {2, 7, 55, 3, 24, 7, 11, 50, 77, 8, 3},    // fewer items than rows
      {1, 3, 0, 5, 10, 3, 9, 0, 13, 4, 5},
  };
  for (const LayoutCase& lc : cases) {
    SCOPED_TRACE(testing::Message() << "edition " << lc.edition << " row " << lc.row
                                    << " col " << lc.col << " width " << lc.width);
    SetUp();
    use_edition(lc.edition);
    const auto items = records(lc.count, lc.width);
    run_open([&] { pick_list(lc.row, lc.col, program.colours, items.data(), lc.count, lc.width, 0); });
    const int c = lc.frame_left + 2;
    EXPECT_EQ(platform::screen_char(lc.frame_top, lc.frame_left), '\xDA');
    EXPECT_EQ(platform::screen_char(lc.frame_top, lc.frame_right), '\xBF');
    EXPECT_EQ(platform::screen_char(lc.frame_bottom, lc.frame_left), '\xC0');
    EXPECT_EQ(platform::screen_char(lc.frame_bottom, lc.frame_right), '\xD9');
    EXPECT_EQ(platform::screen_attr(lc.frame_top, lc.frame_left), kFrameAttr);
    EXPECT_EQ(platform::screen_text(lc.text_top, c, 7), item(0));
    EXPECT_EQ(platform::screen_text(lc.text_top + lc.visible - 1, c, 7), item(lc.visible - 1));
    EXPECT_EQ(platform::screen_char(lc.frame_bottom, c), '\xC4');
    // The bar covers the record and the blank column after it.
    EXPECT_EQ(platform::screen_attr(lc.text_top, c), kBarAttr);
    EXPECT_EQ(platform::screen_attr(lc.text_top, c + lc.width), kBarAttr);
    EXPECT_EQ(platform::screen_attr(lc.text_top, c - 1), kFrameAttr);
    EXPECT_EQ(platform::screen_char(lc.text_top, lc.frame_right), '\xB3');
    if (lc.frame_bottom < 24) {
      EXPECT_EQ(platform::screen_char(lc.frame_bottom + 1, c), '.');
    }
  }
}

struct PickCase {
  const char* name;
  int16_t row, count, start;
  std::string keys;
  int16_t result;
  int beeps;
};

TEST_F(PickListTest, MovesAndChoosesAsTheKeysSay) {
  // Edition 2: at row 3, 16 items show (last top 24); at row 9, 10 items
  // show (last top 20).
  const PickCase cases[] = {
      {"enter", 3, 40, 0, "\r", 1, 0},
      {"esc", 3, 40, 0, kEsc, 0, 0},
      {"down twice", 3, 40, 0, kDown + kDown + "\r", 3, 0},
      {"keypad digits", 3, 40, 0, "22\r", 3, 0},
      {"other digits ignored", 3, 40, 0, "4560" + kLeft + "\r", 1, 0},
      {"end", 3, 40, 0, kEnd + "\r", 40, 0},
      {"keypad end", 3, 40, 0, "1\r", 40, 0},
      {"end then home", 3, 40, 0, kEnd + kHome + "\r", 1, 0},
      {"page down", 3, 40, 0, kPgDn + "\r", 17, 0},
      {"page down to the last page", 3, 40, 0, times(kPgDn, 3) + "\r", 25, 1},
      {"up on the first item", 3, 40, 0, kUp + "\r", 1, 1},
      {"page up on the first page", 3, 40, 0, kPgUp + "\r", 1, 1},
      {"down past the last row scrolls", 3, 40, 0, times(kDown, 16) + "\r", 17, 0},
      {"down on the last item", 3, 40, 0, kEnd + kDown + "\r", 40, 1},
      {"third line with top 7", 9, 30, 0,
       kEnd + kPgUp + times(kUp, 9) + times(kUp, 3) + kDown + kDown + "\r", 10, 0},
      {"up on the first line with top above 0", 9, 30, 0,
       times(kDown, 11) + times(kUp, 10) + "\r", 2, 0},
      {"page up from top 5", 9, 30, 0, times(kDown, 14) + kPgUp + "\r", 10, 0},
      {"page down to the end", 9, 30, 0, times(kPgDn, 3) + "\r", 21, 1},
      {"short list end", 3, 5, 0, kEnd + "\r", 5, 0},
      {"short list cannot page or pass the end", 3, 5, 0, kEnd + kDown + kPgDn + kPgUp + "\r",
       5, 3},
      {"start on the third item", 3, 40, 2, "\r", 3, 0},
      {"start beyond the visible rows", 3, 40, 20, "\r", 1, 0},
  };
  for (const PickCase& pc : cases) {
    SCOPED_TRACE(pc.name);
    SetUp();
    const auto items = records(pc.count, 22);
    platform::script_keys(pc.keys);
    EXPECT_EQ(pick_list(pc.row, 50, program.colours, items.data(), pc.count, 22, pc.start),
              pc.result);
    EXPECT_EQ(beeps(), pc.beeps);
    EXPECT_EQ(platform::pending_keys(), "");
  }
}

TEST_F(PickListTest, BarAndScrollArrowsFollowTheList) {
  const auto items = records(40, 22);
  // Column 52 holds the text, 51 the arrows; rows 4-19.
  platform::script_keys(kDown);
  run_open([&] { pick_list(3, 50, program.colours, items.data(), 40, 22, 0); });
  EXPECT_EQ(platform::screen_attr(4, 52), kNormalAttr);
  EXPECT_EQ(platform::screen_attr(5, 52), kBarAttr);
  EXPECT_EQ(platform::screen_char(4, 51), ' ');
  EXPECT_EQ(platform::screen_char(19, 51), '\x19');
  EXPECT_EQ(platform::screen_attr(19, 51), kFrameAttr);

  SetUp();
  platform::script_keys(kPgDn);
  run_open([&] { pick_list(3, 50, program.colours, items.data(), 40, 22, 0); });
  EXPECT_EQ(platform::screen_text(4, 52, 7), item(16));
  EXPECT_EQ(platform::screen_char(4, 51), '\x18');
  EXPECT_EQ(platform::screen_char(19, 51), '\x19');

  SetUp();
  platform::script_keys(kEnd);
  run_open([&] { pick_list(3, 50, program.colours, items.data(), 40, 22, 0); });
  EXPECT_EQ(platform::screen_text(19, 52, 7), item(39));
  EXPECT_EQ(platform::screen_attr(19, 52), kBarAttr);
  EXPECT_EQ(platform::screen_char(4, 51), '\x18');
  EXPECT_EQ(platform::screen_char(19, 51), ' ');
}

TEST_F(PickListTest, ShowsItsKeyHelpAndErasesItsWindow) {
  const auto items = records(40, 22);
  run_open([&] { pick_list(3, 50, program.colours, items.data(), 40, 22, 0); });
  EXPECT_EQ(platform::screen_text(22, 2, 11), item(8, "KEY HELP"));
  EXPECT_EQ(platform::screen_text(23, 2, 11), item(9, "KEY HELP"));
  EXPECT_EQ(platform::screen_attr(22, 2), kHighOnBackAttr);

  SetUp();
  platform::script_keys("\r");
  pick_list(3, 50, program.colours, items.data(), 40, 22, 0);
  for (int row = 3; row <= 20; ++row) {
    EXPECT_EQ(platform::screen_text(row, 50, 26), std::string(26, ' ')) << row;
    EXPECT_EQ(platform::screen_attr(row, 50), kBlankAttr);
    EXPECT_EQ(platform::screen_char(row, 49), '.');
    EXPECT_EQ(platform::screen_char(row, 76), '.');
  }
  EXPECT_EQ(platform::screen_char(21, 50), '.');
  EXPECT_EQ(platform::screen_text(22, 2, 11), item(8, "KEY HELP"));  // left for the caller
}

TEST_F(PickListTest, EditionOneShowsItsPromptWhileOpen) {
  use_edition(1);
  const auto items = records(40, 22);
  run_open([&] { pick_list(3, 50, program.colours, items.data(), 40, 22, 0); });
  EXPECT_EQ(platform::screen_text(7, 5, 28), "Enter to Select, Esc to Exit");
  EXPECT_EQ(platform::screen_attr(7, 5), kHighOnBackAttr);
  EXPECT_EQ(platform::screen_text(22, 2, 5), ".....");  // no key help in edition 1

  SetUp();
  use_edition(1);
  platform::script_keys(kEsc);
  EXPECT_EQ(pick_list(3, 50, program.colours, items.data(), 40, 22, 0), 0);
  EXPECT_EQ(platform::screen_text(7, 5, 41), std::string(41, ' '));
  EXPECT_EQ(platform::screen_char(7, 4), '.');
}

TEST_F(ViewTextTest, PlacesTheHeadingAboveTheText) {
  const auto lines = records(30, 64, "LINE");
  platform::script_keys(kDown);
  run_open([&] { view_text(4, 6, program.colours, lines.data(), 30, 64, 1, "HEADING"); });
  EXPECT_EQ(platform::screen_text(5, 8, 7), "HEADING");
  EXPECT_EQ(platform::screen_attr(5, 8), kHighOnBackAttr);
  // Text from row 6, 14 lines, frame bottom on row 20.
  EXPECT_EQ(platform::screen_text(6, 8, 7), item(1, "LINE"));
  EXPECT_EQ(platform::screen_text(19, 8, 7), item(14, "LINE"));
  EXPECT_EQ(platform::screen_char(20, 6), '\xC0');
  EXPECT_EQ(platform::screen_char(4, 73), '\xBF');
  EXPECT_EQ(platform::screen_char(6, 7), '\x18');
  EXPECT_EQ(platform::screen_attr(6, 7), kHighOnBackAttr);
  EXPECT_EQ(platform::screen_char(19, 7), '\x19');
  EXPECT_EQ(platform::screen_text(22, 2, 11), item(10, "KEY HELP"));
}

struct ViewCase {
  const char* name;
  std::string keys;
  int top;
  int beeps;
};

TEST_F(ViewTextTest, ScrollsByLineAndByPage) {
  // At row 9 in edition 2, 10 of the 30 lines show, from row 10; the last
  // top line is 20.
  const ViewCase cases[] = {
      {"down", kDown, 1, 0},
      {"down and up", kDown + kUp, 0, 0},
      {"up at the top", kUp, 0, 1},
      {"page down", kPgDn, 10, 0},
      {"page down to the end", times(kPgDn, 3), 20, 1},
      {"end", kEnd, 20, 0},
      {"end and home", kEnd + kHome, 0, 0},
      {"down at the end", kEnd + kDown, 20, 1},
      {"page up", kPgDn + kDown + kPgUp, 1, 0},
      {"page up stops at the top", kDown + kDown + kPgUp, 0, 0},
      {"page up at the top", kPgUp, 0, 1},
      {"keypad digits", "3", 10, 0},
      {"enter and f9 in mode 0 are ignored", "\r" + kF9 + "x", 0, 0},
  };
  const auto lines = records(30, 40, "LINE");
  for (const ViewCase& vc : cases) {
    SCOPED_TRACE(vc.name);
    SetUp();
    platform::script_keys(vc.keys);
    run_open([&] { view_text(9, 10, program.colours, lines.data(), 30, 40, 0, nullptr); });
    EXPECT_EQ(platform::screen_text(10, 12, 7), item(vc.top, "LINE"));
    EXPECT_EQ(platform::screen_text(19, 12, 7), item(vc.top + 9, "LINE"));
    EXPECT_EQ(beeps(), vc.beeps);
  }
}

TEST_F(ViewTextTest, EndsWithEscOrAPrintRequest) {
  const auto lines = records(30, 40, "LINE");
  struct Case {
    int16_t mode;
    std::string keys;
    int16_t result;
  } cases[] = {{0, kEsc, 0}, {0, kF9 + kEsc, 0}, {1, kF9, keys::kF9}, {1, kEsc, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    SetUp();
    platform::script_keys(c.keys);
    EXPECT_EQ(view_text(9, 10, program.colours, lines.data(), 30, 40, c.mode, nullptr), c.result);
    EXPECT_EQ(platform::pending_keys(), "");
    for (int row = 9; row <= 20; ++row) {
      EXPECT_EQ(platform::screen_text(row, 10, 44), std::string(44, ' ')) << row;
    }
    EXPECT_EQ(platform::screen_char(9, 9), '.');
    EXPECT_EQ(platform::screen_char(9, 54), '.');
  }
}

TEST_F(ViewTextTest, DrawOnlyModeLeavesTheWindowAndReadsNoKey) {
  use_edition(1);
  const auto lines = records(8, 24, "STATE");
  EXPECT_EQ(view_text(3, 50, program.colours, lines.data(), 8, 24, -1, nullptr), 0);
  EXPECT_EQ(platform::screen_char(3, 50), '\xDA');
  EXPECT_EQ(platform::screen_text(4, 52, 8), item(0, "STATE"));
  EXPECT_EQ(platform::screen_text(11, 52, 8), item(7, "STATE"));
  EXPECT_EQ(platform::screen_char(12, 50), '\xC0');
  EXPECT_EQ(platform::screen_text(7, 5, 5), ".....");  // no prompt in this mode
}

TEST_F(ViewTextTest, EditionOneLeavesItsPromptAfterClosing) {
  use_edition(1);
  const auto lines = records(40, 25, "HELP");
  platform::script_keys(kDown);
  run_open([&] { view_text(3, 51, program.colours, lines.data(), 40, 25, 0, nullptr); });
  // 25 wide at column 51 is pushed left to 51; 19 lines from row 4.
  EXPECT_EQ(platform::screen_text(4, 51, 7), item(1, "HELP"));
  EXPECT_EQ(platform::screen_text(22, 51, 7), item(19, "HELP"));
  EXPECT_EQ(platform::screen_char(23, 49), '\xC0');
  EXPECT_EQ(platform::screen_char(23, 77), '\xD9');

  SetUp();
  use_edition(1);
  platform::script_keys(kEsc);
  view_text(3, 51, program.colours, lines.data(), 40, 25, 0, nullptr);
  EXPECT_EQ(platform::screen_text(7, 5, 19), "Hit Esc to Continue");
}

class PrintingViewTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() /
           ("wayline_view_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    ListTest::TearDown();
  }
  std::filesystem::path dir_, old_;
};

// What the viewer handed its print function, and the keys still unread then.
struct PrintCall {
  const uint8_t* lines;
  int16_t count;
  int16_t width;
  std::string keys_unread;
};
std::vector<PrintCall> print_calls;
const char* record_print(const uint8_t* lines, int16_t count, int16_t width) {
  print_calls.push_back({lines, count, width, platform::pending_keys()});
  return "Printed: the output went to the file LPT1.TXT";
}

TEST_F(PrintingViewTest, ModeTwoPrintsTheWholeTextBeforeTheFirstKey) {
  const auto lines = records(3, 24, "STATE");
  print_calls.clear();
  platform::script_keys(kEsc);
  EXPECT_EQ(view_text(3, 51, program.colours, lines.data(), 3, 24, 2, nullptr, record_print), 0);
  ASSERT_EQ(print_calls.size(), 1u);
  EXPECT_EQ(print_calls[0].lines, lines.data());
  EXPECT_EQ(print_calls[0].count, 3);
  EXPECT_EQ(print_calls[0].width, 24);
  EXPECT_EQ(print_calls[0].keys_unread, kEsc);
  EXPECT_EQ(platform::screen_text(22, 2, 11), item(10, "KEY HELP"));
  // Once it is printed, the second line tells what became of the output.
  EXPECT_EQ(platform::screen_text(23, 2, 76), std::string(15, ' ') +
                                                  "Printed: the output went to the file LPT1.TXT" +
                                                  std::string(16, ' '));
}

TEST_F(PrintingViewTest, ModeTwoWithoutAPrintFunctionOnlyViews) {
  const auto lines = records(3, 24, "STATE");
  platform::script_keys(kEsc);
  EXPECT_EQ(view_text(3, 51, program.colours, lines.data(), 3, 24, 2, nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists("printer"));
  EXPECT_EQ(platform::screen_text(22, 2, 11), item(10, "KEY HELP"));
}

TEST_F(PrintingViewTest, KeyHelpTellsWhetherTheTextCanBePrinted) {
  // Modes -1 and 0 cannot print (pair 12); modes 1 and 2 can (pair 10,
  // shown again once mode 2 has printed).
  struct Case {
    int16_t mode;
    int pair;
  } cases[] = {{-1, 12}, {0, 12}, {1, 10}, {2, 10}};
  const auto lines = records(3, 24, "STATE");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    ListTest::SetUp();
    if (c.mode == -1) {
      view_text(3, 51, program.colours, lines.data(), 3, 24, c.mode, nullptr);
    } else {
      run_open([&] { view_text(3, 51, program.colours, lines.data(), 3, 24, c.mode, nullptr); });
    }
    EXPECT_EQ(platform::screen_text(22, 2, 11), item(c.pair, "KEY HELP"));
    EXPECT_EQ(platform::screen_text(23, 2, 11), item(c.pair + 1, "KEY HELP"));
  }
}

TEST_F(PrintingViewTest, ModeOnePrintsNothing) {
  const auto lines = records(3, 24, "STATE");
  print_calls.clear();
  platform::script_keys(kF9);
  EXPECT_EQ(view_text(3, 51, program.colours, lines.data(), 3, 24, 1, nullptr, record_print), 67);
  EXPECT_TRUE(print_calls.empty());
  EXPECT_FALSE(std::filesystem::exists("printer"));
}

TEST_F(ListTest, KeyHelpPairsNeedTheirWholeLinesInTheFile) {
  program.key_help_size = 76 * 19;  // the last pair lacks its second line
  draw_key_help(18);
  EXPECT_EQ(platform::screen_text(22, 2, 5), ".....");
  draw_key_help(16);
  EXPECT_EQ(platform::screen_text(22, 2, 11), item(16, "KEY HELP"));
  EXPECT_EQ(platform::screen_text(23, 2, 11), item(17, "KEY HELP"));
  use_edition(1);
  draw_key_help(2);
  EXPECT_EQ(platform::screen_text(22, 2, 11), item(16, "KEY HELP"));
}

TEST_F(ListTest, AnEmptyPageDrawsAndBlanksNothing) {
  const auto lines = records(3, 58, "LEG");
  draw_list_page(lines.data(), 8, 10, 0, 58, program.colours);
  EXPECT_EQ(platform::screen_text(7, 10, 58), std::string(58, '.'));
  draw_list_page(lines.data(), 8, 10, 2, 58, program.colours);
  EXPECT_EQ(platform::screen_text(8, 10, 6), item(0, "LEG"));
  EXPECT_EQ(platform::screen_text(9, 10, 6), item(1, "LEG"));
  EXPECT_EQ(platform::screen_attr(9, 10), kNormalAttr);
  EXPECT_EQ(platform::screen_char(7, 10), '.');
  EXPECT_EQ(platform::screen_char(10, 10), '.');
}

}  // namespace
