#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/layer.h"
#include "platform/test_doubles.h"
#include "platform/video_memory.h"

namespace {

struct Outcome {
  int status = -1;     // exit status of the child, -1 when it did not end by itself
  std::string output;  // what it wrote on the terminal
};

// In a child process on a pseudo-terminal with the given TERM (nullptr:
// none), the program writes video memory and, with read_key, waits for a key
// that is typed at once. A child that gets past it exits with status 7.
Outcome run_on_pty(const char* term, bool read_key) {
  Outcome outcome;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) return outcome;
  if (child == 0) {
#if defined(__SANITIZE_ADDRESS__)
    // The child ends the program where it stands (the terminal's tables
    // still held), as the real program does: no leak report to change its
    // status.
    __lsan_disable();
#endif
    if (term == nullptr) unsetenv("TERM");
    else setenv("TERM", term, 1);
    // The child starts from the layer state of a program just begun, not
    // from what earlier tests left in this process (keys still to be read,
    // the test doubles).
    platform::layer::state() = platform::layer::LayerState{};
    platform::video_memory(platform::kColourSegment)[0] = 'A';
    if (read_key) platform::console_read_key();
    _exit(7);
  }
  if (read_key) (void)!::write(master, "x\r", 2);
  char buffer[512];
  for (;;) {
    pollfd input{master, POLLIN, 0};
    if (::poll(&input, 1, 30000) <= 0) {   // a child that never ends
      kill(child, SIGKILL);
      break;
    }
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    outcome.output.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  close(master);
  return outcome;
}

class TerminalWithoutCursorTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalWithoutCursorTest, RefusesToReadKeysWithANotice) {
  // What an earlier test may leave in this process (the test doubles, a key
  // not read) does not reach the child.
  platform::use_test_doubles();
  platform::script_keys("x");
  const Outcome outcome = run_on_pty(GetParam(), true);
  EXPECT_EQ(outcome.status, 3);
  EXPECT_NE(outcome.output.find("set TERM"), std::string::npos) << outcome.output;
}

TEST_P(TerminalWithoutCursorTest, LeavesAProgramThatReadsNoKeysAtWork) {
  const Outcome outcome = run_on_pty(GetParam(), false);
  EXPECT_EQ(outcome.status, 7);
  EXPECT_EQ(outcome.output.find("set TERM"), std::string::npos) << outcome.output;
}

const char* const kUnusableTerminals[] = {nullptr, "dumb", "no-such-terminal-kind"};
INSTANTIATE_TEST_SUITE_P(Terms, TerminalWithoutCursorTest, ::testing::ValuesIn(kUnusableTerminals),
                         [](const ::testing::TestParamInfo<const char*>& test) {
                           if (test.param == nullptr) return std::string("Unset");
                           std::string name = test.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// What a monochrome adapter makes of attribute bytes.
TEST(MonoLook, DrawsAttributesAsAMonochromeAdapterDoes) {
  struct Case {
    uint8_t attr;
    platform::layer::MonoLook look;   // visible, reverse, underline, bright, blink
  } cases[] = {
      {0x07, {true, false, false, false, false}},   // normal
      {0x0F, {true, false, false, true, false}},    // intense
      {0x01, {true, false, true, false, false}},    // underlined
      {0x09, {true, false, true, true, false}},     // intense underlined
      {0x70, {true, true, false, false, false}},    // reverse
      {0xF0, {true, true, false, false, true}},     // blinking reverse
      {0x87, {true, false, false, false, true}},    // blinking
      {0x00, {false, false, false, false, false}},  // nothing shown
      {0x08, {false, false, false, true, false}},
      {0x88, {false, false, false, true, true}},
      {0x1E, {true, false, false, true, false}},    // a colour: light on dark
      {0x71, {true, false, true, false, false}},    // not reverse: foreground 1 underlines
  };
  for (const Case& c : cases) {
    const platform::layer::MonoLook look = platform::layer::mono_look(c.attr);
    EXPECT_EQ(look.visible, c.look.visible) << int{c.attr};
    EXPECT_EQ(look.reverse, c.look.reverse) << int{c.attr};
    EXPECT_EQ(look.underline, c.look.underline) << int{c.attr};
    EXPECT_EQ(look.bright, c.look.bright) << int{c.attr};
    EXPECT_EQ(look.blink, c.look.blink) << int{c.attr};
  }
}

TEST(SmallNotice, WrapsToFitANarrowTerminal) {
  for (int width : {79, 67, 40, 30, 12}) {
    SCOPED_TRACE(width);
    const std::string first = "Wayline needs a terminal of at least 80 x 25 (this one is " +
                              std::to_string(width) + " x 24).";
    const std::vector<std::string> notice = platform::layer::small_notice_lines(24, width);
    // Every word is there, in order, and no line is wider than the terminal.
    std::string joined;
    for (const std::string& line : notice) {
      EXPECT_LE(line.size(), static_cast<size_t>(width)) << line;
      joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, first + " Enlarge the window to carry on. Esc or Ctrl-C ends the program.");
  }
  EXPECT_EQ(platform::layer::small_notice_lines(24, 40),
            (std::vector<std::string>{
                "Wayline needs a terminal of at least 80", "x 25 (this one is 40 x 24).",
                "Enlarge the window to carry on.", "Esc or Ctrl-C ends the program."}));
  // As many lines as the terminal has rows.
  EXPECT_EQ(platform::layer::small_notice_lines(2, 20).size(), 2u);
}

}  // namespace
