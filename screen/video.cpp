// Text-mode video primitives: direct writes into video memory, the BIOS for
// the cursor and for blanking windows. Every write is kept inside the 25 x 80
// cells, whatever the arguments.
#include "screen/video.h"

#include "platform/console.h"
#include "platform/video_memory.h"

uint16_t screen_segment = platform::kColourSegment;

namespace {

constexpr int kRows = platform::kRows;
constexpr int kCols = platform::kCols;

bool on_screen(int row, int col) { return row >= 0 && row < kRows && col >= 0 && col < kCols; }

// Background x 16 + foreground, in 8 bits.
uint8_t pair_attr(int fg, int bg) { return static_cast<uint8_t>((bg * 16 + fg) & 0xFF); }

// A window colour >= 0 is a background; below 0 it is minus an attribute.
uint8_t window_attr(int colour) {
  return colour >= 0 ? static_cast<uint8_t>((colour * 16) & 0xFF)
                     : static_cast<uint8_t>((-colour) & 0xFF);
}

uint8_t* cell(int row, int col) {
  return platform::video_memory(screen_segment) + row * platform::kRowStride +
         col * platform::kCellBytes;
}

void write_cell(uint8_t ch, uint8_t attr, int row, int col) {
  if (!on_screen(row, col)) return;
  uint8_t* p = cell(row, col);
  p[0] = ch;
  p[1] = attr;
}

// n characters from col on one row; cells off the screen are skipped.
void write_run(const char* text, int n, int fg, int bg, int row, int col) {
  if (row < 0 || row >= kRows) return;
  const uint8_t attr = pair_attr(fg, bg);
  for (int i = 0; i < n; ++i) write_cell(static_cast<uint8_t>(text[i]), attr, row, col + i);
}

void put_text_at(const char* text, int fg, int bg, int row, int col) {
  if (text == nullptr) return;
  int n = 0;
  while (text[n] != '\0' && text[n] != '\n') ++n;   // stops at the first line feed
  for (int i = 0; i < n; ++i) {
    if (text[i] == '\r') {
      n = i;
      break;
    }
  }
  if (kCols - col < n) n = kCols - col;
  write_run(text, n, fg, bg, row, col);
}

void clamp_and_set(int row, int col) {
  set_cursor(static_cast<int16_t>(row), static_cast<int16_t>(col));
}

}  // namespace

void screen_init() {
  const uint16_t equipment = platform::bios_equipment_list();
  screen_segment = (equipment & 0x30) == 0x30 ? platform::kMonoSegment : platform::kColourSegment;
  platform::select_video_segment(screen_segment);
}

void set_cursor(int16_t row, int16_t col) {
  platform::bios_set_cursor(static_cast<uint8_t>(row & 0xFF), static_cast<uint8_t>(col & 0xFF));
}

void get_cursor(int16_t* row, int16_t* col) {
  uint8_t r = 0, c = 0;
  platform::bios_get_cursor(&r, &c);
  if (row != nullptr) *row = r;
  if (col != nullptr) *col = c;
}

void hide_cursor() { set_cursor(-1, -1); }

void clear_window(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t colour) {
  platform::bios_blank_window(top, left, bottom, right, window_attr(colour));
}

void clear_screen(int16_t colour) { clear_window(0, 0, 24, 79, colour); }

void clear_to_line_end(int16_t colour) {
  int16_t row = 0, col = 0;
  get_cursor(&row, &col);
  if (on_screen(row, col)) clear_window(row, col, row, 79, colour);
}

void put_cell(uint8_t ch, int16_t fg, int16_t bg, int16_t row, int16_t col) {
  write_cell(ch, pair_attr(fg, bg), row, col);
}

void put_text(const char* text, int16_t fg, int16_t bg, int16_t row, int16_t col) {
  put_text_at(text, fg, bg, row, col);
}

void put_text_n(const char* text, int16_t count, int16_t fg, int16_t bg, int16_t row,
                int16_t col) {
  if (text == nullptr || count < 1) return;
  int n = count;
  if (kCols - col < n) n = kCols - col;
  // A record ending in a line feed shows without it; that cell keeps its content.
  if (n >= 1 && text[n - 1] == '\n') --n;
  write_run(text, n, fg, bg, row, col);
}

void put_block(const uint8_t* chars, int16_t fg, int16_t bg, int16_t top, int16_t left,
               int16_t bottom, int16_t right) {
  if (chars == nullptr || bottom < top || right < left) return;
  const uint8_t attr = pair_attr(fg, bg);
  const int width = right - left + 1;
  for (int row = top; row <= bottom; ++row) {
    const uint8_t* line = chars + static_cast<long>(row - top) * width;
    for (int col = left; col <= right; ++col) write_cell(line[col - left], attr, row, col);
  }
}

uint8_t read_char(int16_t row, int16_t col) {
  if (!on_screen(row, col)) return 0;
  return cell(row, col)[0];
}

void set_attr_rect(int16_t fg, int16_t bg, int16_t top, int16_t left, int16_t bottom,
                   int16_t right) {
  const uint8_t attr = pair_attr(fg, bg);
  for (int row = top < 0 ? 0 : top; row <= bottom && row < kRows; ++row)
    for (int col = left < 0 ? 0 : left; col <= right && col < kCols; ++col) cell(row, col)[1] = attr;
}

void recolour_cell(int16_t fg, int16_t bg, int16_t row, int16_t col) {
  put_cell(read_char(row, col), fg, bg, row, col);
}

void draw_box(int16_t fg, int16_t bg, int16_t top, int16_t left, int16_t bottom,
              int16_t right, int16_t style) {
  // Corners top-left, top-right, bottom-right, bottom-left; horizontal; vertical.
  static const uint8_t kPieces[2][6] = {{0xDA, 0xBF, 0xD9, 0xC0, 0xC4, 0xB3},
                                        {0xC9, 0xBB, 0xBC, 0xC8, 0xCD, 0xBA}};
  if (style != 1 && style != 2) return;
  const uint8_t* piece = kPieces[style - 1];
  const uint8_t attr = pair_attr(fg, bg);
  write_cell(piece[0], attr, top, left);
  write_cell(piece[1], attr, top, right);
  write_cell(piece[2], attr, bottom, right);
  write_cell(piece[3], attr, bottom, left);
  for (int col = right - 1; col > left; --col) {
    write_cell(piece[4], attr, top, col);
    write_cell(piece[4], attr, bottom, col);
  }
  for (int row = bottom - 1; row > top; --row) {
    write_cell(piece[5], attr, row, left);
    write_cell(piece[5], attr, row, right);
  }
}

void show_error_line(const char* message, int16_t fg, int16_t bg, int16_t row, int16_t col) {
  platform::console_write("\a");
  put_text_at("Error:", fg, bg, row, col);
  put_text_at(message, fg, bg, row, col + 7);
}

void put_text_at_cursor(const char* text, int16_t fg, int16_t bg) {
  int16_t row = 0, col = 0;
  get_cursor(&row, &col);
  put_text_at(text, fg, bg, row, col);
}

void put_cell_bios(uint8_t ch, int16_t fg, int16_t bg, int16_t row, int16_t col) {
  set_cursor(row, col);
  platform::bios_write_char_attr(ch, pair_attr(fg, bg));
}

void cursor_right(int16_t n) {
  int16_t row = 0, col = 0;
  get_cursor(&row, &col);
  const int moved = col + n;
  clamp_and_set(row, moved > 79 ? 79 : (moved < 0 ? 0 : moved));
}

void cursor_left(int16_t n) {
  int16_t row = 0, col = 0;
  get_cursor(&row, &col);
  const int moved = col - n;
  clamp_and_set(row, moved < 0 ? 0 : (moved > 79 ? 79 : moved));
}

void cursor_up(int16_t n) {
  int16_t row = 0, col = 0;
  get_cursor(&row, &col);
  const int moved = row - n;
  clamp_and_set(moved < 0 ? 0 : (moved > 24 ? 24 : moved), col);
}

void cursor_down(int16_t n) {
  int16_t row = 0, col = 0;
  get_cursor(&row, &col);
  const int moved = row + n;
  clamp_and_set(moved > 24 ? 24 : (moved < 0 ? 0 : moved), col);
}
