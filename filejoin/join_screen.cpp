#include "filejoin/join_screen.h"

#include <cstring>

#include "platform/console.h"
#include "platform/video_memory.h"

namespace joiner {

constexpr int kRows = 25;
constexpr int kCols = 80;

void clear_window(int top, int left, int bottom, int right, int colour) {
  platform::bios_blank_window(top - 1, left - 1, bottom - 1, right - 1,
                              static_cast<uint8_t>(colour * 16));
}

void clear_screen(int colour) { clear_window(1, 1, kRows, kCols, colour); }

void set_cursor(int row, int col) {
  // The BIOS takes 8-bit positions: 0 - 1 becomes 255, off the screen.
  platform::bios_set_cursor(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(col - 1));
}

void get_cursor(int* row, int* col) {
  uint8_t r = 0;
  uint8_t c = 0;
  platform::bios_get_cursor(&r, &c);
  *row = r + 1;
  *col = c + 1;
}

void cursor_right(int n) {
  int row = 0;
  int col = 0;
  get_cursor(&row, &col);
  col += n;
  if (col > kCols) col = kCols;
  set_cursor(row, col);
}

void write_cell(uint8_t ch, int fg, int bg, int row, int col) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return;
  set_cursor(row, col);
  platform::bios_write_char_attr(ch, static_cast<uint8_t>(bg * 16 + fg));
}

void write_text(const char* text, int fg, int bg, int row, int col) {
  int n = static_cast<int>(std::strlen(text));
  if (n > 81 - col) n = 81 - col;
  if (n >= 1 && text[n - 1] == '\n') --n;
  for (int i = 0; i < n; ++i) {
    write_cell(static_cast<uint8_t>(text[i]), fg, bg, row, col + i);
  }
}

void error_line(const char* message, int fg, int bg, int row, int col) {
  // The bell rings where someone looks; a script's output gets no bell byte.
  if (platform::console_shows_screen() || platform::stdout_is_terminal())
    platform::console_write("\a");
  write_text("Error:", fg, bg, row, col);
  write_text(message, fg, bg, row, col + 7);
}

}  // namespace joiner
