// The printer channel and the mileage log.
#pragma once
#include <cstdint>

#include "platform/text_file.h"

extern int16_t log_lines;
extern int16_t log_gap;
extern const char* print_title;

// One print step's channel, opened for writing (nullptr when it cannot be
// used) and closed again. On LPT1 the first print of a run that goes to
// the file LPT1.TXT says so (operator message 23), and the first that
// fails says that (message 24).
platform::TextFile* open_print_channel();
void close_print_channel(platform::TextFile* out);
// Starts the once-a-run notices afresh (a new run, in tests).
void forget_printer_notices();

void printer_form_feed();
void print_page_header();
void print_lines(const uint8_t* lines, int16_t count, int16_t width);
void print_mileage_entry(bool indented);
