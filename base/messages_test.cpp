/*
 * Checks the beep, the operator messages and the fatal errors against a simulated screen, keyboard
 * and pair of output streams. set_message only records a code in the global ProgramState;
 * show_message then draws it, waits for a key and erases it. A fatal error ends in a ProgramExit
 * exception, after which the tests look at the text, its destination, the exit status and the
 * scratch files. A wait with no scripted key also ends in ProgramExit, which lets a test stop
 * while a message is still on the screen.
 */
#include "base/messages.h"

#include <gtest/gtest.h>

#include "base/program_state.h"
#include "platform/test_doubles.h"
#include "platform/test_files.h"
#include "screen/operator_message.h"
#include "screen/video.h"

namespace {

using platform::captured_output;
using platform::screen_attr;
using platform::screen_row;
using platform::screen_text;

const std::string kClosing = "\n\nThis is a Fatal Error\nExecution Terminated";

struct MessagesTest : ::testing::Test {
  test_files::TempDir temp_dir;
  std::string dir = temp_dir.path;
  test_files::ScopedCwd cwd{dir};
  void SetUp() override {
    platform::use_test_doubles();
    reset_program_state();
    // Foreground 14 on background 1 gives the attribute 0x1E that the drawn messages are checked
    // for.
    program.message_fore = 14;
    program.screen_back = 1;
  }
  // Returns the status of whatever ended the run: the code's own exit status, or that of the test
  // keyboard if the wait for a key ran dry first.
  int fatal_status(int16_t code) {
    try {
      fatal_error(code);
    } catch (const platform::ProgramExit& exit) {
      return exit.status;
    }
    return -1;
  }
};

// Length 0 is silent whatever the pitch. Pitch 0 is tested before a negative length, so {0, -5}
// still writes the bell character while {880, -5} does nothing. A real tone counts as a bell but
// writes no output.
TEST_F(MessagesTest, BeepFollowsTheSettings) {
  struct Case {
    int16_t pitch, length;
    std::string output;
    int bells;
  } cases[] = {{0, 0, "", 0},   {880, 0, "", 0},      {0, 200, "\a", 1},
               {880, 200, "", 1}, {880, -5, "", 0}, {0, -5, "\a", 1}};
  for (const Case& c : cases) {
    platform::use_test_doubles();
    program.beep_pitch = c.pitch;
    program.beep_length = c.length;
    beep();
    EXPECT_EQ(captured_output(), c.output) << c.pitch << " " << c.length;
    EXPECT_EQ(platform::bell_count(), c.bells) << c.pitch << " " << c.length;
  }
}

TEST_F(MessagesTest, MessageTextIsDrawnAtItsPlaceUntilAKeyComes) {
  // Without a key the wait cannot end: the test keyboard ends the program,
  // leaving the message on the screen to look at.
  struct Case {
    int16_t edition, code, line_row;
    int row, col;
  } cases[] = {
      {2, 1, 9, 9, 48},
      {2, 6, 9, 20, 2},
      {2, 21, 9, 20, 25},
      {2, 25, 4, 20, 22},
      {1, 3, 7, 7, 2},
      {1, 6, 7, 7, 2},
      {1, 21, 7, 7, 25},
      {1, 30, 7, 7, 22},
      {2, kReportNotWritten, 9, 20, 2},
      {1, kReportNotWritten, 7, 7, 2},
      {2, kNoRoadReaches, 9, 9, 48},
      {1, kNoRoadReaches, 7, 7, 2},
  };
  // In edition 2 a message with column 0 goes beside the edited line, at column 48 of line_row,
  // and the others go to row 20 at their own column. Edition 1 puts both kinds on its row 7, with
  // column 2 in place of 0.
  for (const Case& c : cases) {
    platform::use_test_doubles();
    clear_screen(1);
    program.edition = c.edition;
    set_message(c.code);
    EXPECT_THROW(show_message(c.line_row), platform::ProgramExit);
    const std::string text = message_text(c.code);
    EXPECT_EQ(screen_text(c.row, c.col, static_cast<int>(text.size())), text) << c.code;
    EXPECT_EQ(screen_attr(c.row, c.col), 0x1E);
  }
}

TEST_F(MessagesTest, ErasingBlanksOnlyTheMessageAreas) {
  // A screen full of x makes each blanked cell visible.
  const std::string full(80, 'x');
  for (int16_t edition : {int16_t{1}, int16_t{2}}) {
    platform::use_test_doubles();
    program.edition = edition;
    for (int16_t row = 0; row < 25; ++row) put_text(full.c_str(), 7, 0, row, 0);
    set_message(3);
    platform::script_keys("k");
    show_message(9);
    EXPECT_EQ(platform::pending_keys(), "k");   // the key is left for the screen loop
    if (edition == 1) {
      // Edition 1 blanks columns 1 to 42 of row 7: 1 + 42 + 37 = 80.
      EXPECT_EQ(screen_row(7), "x" + std::string(42, ' ') + std::string(37, 'x'));
      EXPECT_EQ(screen_attr(7, 1), 0x10);
      EXPECT_EQ(screen_row(9), full);
      EXPECT_EQ(screen_row(20), full);
    } else {
      // Edition 2 blanks columns 48 to 78 beside the line and columns 1 to 78 of row 20, though
      // code 3 is drawn only beside the line.
      EXPECT_EQ(screen_row(9), std::string(48, 'x') + std::string(31, ' ') + "x");
      EXPECT_EQ(screen_row(20), "x" + std::string(78, ' ') + "x");
      EXPECT_EQ(screen_row(7), full);
    }
  }
}

TEST_F(MessagesTest, NoPendingMessageShowsAndWaitsForNothing) {
  program.edition = 2;
  show_message(9);   // no key scripted: returning at once is the only way out
  EXPECT_EQ(platform::bell_count(), 0);
}

TEST_F(MessagesTest, LastRecordedMessageWinsAndTextlessCodesStillWait) {
  program.edition = 2;
  set_message(1);
  // Code 12 has no entry in the message table, yet set_message records it over code 1.
  set_message(12);
  EXPECT_EQ(program.message_code, 12);
  EXPECT_EQ(message_text(12), nullptr);
  EXPECT_THROW(show_message(9), platform::ProgramExit);   // waited for a key
  // Zero cells mean that nothing was drawn there, neither the text of the overwritten code 1 nor
  // blanks.
  EXPECT_EQ(screen_text(9, 48, 4), std::string(4, '\0'));
}

TEST_F(MessagesTest, FatalErrorInteractiveClearsWritesFromRow10AndWaits) {
  put_text("old picture", 7, 1, 3, 3);
  test_files::write_file(dir + "/wayline.rep", "stale");
  // delete_scratch_files asks for "printer"; the upper-case name must go as well, since DOS file
  // names ignore case.
  test_files::write_file(dir + "/PRINTER", "stale");
  platform::script_keys("q");
  EXPECT_EQ(fatal_status(4), 14);
  EXPECT_EQ(captured_output(), "\nERROR 4" + kClosing);
  // The leading newline moves the text from row 10 to row 11, and the two before the closing text
  // leave row 12 empty.
  EXPECT_EQ(screen_text(11, 0, 8), "ERROR 4 ");
  EXPECT_EQ(screen_text(13, 0, 22), "This is a Fatal Error ");
  EXPECT_EQ(screen_text(14, 0, 21), "Execution Terminated ");
  EXPECT_EQ(screen_row(3), std::string(80, ' '));
  EXPECT_EQ(screen_attr(3, 3), 0x07);
  EXPECT_EQ(platform::pending_keys(), "q");   // waited, and left the key
  EXPECT_FALSE(test_files::exists(dir + "/wayline.rep"));
  EXPECT_FALSE(test_files::exists(dir + "/PRINTER"));
}

TEST_F(MessagesTest, FatalErrorWithoutAKeyKeepsWaiting) {
  // 99 comes from the test keyboard. The wait stands before the deletion and the exit in
  // end_fatally, so the error's own status, 12, is never reached.
  EXPECT_EQ(fatal_status(2), 99);   // the test keyboard ran dry while it waited
}

TEST_F(MessagesTest, FatalErrorInBatchModeNeitherClearsNorWaits) {
  program.batch_mode = 1;
  put_text("job screen", 7, 1, 20, 3);
  test_files::write_file(dir + "/wayline.srp", "stale");
  EXPECT_EQ(fatal_status(4), 14);
  EXPECT_EQ(captured_output(), "\nERROR 4" + kClosing);
  // Batch mode skips the blanking, so what the job had drawn stays.
  EXPECT_EQ(screen_text(20, 3, 10), "job screen");
  EXPECT_FALSE(test_files::exists(dir + "/wayline.srp"));
}

TEST_F(MessagesTest, EveryFatalTextExactly) {
  struct Case {
    int16_t code;
    std::string own;
  } cases[] = {
      {2, "\nSystem File Missing\nExecution Terminated"},
      {3, "\nFile May Not be Opened\nSystem Limit Reached"},
      {4, "\nERROR 4"},
      {5, "\nNetwork Not Properly Specified"},
      {6, "\nInput File Can Not Be Opened"},
      {7, "\nOutput File Can Not Be Opened"},
      {8, "\nImproper Specification of Input Columns"},
      {9, "\nWayline System is not Properly Installed"},
      {0, ""},
      {12, ""},
      {-1, ""},
  };
  program.batch_mode = 1;
  // The pitch is still 0, so a nonzero length selects the bell character instead of a tone.
  program.beep_length = 100;   // the bell character
  for (const Case& c : cases) {
    // Each code has an exit status of its own, 10 above it; one without a
    // text is still a failure.
    const int status = c.code >= 1 && c.code <= 9 ? 10 + c.code : 255;
    // Standard output a terminal: there, after the bell, as the DOS console
    // showed it.
    platform::use_test_doubles();
    EXPECT_EQ(fatal_status(c.code), status) << c.code;
    EXPECT_EQ(captured_output(), "\a" + c.own + kClosing) << c.code;
    EXPECT_EQ(platform::captured_errors(), "") << c.code;
    // Standard output read by a script: the text on standard error, whole
    // lines, no bell; nothing on standard output.
    platform::use_test_doubles();
    // With neither stream a terminal, the console gets nothing and the beep is skipped along with
    // the text.
    platform::set_output_terminals(false, false);
    EXPECT_EQ(fatal_status(c.code), status) << c.code;
    EXPECT_EQ(captured_output(), "") << c.code;
    // Only one leading newline is dropped. A code without text of its own therefore still starts
    // with an empty line, the second newline of the closing text.
    EXPECT_EQ(platform::captured_errors(),
              (c.own.empty() ? kClosing.substr(1) : c.own.substr(1) + kClosing) + "\n")
        << c.code;
  }
  program.beep_length = 0;
  // The screen drawn on the controlling terminal while standard output is
  // redirected: the screen shows the text, and standard error gets it too
  // unless it is that terminal.
  program.batch_mode = 0;
  // The screen shows the text in both rounds; standard error gets a copy only when it is not a
  // terminal itself.
  for (const bool error_terminal : {false, true}) {
    platform::use_test_doubles();
    platform::set_output_terminals(false, error_terminal);
    // batch_mode is 0 here, so the error waits and needs a key to finish.
    platform::script_keys("q");
    EXPECT_EQ(fatal_status(6), 16);
    EXPECT_EQ(screen_text(11, 0, 28), "Input File Can Not Be Opened");
    EXPECT_EQ(platform::captured_errors(),
              error_terminal ? "" : "Input File Can Not Be Opened" + kClosing + "\n");
  }
  // Code 1 is tested apart because its text carries the free memory, which has no fixed value.
  program.batch_mode = 1;
  platform::use_test_doubles();
  fatal_status(1);
  const std::string out = captured_output();
  const std::string head = "\nInsufficent Memory\nExecution Terminated\nStorage: ";
  ASSERT_EQ(out.substr(0, head.size()), head);
  // The amount is masked to 16 bits and printed in hexadecimal, right-aligned in five places:
  // 0x2A0 would appear as two blanks and "2A0". The closing text must follow right after these
  // five characters.
  const std::string storage = out.substr(head.size(), 5);
  EXPECT_EQ(storage.find_first_not_of(" 0123456789ABCDEF"), std::string::npos) << storage;
  EXPECT_EQ(out.substr(head.size() + 5), kClosing);
}

TEST_F(MessagesTest, FatalErrorBeepsBeforeItsText) {
  program.batch_mode = 1;
  program.beep_length = 100;
  fatal_status(5);
  // The bell comes even before the newline that opens the text.
  EXPECT_EQ(captured_output(), "\a\nNetwork Not Properly Specified" + kClosing);
}

}  // namespace
