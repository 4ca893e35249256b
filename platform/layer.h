// State shared by the pieces of the platform layer (not for the program above).
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/video_memory.h"

namespace platform::layer {

enum class Mode {
  unset,      // nothing has used the screen, the BIOS or the console yet
  terminal,   // ncursesw shows video memory; keys come from the terminal
  headless,   // no usable terminal: video memory in memory, keys from stdin
  host_only,  // command-line batch job: the terminal is never touched
  doubles,    // in-process test doubles
};

struct LayerState {
  Mode mode = Mode::unset;
  bool screen_in_use = false;  // standard output is the teletype once true
  uint8_t mono[kVideoBytes] = {};
  uint8_t colour[kVideoBytes] = {};
  uint16_t segment = kColourSegment;  // the buffer shown
  uint8_t cursor_row = 0;
  uint8_t cursor_col = 0;
  std::deque<uint8_t> keys;           // translated key bytes not yet read
  bool input_ended = false;           // headless: standard input has ended
  bool after_extended = false;        // the last key read was 0: a scan code comes next
  // Bumped by screen, output and file work. A key-status poll with nothing
  // done since the last empty one is a waiting loop: it may block briefly
  // instead of spinning, while a working loop that polls keeps full speed.
  unsigned long activity = 0;
  unsigned long activity_at_empty_poll = ~0UL;
  // Test doubles.
  std::string captured;
  std::string captured_errors;    // standard error
  bool stdout_terminal = true;    // what stdout_is_terminal answers
  bool stderr_terminal = false;   // what stderr_is_terminal answers
  int bells = 0;
  long dry_polls = 0;
};

LayerState& state();
inline void note_activity() { ++state().activity; }
uint8_t* shown_memory();

// The first use of the screen, the BIOS or console input takes over the
// terminal (or falls back to headless); the batch job's host_only stays.
void take_over();
// Brings the terminal up to date before the program waits.
void present();
void ring_bell();

// The ncursesw presenter (terminal.cpp).
bool terminal_start();
void terminal_present(const uint8_t* cells, uint8_t cursor_row, uint8_t cursor_col);
// One key from the terminal translated into DOS key bytes appended to keys;
// waits up to timeout_ms (-1 forever). False if nothing arrived.
bool terminal_poll_key(int timeout_ms, std::deque<uint8_t>* keys);
void terminal_bell();
// Ends the program with a notice when a terminal is there but could not be
// set up, so that keys typed at it would act on a screen nobody sees.
void terminal_refuse_blind_keys();
void terminal_end(const uint8_t* cells);
// From a signal handler: puts the terminal back into the mode it was found
// in (async-signal-safe calls only).
void terminal_reset_on_signal();

// SIGHUP, SIGTERM and SIGINT (unless started ignored) delete the scratch
// files, reset the terminal and end the program by the signal; SIGPIPE is
// ignored (scratch.cpp).
void catch_ending_signals();

// How a monochrome adapter draws an attribute byte: nothing at all (0x00,
// 0x08, 0x80, 0x88), reverse video (background 7 over foreground 0),
// underlined (foreground 1 or 9), else light on dark; bit 3 brightens the
// character, bit 7 makes it blink.
struct MonoLook {
  bool visible;
  bool reverse;
  bool underline;
  bool bright;
  bool blink;
};
MonoLook mono_look(uint8_t attr);
// The notice shown instead of the screen on a terminal smaller than 80 x 25,
// its words wrapped onto lines of at most width characters (a word longer
// than the line is cut), as many lines as height allows.
std::vector<std::string> small_notice_lines(int height, int width);

// One terminal key (a character, or with key_code an ncurses key code) as
// the DOS console delivers it: a byte, 0 and a scan code, or nothing.
void translate_key(int key, bool key_code, std::deque<uint8_t>* keys);
// The ncurses key codes, for tests that do not include the curses header.
namespace terminal_keys {
extern const int kF1, kF10, kUp, kDown, kLeft, kRight, kHome, kEnd, kPageUp, kPageDown,
    kInsert, kDelete, kBackspace, kEnter;
}

}  // namespace platform::layer
