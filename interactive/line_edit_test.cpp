#include "interactive/line_edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/program_state.h"
#include "platform/test_doubles.h"
#include "screen/video.h"
#include "tests/scripted_keys.h"

namespace {

constexpr int16_t kBack = 1;
constexpr int16_t kNormal = 15;
constexpr int16_t kHigh = 14;
constexpr int16_t kHighBack = 7;
constexpr int16_t kRow = 9;
constexpr int16_t kCol = 15;

using namespace scripted_keys;

const char* const kAltoona = "12345 ALTOONA       PA";   // a full 22-character label

class LineEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::use_test_doubles();
    reset_program_state();
    program.edition = 2;
    program.colours = {kNormal, 11, kHigh, kHighBack};
    program.screen_back = kBack;
    screen_init();
    clear_screen(kBack);
  }

  // Edits `initial` with the keys; the editor's result, the caller's text
  // afterwards in text_.
  int16_t edit(const char* initial, const std::string& keys) {
    std::memset(text_, 0, sizeof text_);
    std::strcpy(text_, initial);
    platform::script_keys(keys);
    return line_edit(kRow, kCol, program.colours, text_, 22);
  }

  // The field as shown, the 22 cells of the line.
  static std::string field() { return platform::screen_text(kRow, kCol, 22); }

  static int16_t cursor_column() {
    int16_t row = 0, col = 0;
    get_cursor(&row, &col);
    return col;
  }

  // Edits until the keys run dry, leaving the field on the screen.
  void edit_open(const char* initial, const std::string& keys) {
    try {
      edit(initial, keys);
      ADD_FAILURE() << "the editor returned";
    } catch (const platform::ProgramExit&) {
    }
  }

  char text_[80];
};

struct EditCase {
  const char* name;
  const char* initial;
  std::string keys;
  int16_t result;
  const char* text;  // the caller's text afterwards
};

TEST_F(LineEditTest, KeysEditTheLine) {
  const EditCase cases[] = {
      {"a digit at the start replaces a label", kAltoona, "6\r", 1, "6"},
      {"a letter in the city drops the zip code", kAltoona, "\tb\r", 16, "BLTOONA       PA"},
      {"typing at the start replaces the text", "PITTSBURGH PA", "erie pa\r", 7, "ERIE PA"},
      {"other characters are ignored", "PITTSBURGH PA", ",/#\x01\r", 13, "PITTSBURGH PA"},
      {"hyphen, apostrophe and point are typed as they are", "", "wilkes-barre pa\r", 15,
       "WILKES-BARRE PA"},
      {"an apostrophe and a point", "", "coeur d'alene st. id\r", 20, "COEUR D'ALENE ST. ID"},
      {"stars and blanks can be typed", "", "pitt*pa\r", 7, "PITT*PA"},
      // Code page 437: a letter with its capital keeps its accent (\xA4 n
      // with tilde, \xA5 its capital); one without a capital is its base
      // letter; a currency sign is no letter.
      {"accented letters are typed", "", "espa\xA4ola nm\r", 11, "ESPA\xA5OLA NM"},
      {"and their capitals", "", "ca\xA5on city co\r", 13, "CA\xA5ON CITY CO"},
      {"an accent without a capital", "", "m\xA0s\x82\r", 4, "MAS\x90"},
      {"a currency sign is ignored", "",
       "a\x9C"
       "b\r",
       2, "AB"},
      {"a ZIP+4 code", "", "15201-1234\r", 10, "15201-1234"},
      {"a digit in the city keeps the zip code", kAltoona, "\t9\r", 22, "12345 9LTOONA       PA"},
      {"only the first edit replaces", "", "ab" + kHome + "c\r", 2, "CB"},
      {"leading blanks stay", "", " abc\r", 4, " ABC"},
      {"enter on a blank field", "", "\r", 0, ""},
      {"enter on blanks", "", "   \r", 0, ""},
      {"backspace deletes before the cursor", "ERIE PA", kEnd + "\b\b\b\r", 4, "ERIE"},
      {"backspace at the start does nothing", "ERIE PA", "\b\r", 7, "ERIE PA"},
      {"del deletes under the cursor", "ERIE PA", kDel + kDel + "\r", 5, "IE PA"},
      {"del at the end of a full field", kAltoona, kEnd + kLeft + kDel + "\r", 21,
       "12345 ALTOONA       P"},
      {"end on a full label, typing is ignored", kAltoona, kEnd + "x\r", 22, kAltoona},
      {"end on a full label, backspace deletes the last", kAltoona, kEnd + "\b\r", 21,
       "12345 ALTOONA       P"},
      {"insert mode on a full field loses the last character", kAltoona, kRight + kIns + "z\r", 22,
       "1Z2345 ALTOONA       P"},
      {"overwrite is the start mode", "ERIE PA", kRight + "x\r", 7, "EXIE PA"},
      {"tab jumps to the city and back", "ERIE PA", "\t\t" + kRight + "y\r", 7, "EYIE PA"},
      {"left and right move", "ERIE PA", kRight + kRight + kLeft + "x\r", 7, "EXIE PA"},
      {"typing stays on the last position", "", std::string(25, 'a') + "\r", 22,
       "AAAAAAAAAAAAAAAAAAAAAA"},
  };
  for (const EditCase& ec : cases) {
    SCOPED_TRACE(ec.name);
    SetUp();
    EXPECT_EQ(edit(ec.initial, ec.keys), ec.result);
    EXPECT_STREQ(text_, ec.text);
    EXPECT_EQ(platform::pending_keys(), "");
  }
}

TEST_F(LineEditTest, CityEntryFromALabelKeepsTheCursorAfterTheLetter) {
  edit_open(kAltoona, "\tb");
  EXPECT_EQ(field(), "BLTOONA       PA      ");
  EXPECT_EQ(cursor_column(), kCol + 1);
  EXPECT_EQ(platform::screen_attr(kRow, kCol), kHighBack * 16 + kHigh);
}

TEST_F(LineEditTest, CursorFollowsTheKeys) {
  struct Case {
    const char* initial;
    std::string keys;
    int pos;
  } cases[] = {
      {"ERIE PA", kEnd, 7},
      {"", kEnd, 0},
      {kAltoona, kEnd, 22},
      {"ERIE PA", kEnd + kHome, 0},
      {"ERIE PA", kLeft, 0},
      {"", kRight + kRight, 2},
      {"ERIE PA", "\t", 6},
      {"ERIE PA", kRight + kRight + kRight + kRight + kRight + kRight + kRight + "\t", 0},
      {"", std::string(22, 'a'), 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial);
    SetUp();
    edit_open(c.initial, c.keys);
    EXPECT_EQ(cursor_column(), kCol + c.pos);
  }
  SetUp();
  std::string rights;
  for (int i = 0; i < 30; ++i) rights += kRight;
  edit_open("", rights);
  EXPECT_EQ(cursor_column(), kCol + 21);
}

TEST_F(LineEditTest, FunctionKeysWaitForAChangedEntry) {
  struct Case {
    const char* name;
    const char* initial;
    std::string keys;
    int16_t result;
  } cases[] = {
      {"unchanged line", "ERIE PA", kF10, -keys::kF10},
      {"up and down", "ERIE PA", kUp, -keys::kUp},
      {"down", "", kDown, -keys::kDown},
      {"f1", kAltoona, kF1, -keys::kF1},
      {"after typing f10 is ignored until enter", "ERIE PA", "x" + kF10 + kDown + "\r", 1},
      {"after typing f10 is ignored until esc", "ERIE PA", "x" + kF10 + kEsc, 0},
      {"a blank first character lets keys through", "ERIE PA", " " + kF10, -keys::kF10},
      {"a full label typed back unchanged lets keys through", kAltoona,
       std::string("12345 ALTOONA       PA") + kF10, -keys::kF10},
      {"deleting counts as a change", "ERIE PA", kDel + kF10 + "\r", 6},
      {"moving does not count", "ERIE PA", kRight + kEnd + "\t" + kF10, -keys::kF10},
      {"other scan codes are ignored", "ERIE PA", kPgDn + kPgUp + "\r", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    EXPECT_EQ(edit(c.initial, c.keys), c.result);
    EXPECT_EQ(platform::pending_keys(), "");
  }
  // The line that hands a key back shows in the highlight colour without the bar.
  SetUp();
  EXPECT_EQ(edit("ERIE PA", kF10), -keys::kF10);
  EXPECT_EQ(field(), "ERIE PA               ");
  EXPECT_EQ(platform::screen_attr(kRow, kCol), kBack * 16 + kHigh);
}

TEST_F(LineEditTest, AnEntryBegunWithABlankLeavesTheLineAsItWas) {
  // A key handed back over such an entry must not leave the line blank while
  // its slot still holds the place the line showed.
  EXPECT_EQ(edit(kAltoona, " " + kF10), -keys::kF10);
  EXPECT_STREQ(text_, kAltoona);
  EXPECT_EQ(field(), kAltoona);
  EXPECT_EQ(platform::screen_attr(kRow, kCol), kBack * 16 + kHigh);
  SetUp();
  EXPECT_EQ(edit("", " X" + kDown), -keys::kDown);
  EXPECT_EQ(field(), std::string(22, ' '));
}

TEST_F(LineEditTest, EscRestoresTheTextAndItsColours) {
  put_text("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", 2, 0, kRow, kCol);
  EXPECT_EQ(edit("ERIE PA", "pitt" + kDel + kEsc), 0);
  EXPECT_STREQ(text_, "ERIE PA");
  EXPECT_EQ(platform::screen_text(kRow, kCol, 23), "ERIE PA                ");
  EXPECT_EQ(platform::screen_attr(kRow, kCol), kBack * 16 + kNormal);
  EXPECT_EQ(platform::screen_attr(kRow, kCol + 22), kBack * 16);
  EXPECT_EQ(platform::screen_char(kRow, kCol + 23), 'X');
}

TEST_F(LineEditTest, ShowsTheFieldPaddedInTheBarColours) {
  edit_open("ERIE PA", "");
  EXPECT_EQ(field(), "ERIE PA               ");
  for (int i = 0; i < 22; ++i) {
    EXPECT_EQ(platform::screen_attr(kRow, kCol + i), kHighBack * 16 + kHigh) << i;
  }
  EXPECT_EQ(cursor_column(), kCol);
}

TEST_F(LineEditTest, InsertModeShiftsTheRestOfTheLine) {
  edit_open("ERIE PA", kRight + kIns + "xy");
  EXPECT_EQ(field(), "EXYRIE PA             ");
  EXPECT_EQ(cursor_column(), kCol + 3);
}

}  // namespace
