// Video memory buffers and the BIOS video services over them.
#include "platform/video_memory.h"

#include <cstdlib>
#include <cstring>

#include "platform/command_line.h"
#include "platform/layer.h"

namespace platform::layer {

LayerState& state() {
  static LayerState layer_state;
  return layer_state;
}

uint8_t* shown_memory() {
  LayerState& s = state();
  return s.segment == kMonoSegment ? s.mono : s.colour;
}

void take_over() {
  LayerState& s = state();
  switch (s.mode) {
    case Mode::unset:
      s.mode = terminal_start() ? Mode::terminal : Mode::headless;
      s.screen_in_use = s.mode == Mode::terminal;
      break;
    case Mode::doubles:
      s.screen_in_use = true;
      break;
    default:
      break;
  }
}

void present() {
  LayerState& s = state();
  if (s.mode == Mode::terminal) terminal_present(shown_memory(), s.cursor_row, s.cursor_col);
}

}  // namespace platform::layer

namespace platform {

using layer::state;

uint8_t* video_memory(uint16_t segment) {
  layer::take_over();
  layer::note_activity();
  return segment == kMonoSegment ? state().mono : state().colour;
}

uint16_t bios_equipment_list() {
  layer::take_over();
  // Colour adapter, 80 x 25 (bits 4-5 = 10) unless the setting says otherwise.
  return static_cast<uint16_t>(numeric_setting(kEquipmentVariable, 0x0020));
}

void select_video_segment(uint16_t segment) {
  state().segment = segment == kMonoSegment ? kMonoSegment : kColourSegment;
}

void bios_set_cursor(uint8_t row, uint8_t col) {
  layer::take_over();
  state().cursor_row = row;
  state().cursor_col = col;
}

void bios_get_cursor(uint8_t* row, uint8_t* col) {
  layer::take_over();
  if (row != nullptr) *row = state().cursor_row;
  if (col != nullptr) *col = state().cursor_col;
}

void bios_blank_window(int top, int left, int bottom, int right, uint8_t attr) {
  layer::take_over();
  layer::note_activity();
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom > kRows - 1) bottom = kRows - 1;
  if (right > kCols - 1) right = kCols - 1;
  uint8_t* cells = layer::shown_memory();
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      cells[row * kRowStride + col * kCellBytes] = ' ';
      cells[row * kRowStride + col * kCellBytes + 1] = attr;
    }
  }
}

void bios_write_char_attr(uint8_t ch, uint8_t attr) {
  layer::take_over();
  layer::note_activity();
  const int row = state().cursor_row;
  const int col = state().cursor_col;
  if (row >= kRows || col >= kCols) return;
  uint8_t* cells = layer::shown_memory();
  cells[row * kRowStride + col * kCellBytes] = ch;
  cells[row * kRowStride + col * kCellBytes + 1] = attr;
}

}  // namespace platform
