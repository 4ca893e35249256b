// The DOS console over the terminal, the host's standard streams or the test
// doubles.
#include "platform/console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <cstdio>
#include <thread>

#include "platform/command_line.h"
#include "platform/layer.h"
#include "platform/system.h"

namespace platform {

using layer::Mode;
using layer::state;

namespace {

// Consecutive empty key-status answers after which the test keyboard counts
// as run dry: a polling loop must end rather than spin forever.
constexpr long kDryPollLimit = 100000;

// Headless: the next byte of standard input, or -1 at its end (for good:
// no key can come any more).
int read_stdin_byte() {
  layer::terminal_refuse_blind_keys();
  if (state().input_ended) return -1;
  unsigned char byte = 0;
  std::fflush(stdout);
  if (::read(0, &byte, 1) != 1) {
    state().input_ended = true;
    return -1;
  }
  return byte;
}

// A read that no key can answer any more ends the program: a wait for one
// would never end.
[[noreturn]] void end_without_keyboard() {
  error_write(std::string(program_name()) + ": no key can be read: the keyboard input has ended\n");
  platform_exit(kExitNoTerminal);
}

// The teletype of the BIOS: the text goes into the shown buffer at the
// cursor, keeping each cell's attribute; the screen scrolls at the bottom.
void teletype(char c) {
  layer::LayerState& s = state();
  if (c == '\a') {   // the bell sounds; the cursor stays, parked or not
    layer::ring_bell();
    return;
  }
  uint8_t* cells = layer::shown_memory();
  int row = s.cursor_row;
  int col = s.cursor_col;
  if (col >= kCols) col = kCols - 1;
  if (row >= kRows) row = kRows - 1;
  auto scroll_up = [&] {
    for (int i = 0; i < (kRows - 1) * kRowStride; ++i) cells[i] = cells[i + kRowStride];
    for (int i = (kRows - 1) * kRowStride; i < kVideoBytes; i += kCellBytes) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
  };
  auto next_row = [&] {
    if (++row >= kRows) {
      scroll_up();
      row = kRows - 1;
    }
  };
  switch (c) {
    case '\b':
      if (col > 0) --col;
      break;
    case '\n':  // DOS text mode writes a carriage return before it
      col = 0;
      next_row();
      break;
    case '\r':
      col = 0;
      break;
    default:
      cells[row * kRowStride + col * kCellBytes] = static_cast<uint8_t>(c);
      if (++col >= kCols) {
        col = 0;
        next_row();
      }
      break;
  }
  s.cursor_row = static_cast<uint8_t>(row);
  s.cursor_col = static_cast<uint8_t>(col);
}

}  // namespace

namespace layer {

void ring_bell() {
  LayerState& s = state();
  ++s.bells;
  if (s.mode == Mode::terminal) {
    terminal_bell();
  } else if (s.mode != Mode::doubles && ::isatty(1) == 1) {
    // A bell byte in a file or a pipe rings for nobody.
    std::fputc('\a', stdout);
    std::fflush(stdout);
  }
}

}  // namespace layer

namespace {

void (*interrupt_handler)() = nullptr;
bool in_interrupt = false;
constexpr int kCtrlC = 3;

int next_key_byte() {
  layer::take_over();
  layer::LayerState& s = state();
  if (s.keys.empty()) {
    switch (s.mode) {
      case Mode::doubles:
        platform_exit(99);
      case Mode::terminal:
        layer::present();
        while (s.keys.empty()) layer::terminal_poll_key(-1, &s.keys);
        break;
      case Mode::host_only:
        return 27;  // an unattended job has nobody at the keyboard
      default: {
        const int byte = read_stdin_byte();
        if (byte < 0) end_without_keyboard();
        return byte;
      }
    }
  }
  s.dry_polls = 0;
  const int key = s.keys.front();
  s.keys.pop_front();
  return key;
}

}   // namespace

void set_interrupt_handler(void (*handler)()) { interrupt_handler = handler; }

int console_read_key() {
  layer::LayerState& s = state();
  const int key = next_key_byte();
  const bool scan_code = s.after_extended;
  s.after_extended = !scan_code && key == 0;
  if (key != kCtrlC || scan_code || interrupt_handler == nullptr || in_interrupt) return key;
  struct Inside {
    Inside() { in_interrupt = true; }
    ~Inside() { in_interrupt = false; }   // also when the handler ends the program
  } inside;
  interrupt_handler();
  // The program goes on: the read that Ctrl-C answered gets a key that does
  // nothing anywhere, an extended key of scan code 0.
  s.keys.push_front(0);
  s.after_extended = true;
  return 0;
}

bool console_key_waiting() {
  layer::take_over();
  layer::LayerState& s = state();
  if (!s.keys.empty()) return true;
  const bool waiting_loop = s.activity == s.activity_at_empty_poll;
  s.activity_at_empty_poll = s.activity;
  switch (s.mode) {
    case Mode::doubles:
      if (!waiting_loop) s.dry_polls = 0;
      if (++s.dry_polls > kDryPollLimit) platform_exit(99);
      return false;
    case Mode::terminal:
      layer::present();
      // A short wait keeps waiting loops from spinning the processor.
      return layer::terminal_poll_key(waiting_loop ? 10 : 0, &s.keys) && !s.keys.empty();
    case Mode::headless: {
      layer::terminal_refuse_blind_keys();
      if (s.input_ended) return false;
      pollfd input{0, POLLIN, 0};
      if (::poll(&input, 1, waiting_loop ? 10 : 0) <= 0) return false;
      const int byte = read_stdin_byte();
      if (byte < 0) return false;
      s.keys.push_back(static_cast<uint8_t>(byte));
      return true;
    }
    default:
      return false;
  }
}

void console_write(std::string_view text) {
  layer::LayerState& s = state();
  layer::note_activity();
  if (s.mode == Mode::doubles) {
    s.captured.append(text);
    for (char c : text) {
      if (s.screen_in_use) {
        teletype(c);
      } else if (c == '\a') {
        ++s.bells;
      }
    }
    return;
  }
  if (s.screen_in_use) {
    for (char c : text) teletype(c);
    return;
  }
  // The bell rings only on a terminal; a file or a pipe gets no bell byte.
  if (text.find('\a') != std::string_view::npos && ::isatty(1) != 1) {
    std::string quiet(text);
    quiet.erase(std::remove(quiet.begin(), quiet.end(), '\a'), quiet.end());
    std::fwrite(quiet.data(), 1, quiet.size(), stdout);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
}

bool console_input_ended() { return state().keys.empty() && state().input_ended; }

bool console_shows_screen() {
  const layer::LayerState& s = state();
  return s.screen_in_use && (s.mode == Mode::terminal || s.mode == Mode::doubles);
}

bool stdout_is_terminal() {
  return state().mode == Mode::doubles ? state().stdout_terminal : ::isatty(1) == 1;
}

bool stderr_is_terminal() {
  return state().mode == Mode::doubles ? state().stderr_terminal : ::isatty(2) == 1;
}

bool tell_standard_error() {
  return !stdout_is_terminal() && !(console_shows_screen() && stderr_is_terminal());
}

void error_write(std::string_view text) {
  if (state().mode == Mode::doubles) {
    state().captured_errors.append(text);
    return;
  }
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void console_flush() {
  if (state().mode != Mode::doubles) std::fflush(stdout);
}

void speaker_tone(unsigned hertz, unsigned milliseconds) {
  (void)hertz;
  layer::ring_bell();
  delay_ms(milliseconds);
}

void delay_ms(unsigned milliseconds) {
  layer::present();
  if (state().mode == Mode::doubles) return;
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace platform
