#include "platform/test_doubles.h"

#include <cstring>

#include "platform/layer.h"

namespace platform {

using layer::state;

void use_test_doubles() {
  layer::LayerState& s = state();
  s.mode = layer::Mode::doubles;
  s.screen_in_use = false;
  std::memset(s.mono, 0, sizeof s.mono);
  std::memset(s.colour, 0, sizeof s.colour);
  s.segment = kColourSegment;
  s.cursor_row = 0;
  s.cursor_col = 0;
  s.keys.clear();
  s.input_ended = false;
  s.after_extended = false;
  s.captured.clear();
  s.captured_errors.clear();
  s.stdout_terminal = true;
  s.stderr_terminal = false;
  s.bells = 0;
  s.dry_polls = 0;
}

void script_keys(const std::string& bytes) {
  for (char c : bytes) state().keys.push_back(static_cast<uint8_t>(c));
  state().dry_polls = 0;
}

std::string pending_keys() { return std::string(state().keys.begin(), state().keys.end()); }

std::string captured_output() { return state().captured; }

void clear_captured_output() {
  state().captured.clear();
  state().captured_errors.clear();
}

std::string captured_errors() { return state().captured_errors; }

void set_output_terminals(bool stdout_terminal, bool stderr_terminal) {
  state().stdout_terminal = stdout_terminal;
  state().stderr_terminal = stderr_terminal;
}

std::string extended_key(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

int bell_count() { return state().bells; }

namespace {
bool on_screen(int row, int col) { return row >= 0 && row < kRows && col >= 0 && col < kCols; }
}  // namespace

char screen_char(int row, int col) {
  if (!on_screen(row, col)) return '\0';
  return static_cast<char>(layer::shown_memory()[row * kRowStride + col * kCellBytes]);
}

uint8_t screen_attr(int row, int col) {
  if (!on_screen(row, col)) return 0;
  return layer::shown_memory()[row * kRowStride + col * kCellBytes + 1];
}

std::string screen_text(int row, int col, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += screen_char(row, col + i);
  return text;
}

std::string screen_row(int row) { return screen_text(row, 0, kCols); }

}  // namespace platform
