// The route report "wayline.rep" (64-byte records) and the state report
// "wayline.srp" (24-byte records, wider when a figure needs it) in the
// current directory.
#pragma once
#include <cstdint>

#include "routing/legs.h"   // LegRecordSink; kLegRecordSize, the route report's records

constexpr int kStateRecordSize = 24;

// The open route report, or -1.
extern int report_handle;

// A report that cannot be created or written whole is deleted when it is
// closed, and the operator message kReportNotWritten is recorded: the route
// stands, only its report is missing.
void report_begin(uint16_t origin);
void report_stop(int16_t stop_number, uint16_t place, int32_t miles);
void report_end();
// The sink that writes the leg records of a path into the open route report
// (routing/legs.h), for the route between report_begin and report_end. A
// record that cannot be written leaves the report not whole.
LegRecordSink* route_report_records();
void write_state_report(bool with_totals);
// The route report (".rep") or the state report (".srp") loaded whole, or
// none, after recording kReportNotWritten, when it is not there to load.
uint8_t* load_report(const char* extension, uint32_t* size);
// The record size of a state report: the end of its heading's "Free" (24
// unless a figure of 10000.0 miles or more widened every field).
int state_record_size(const uint8_t* report, uint32_t size);

// The 22-character label of a place and a zero (label needs 23 bytes);
// blanks where the place file gives nothing.
void copy_place_label(uint16_t place, char* label);
// The 3-character state table entry of a state index ("PA "), blanks for an
// index the table does not hold; no terminator.
void state_table_entry(int16_t state, char* entry);
