// Text video memory and the BIOS video services of the PC, in memory.
//
// Video memory is two 80 x 25 arrays of two-byte cells (character, attribute):
// the monochrome buffer at segment 0xB000 and the colour buffer at 0xB800. The
// screen module writes and reads them directly; the presenter shows the one in
// use on the real terminal (or nothing at all under the test doubles).
#pragma once
#include <cstdint>

namespace platform {

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kCellBytes = 2;
constexpr int kRowStride = kCols * kCellBytes;        // 160
constexpr int kVideoBytes = kRows * kRowStride;       // 4000
constexpr uint16_t kMonoSegment = 0xB000;
constexpr uint16_t kColourSegment = 0xB800;

// The 4000 bytes of video memory at a segment (0xB000 or 0xB800; any other
// segment answers the colour buffer). Touching it takes over the terminal.
uint8_t* video_memory(uint16_t segment);

// Interrupt 11h: the equipment word. Bits 4-5 both set mean an 80 x 25
// monochrome initial video mode. The value is a setting of the layer
// (WAYLINE_EQUIPMENT, a number; colour adapter unless configured otherwise).
uint16_t bios_equipment_list();
// Tells the layer which buffer the terminal shows (set by screen_init).
void select_video_segment(uint16_t segment);

// Interrupt 10h, page 0.
void bios_set_cursor(uint8_t row, uint8_t col);             // function 02h
void bios_get_cursor(uint8_t* row, uint8_t* col);           // function 03h
// Function 07h with a line count of 0: blank the window (inclusive bounds,
// clipped to the screen) with the fill attribute.
void bios_blank_window(int top, int left, int bottom, int right, uint8_t attr);
// Function 09h, one copy: character and attribute at the cursor, which stays.
void bios_write_char_attr(uint8_t ch, uint8_t attr);

}  // namespace platform
