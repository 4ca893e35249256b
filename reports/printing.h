// The printer channel and the mileage log.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/text_file.h"

extern int16_t log_lines;
extern int16_t log_gap;
extern const char* print_title;

// One print step's channel, opened for writing (nullptr when it cannot be
// used) and closed again. In edition 1, on LPT1, the first print of a run
// that goes to the file LPT1.TXT says so (operator message 23), and the
// first that fails says that (message 24); edition 2 tells what became of
// every print step in its key help line (print_outcome_text).
platform::TextFile* open_print_channel();
void close_print_channel(platform::TextFile* out);
// Text for the printer channel: every zero byte goes out as a blank.
void write_print_text(platform::TextFile* out, std::string_view text);
// Starts the once-a-run notices afresh (a new run, in tests).
void forget_printer_notices();

// What became of the last print step, for the key help line: where the
// output went, or that the printer could not be used.
const char* print_outcome_text();
// The key help lines while printing: "Printing . . . please wait" and where
// the output goes.
void draw_printing_help();

void printer_form_feed();
void print_page_header();
// Returns print_outcome_text() (the viewer's PrintLines).
const char* print_lines(const uint8_t* lines, int16_t count, int16_t width);
void print_mileage_entry(bool indented);
