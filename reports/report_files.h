// The route report "wayline.rep" (64-byte records) and the state report
// "wayline.srp" (24-byte records) in the current directory.
#pragma once
#include <cstdint>

constexpr int kLegRecordSize = 64;
constexpr int kStateRecordSize = 24;

// The open route report, or -1.
extern int report_handle;

void report_begin(uint16_t origin);
void report_stop(int16_t stop_number, uint16_t place, int32_t miles);
void report_end();
void write_state_report(bool with_totals);
