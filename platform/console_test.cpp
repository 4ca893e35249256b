#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/layer.h"
#include "platform/system.h"
#include "platform/test_doubles.h"
#include "platform/video_memory.h"
#include "tests/scripted_keys.h"

namespace {
namespace layer_keys = platform::layer::terminal_keys;
namespace dos = scripted_keys;

struct ConsoleTest : ::testing::Test {
  void SetUp() override { platform::use_test_doubles(); }
};

TEST_F(ConsoleTest, KeyStatusDoesNotConsumeTheKey) {
  platform::script_keys("a");
  EXPECT_TRUE(platform::console_key_waiting());
  EXPECT_TRUE(platform::console_key_waiting());
  EXPECT_EQ(platform::console_read_key(), 'a');
  EXPECT_FALSE(platform::console_key_waiting());
}

TEST_F(ConsoleTest, ScriptRunningDryEndsTheProgram) {
  platform::script_keys(scripted_keys::kF1);
  EXPECT_EQ(platform::console_read_key(), keys::kExtended);
  EXPECT_EQ(platform::console_read_key(), keys::kF1);
  try {
    platform::console_read_key();
    FAIL() << "read past the script";
  } catch (const platform::ProgramExit& exit) {
    EXPECT_EQ(exit.status, 99);
  }
}

TEST_F(ConsoleTest, EndlessPollingOfAnEmptyKeyboardEnds) {
  EXPECT_THROW(
      {
        while (!platform::console_key_waiting()) {
        }
      },
      platform::ProgramExit);
}

TEST_F(ConsoleTest, PollingBetweenPiecesOfWorkIsNotAWait) {
  // A job that checks for a key after every record must never be taken for
  // a loop waiting on an empty keyboard.
  uint8_t* cells = platform::video_memory(platform::kColourSegment);
  for (int i = 0; i < 200000; ++i) {
    cells[0] = static_cast<uint8_t>(i);
    ASSERT_FALSE(platform::console_key_waiting());
    platform::video_memory(platform::kColourSegment);
  }
}

TEST_F(ConsoleTest, OutputBeforeAnyScreenUseLeavesVideoMemoryAlone) {
  platform::console_write("ERROR\n");
  EXPECT_EQ(platform::captured_output(), "ERROR\n");
  EXPECT_EQ(platform::screen_char(0, 0), '\0');
}

TEST_F(ConsoleTest, OutputIsTheTeletypeOnceTheScreenIsInUse) {
  platform::bios_set_cursor(10, 0);
  platform::console_write("\nERROR 4\n\nEnd");
  EXPECT_EQ(platform::screen_text(11, 0, 7), "ERROR 4");
  EXPECT_EQ(platform::screen_text(13, 0, 3), "End");
  uint8_t row = 0, col = 0;
  platform::bios_get_cursor(&row, &col);
  EXPECT_EQ(row, 13);
  EXPECT_EQ(col, 3);
  EXPECT_EQ(platform::captured_output(), "\nERROR 4\n\nEnd");
}

TEST_F(ConsoleTest, TeletypeWrapsAndScrollsAtTheBottom) {
  platform::bios_set_cursor(24, 78);
  platform::console_write("xyz");
  EXPECT_EQ(platform::screen_text(23, 78, 2), "xy");
  EXPECT_EQ(platform::screen_char(24, 0), 'z');
  platform::console_write("\n");
  EXPECT_EQ(platform::screen_char(23, 0), 'z');
  EXPECT_EQ(platform::screen_char(24, 0), ' ');
}

TEST_F(ConsoleTest, BellsAreCountedNotShown) {
  platform::console_write("\a");
  platform::speaker_tone(440, 200);
  EXPECT_EQ(platform::bell_count(), 2);
  platform::bios_set_cursor(0, 0);
  platform::console_write("\a");
  EXPECT_EQ(platform::bell_count(), 3);
  EXPECT_EQ(platform::screen_char(0, 0), '\0');
}

TEST_F(ConsoleTest, BellLeavesTheCursorWhereItIs) {
  // A warning beep while the cursor is parked below the screen must not
  // bring the cursor back into view.
  const struct {
    uint8_t row, col;
  } cursors[] = {{255, 255}, {25, 0}, {12, 40}};
  for (const auto& at : cursors) {
    platform::bios_set_cursor(at.row, at.col);
    platform::console_write("\a");
    uint8_t row = 0, col = 0;
    platform::bios_get_cursor(&row, &col);
    EXPECT_EQ(row, at.row);
    EXPECT_EQ(col, at.col);
  }
}

TEST(TerminalKeys, TranslatedIntoDosKeyBytes) {
  struct Case {
    int key;
    bool key_code;
    std::string bytes;
  } cases[] = {
      {'a', false, "a"},
      {'\n', false, dos::kEnter},
      {'\r', false, dos::kEnter},
      {27, false, dos::kEsc},
      {127, false, dos::kBackspace},
      {'\t', false, dos::kTab},
      {0x00FC, false, "\x81"},   // u with diaeresis, code page 437
      {0x20AC, false, ""},       // no code page 437 character: ignored
      {layer_keys::kF1, true, dos::kF1},
      {layer_keys::kF10, true, dos::kF10},
      {layer_keys::kUp, true, dos::kUp},
      {layer_keys::kDown, true, dos::kDown},
      {layer_keys::kLeft, true, dos::kLeft},
      {layer_keys::kRight, true, dos::kRight},
      {layer_keys::kHome, true, dos::kHome},
      {layer_keys::kEnd, true, dos::kEnd},
      {layer_keys::kPageUp, true, dos::kPgUp},
      {layer_keys::kPageDown, true, dos::kPgDn},
      {layer_keys::kInsert, true, dos::kIns},
      {layer_keys::kDelete, true, dos::kDel},
      {layer_keys::kBackspace, true, dos::kBackspace},
      {layer_keys::kEnter, true, dos::kEnter},
  };
  for (const Case& c : cases) {
    std::deque<uint8_t> keys;
    platform::layer::translate_key(c.key, c.key_code, &keys);
    EXPECT_EQ(std::string(keys.begin(), keys.end()), c.bytes) << c.key;
  }
}

}  // namespace
