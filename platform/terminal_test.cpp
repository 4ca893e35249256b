#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/layer.h"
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
    if (term == nullptr) unsetenv("TERM");
    else setenv("TERM", term, 1);
    platform::layer::state().mode = platform::layer::Mode::unset;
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
  const Outcome outcome = run_on_pty(GetParam(), true);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.output.find("set TERM"), std::string::npos) << outcome.output;
}

TEST_P(TerminalWithoutCursorTest, LeavesAProgramThatReadsNoKeysAtWork) {
  const Outcome outcome = run_on_pty(GetParam(), false);
  EXPECT_EQ(outcome.status, 7);
  EXPECT_EQ(outcome.output.find("set TERM"), std::string::npos) << outcome.output;
}

const char* const kUnusableTerminals[] = {nullptr, "dumb", "no-such-terminal-kind"};
INSTANTIATE_TEST_SUITE_P(Terms, TerminalWithoutCursorTest,
                         ::testing::ValuesIn(kUnusableTerminals));

}  // namespace
