// In-process replacements of the console and the terminal for tests: a
// scripted keyboard, an inspectable screen, captured standard output and an
// exit that returns to the test instead of ending the process.
#pragma once
#include <cstdint>
#include <string>

#include "platform/system.h"   // ProgramExit, thrown by platform_exit under the doubles

namespace platform {

// Switches the layer to the test doubles (no terminal is ever touched) and
// clears them: blank video memory, cursor at 0,0, no keys, no output.
void use_test_doubles();
// Appends key bytes to the scripted keyboard. When the script runs dry,
// console_read_key ends the program with platform_exit(99) so a test never hangs.
void script_keys(const std::string& bytes);
std::string pending_keys();
// Everything written to standard output since use_test_doubles.
std::string captured_output();
void clear_captured_output();
// Everything written to standard error (error_write) since use_test_doubles
// or clear_captured_output.
std::string captured_errors();
// What stdout_is_terminal and stderr_is_terminal answer (true and false
// after use_test_doubles).
void set_output_terminals(bool stdout_terminal, bool stderr_terminal);
// Number of bells (terminal beeps) so far.
int bell_count();
// The two key bytes of an extended key: a zero, then its scan code.
std::string extended_key(int scan);
// The status with which run ended the program (a fatal error), or -1 when
// it returned.
template <typename F>
int exit_status_of(F&& run) {
  try {
    run();
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
  return -1;
}

// Screen inspection of the buffer in use.
char screen_char(int row, int col);
uint8_t screen_attr(int row, int col);
std::string screen_text(int row, int col, int count);
std::string screen_row(int row);

}  // namespace platform
