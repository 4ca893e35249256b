// The joiner's own screen routines: a handful of BIOS video calls, 1-based
// rows 1-25 and columns 1-80. The joiner is self-contained and does not use
// the screen module of the routing program.
#pragma once
#include <cstdint>

namespace joiner {

// Blanks the window (inclusive 1-based bounds) with attribute colour x 16.
void clear_window(int top, int left, int bottom, int right, int colour);
void clear_screen(int colour);
// set_cursor(0, 0) parks the cursor at BIOS row and column 255, off the
// screen: that is how the joiner hides it.
void set_cursor(int row, int col);
void get_cursor(int* row, int* col);
void cursor_right(int n);                 // column + n, at most 80
// One character at (row, col) through the BIOS; the cursor stays on the
// cell. Cells off the screen are not written.
void write_cell(uint8_t ch, int fg, int bg, int row, int col);
// At most 81 - col characters; a line feed as the last of them is dropped.
// The cursor is left on the last character written.
void write_text(const char* text, int fg, int bg, int row, int col);
// The bell on standard output, "Error:" at (row, col), message at col + 7.
void error_line(const char* message, int fg, int bg, int row, int col);

}  // namespace joiner
