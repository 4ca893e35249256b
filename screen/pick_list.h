// The pick list and the text viewer: modal loops over fixed-width records.
#pragma once
#include <cstdint>
#include "base/program_state.h"

// Returns the 1-based number of the chosen item, or 0 after Esc.
int16_t pick_list(int16_t row, int16_t col, const ColourSet& colours, const uint8_t* items,
                  int16_t count, int16_t width, int16_t start);
// Prints count records of width bytes (the viewer's printing in mode 2);
// returns what became of the output, for the key help line, or null.
using PrintLines = const char* (*)(const uint8_t* lines, int16_t count, int16_t width);
// mode -1 draw only, 0 interactive, 1 F9 returns keys::kF9, 2 prints first
// (through print; nothing is printed without one) then as 1, with what print
// returned in place of the second key help line (edition 2). heading may be
// null. Returns 0 or keys::kF9.
int16_t view_text(int16_t row, int16_t col, const ColourSet& colours, const uint8_t* lines,
                  int16_t count, int16_t width, int16_t mode, const char* heading,
                  PrintLines print = nullptr);
void draw_list_page(const uint8_t* lines, int16_t top, int16_t left, int16_t count,
                    int16_t width, const ColourSet& colours);
void draw_text_lines(const uint8_t* lines, int16_t top, int16_t left, int16_t count,
                     int16_t width, int16_t fg, int16_t bg);
// Key help line pair k at rows 22-23 (edition 2 only; nothing without a key help file).
void draw_key_help(int16_t pair_line);
// A text centred on row 23 in place of the second key help line (edition 2
// only).
void draw_key_help_notice(const char* text);
// The pairs of the key help file, by their first line.
constexpr int16_t kPracticalHelp = 2;
constexpr int16_t kShortestHelp = 4;
constexpr int16_t kReviewHelp = 6;
constexpr int16_t kPickHelp = 8;
constexpr int16_t kPrintableViewHelp = 10;
constexpr int16_t kViewHelp = 12;
constexpr int16_t kPrintingHelp = 14;
constexpr int16_t kFixedTypeHelp = 16;
constexpr int16_t kBatchHelp = 18;
