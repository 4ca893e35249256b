// The printer channel and the mileage log.
#pragma once
#include <cstdint>

extern int16_t log_lines;
extern int16_t log_gap;
extern const char* print_title;

void printer_form_feed();
void print_page_header();
void print_lines(const uint8_t* lines, int16_t count, int16_t width);
void print_mileage_entry(bool indented);
