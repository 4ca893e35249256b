#include "instmsg/instmsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/test_doubles.h"
#include "platform/video_memory.h"
#include "tests/scripted_keys.h"

namespace {

using namespace scripted_keys;
using platform::screen_attr;
using platform::screen_text;

const std::string kBlankRow(80, ' ');
const std::string kWaitLine =
    std::string(27, ' ') + "Hit any key to continue..." + std::string(27, ' ');

struct InstMsgTest : ::testing::Test {
  void SetUp() override { platform::use_test_doubles(); }

  int run(std::vector<const char*> args) {
    args.insert(args.begin(), "instmsg");
    return instmsg_main(static_cast<int>(args.size()), args.data());
  }

  // Runs a form that waits for a key with no key to give: the keyboard
  // double ends the program there, leaving the waiting screen to inspect.
  void run_to_key_wait(std::vector<const char*> args) {
    try {
      run(std::move(args));
      FAIL() << "did not wait for a key";
    } catch (const platform::ProgramExit& exit) {
      EXPECT_EQ(exit.status, 99);
    }
  }

  static void expect_cursor(int row, int col) {
    uint8_t r = 0, c = 0;
    platform::bios_get_cursor(&r, &c);
    EXPECT_EQ(r, row);
    EXPECT_EQ(c, col);
  }

  static void expect_attr(int row, int col, int count, uint8_t attr) {
    for (int i = 0; i < count; ++i) EXPECT_EQ(screen_attr(row, col + i), attr) << row << "," << col + i;
  }

  static void expect_banner() {
    const std::string edge(77, '\xCD');
    EXPECT_EQ(screen_text(0, 0, 80), "\xC9" + edge + "\xBB ");
    EXPECT_EQ(screen_text(2, 0, 80), "\xC8" + edge + "\xBC ");
    const std::string row1 = screen_text(1, 0, 80);
    EXPECT_EQ(row1[0], '\xBA');
    EXPECT_EQ(row1[78], '\xBA');
    EXPECT_EQ(row1.substr(1, 19).find_first_not_of(' '), 0u) << "a notice in columns 1-19";
    EXPECT_EQ(row1.substr(20, 12), std::string(12, ' '));
    EXPECT_EQ(row1.substr(32, 33), "Wayline Installation             ");
    EXPECT_EQ(row1.substr(65, 13), "Version 2.20 ");
    for (int row = 0; row < 3; ++row) {
      expect_attr(row, 0, 79, 0x0F);
      EXPECT_EQ(screen_attr(row, 79), 0x07);
    }
  }

  static void expect_blank_rows(int first, int last) {
    for (int row = first; row <= last; ++row) {
      EXPECT_EQ(screen_text(row, 0, 80), kBlankRow) << "row " << row;
      expect_attr(row, 0, 80, 0x07);
    }
  }
};

TEST(InstMsgNumber, ReadsLikeADecimalConversion) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"1", 1},     {"2", 2},   {"  2", 2},  {"+1", 1},         {"-2", -2},
               {"2abc", 2},  {"x", 0},   {"", 0},     {"- 1", 0},        {"007", 7},
               {"\t1", 1},   {"99999999999999999999", 2147483647}, {"-99999999999999999999", -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(instmsg_number(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(InstMsgTest, NoArgumentsLeavesTheBannerAndTheCursorBelowIt) {
  EXPECT_EQ(run({}), 0);
  expect_banner();
  expect_blank_rows(3, 24);
  expect_cursor(6, 1);
}

TEST_F(InstMsgTest, DriveLetterErrorBeepsAndWaits) {
  run_to_key_wait({"1"});
  expect_banner();
  EXPECT_EQ(platform::bell_count(), 1);
  EXPECT_EQ(screen_text(7, 0, 80),
            "    Error: You must specify the letter of the drive to install Wayline on.      ");
  EXPECT_EQ(screen_text(8, 0, 80),
            "           For example, to install Wayline on the C-drive, enter:               ");
  EXPECT_EQ(screen_text(10, 33, 12), "a:install c ");
  expect_attr(7, 4, 70, 0x07);
  expect_attr(10, 33, 11, 0x0F);
  EXPECT_EQ(screen_text(24, 0, 80), kWaitLine);
  expect_attr(24, 0, 80, 0x0F);
  for (int row : {3, 4, 5, 6, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23})
    EXPECT_EQ(screen_text(row, 0, 80), kBlankRow) << "row " << row;
  expect_cursor(255, 255);
}

TEST_F(InstMsgTest, ExitCodeIsTheFirstByteOfTheKey) {
  const struct {
    std::string key;
    int code;
    std::string left;
  } cases[] = {{kEsc, keys::kEsc, ""}, {kEnter, keys::kEnter, ""},
               {kF1, keys::kExtended, kF1.substr(1)}, {"y", 'y', ""}, {"\xe9", 0xE9, ""}};
  for (const char* form : {"1", "2", "7"}) {
    for (const auto& c : cases) {
      platform::use_test_doubles();
      platform::script_keys(c.key);
      EXPECT_EQ(run({form}), c.code) << form;
      EXPECT_EQ(platform::pending_keys(), c.left) << "the scan code stays unread";
      EXPECT_EQ(screen_text(24, 0, 80), kWaitLine) << "the screen stays";
      expect_cursor(255, 255);
    }
  }
}

TEST_F(InstMsgTest, CompletionShowsFiveLines) {
  run_to_key_wait({"2"});
  expect_banner();
  const struct {
    int row, col;
    const char* text;
    uint8_t attr;
  } lines[] = {{7, 18, "Wayline installation procedure complete.", 0x07},
               {9, 19, "Remove the final installation diskette.", 0x07},
               {12, 12, "Make sure that your CONFIG.SYS file contains the line:", 0x0F},
               {14, 34, "FILES = 15", 0x0F},
               {18, 22, "Enter WAYLINE to run the package.", 0x07}};
  for (const auto& line : lines) {
    const int length = static_cast<int>(std::string(line.text).size());
    EXPECT_EQ(screen_text(line.row, 0, 80), std::string(static_cast<size_t>(line.col), ' ') +
                                                line.text +
                                                std::string(80 - line.col - length, ' '));
    expect_attr(line.row, line.col, length, line.attr);
  }
  expect_attr(14, 17, 17, 0x0F);
  EXPECT_EQ(platform::bell_count(), 0);
  EXPECT_EQ(screen_text(24, 0, 80), kWaitLine);
}

TEST_F(InstMsgTest, OtherNumbersShowOnlyTheBannerAndTheWaitLine) {
  for (const char* argument : {"7", "x", "0", "-1", "12"}) {
    platform::use_test_doubles();
    run_to_key_wait({argument});
    expect_banner();
    expect_blank_rows(3, 23);
    EXPECT_EQ(screen_text(24, 0, 80), kWaitLine) << argument;
    EXPECT_EQ(platform::bell_count(), 0);
  }
}

TEST_F(InstMsgTest, DisketteChangePutsTheArgumentsInTheGaps) {
  run_to_key_wait({"3", "4"});
  expect_banner();
  EXPECT_EQ(screen_text(7, 0, 80), "    Step      Instructions" + std::string(54, ' '));
  EXPECT_EQ(screen_text(8, 0, 80),
            "    ____      " + std::string(59, '_') + std::string(7, ' '));
  EXPECT_EQ(screen_text(10, 0, 80),
            "     1.       Remove Wayline installation diskette 3." + std::string(27, ' '));
  EXPECT_EQ(screen_text(12, 0, 80),
            "     2.       Insert Wayline installation diskette 4 in floppy drive." +
                std::string(11, ' '));
  expect_attr(7, 4, 75, 0x07);
  expect_attr(12, 4, 73, 0x07);
  EXPECT_EQ(screen_text(24, 0, 80), kWaitLine);
  expect_cursor(255, 255);
}

TEST_F(InstMsgTest, DisketteChangeClearsTheScreenAfterTheKey) {
  platform::script_keys(kF10);
  EXPECT_EQ(run({"1", "2"}), 0);
  expect_blank_rows(0, 24);
  expect_cursor(255, 255);
}

TEST_F(InstMsgTest, LongDisketteNamesRunOverAndStopAtTheEdge) {
  const std::string take_out(40, 'A');
  run_to_key_wait({take_out.c_str(), "Program"});
  EXPECT_EQ(screen_text(10, 51, 29), std::string(29, 'A'));
  EXPECT_EQ(screen_text(12, 44, 36), "skette Programoppy drive.           ");
}

TEST_F(InstMsgTest, ThreeOrMoreArgumentsBlankTheScreen) {
  EXPECT_EQ(run({"a", "b", "c"}), 0);
  expect_blank_rows(0, 24);
  EXPECT_EQ(run({"a", "b", "c", "d"}), 0);
  expect_blank_rows(0, 24);
  expect_cursor(6, 1);
}

}  // namespace
