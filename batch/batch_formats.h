// Job file formats: the column format, input records, parsing of stops and
// the output lines of the .OUT, .MIL, .STA and .TOT files.
#pragma once
#include <cstdint>
#include "platform/text_file.h"

constexpr int kMaxRecordText = 254;
constexpr int kMaxBatchStops = 64;
// Room for a record text: 254 characters, the appended blank and a zero.
constexpr int kRecordBufferSize = kMaxRecordText + 2;
// Room for any line of the output files, its line feed and a zero.
constexpr int kBatchLineSize = 300;

struct ColumnFormat {
  int16_t origin_start;   // 0-based in memory
  int16_t origin_length;
  int16_t dest_start;     // 0-based in memory
  int16_t dest_length;
};

enum class FormatResult { none, proper, improper };

// Job totals: tenths per state, toll-free at s, toll at 49 + s. Held in
// 64 bits: a job is not limited in records, and one of many records can
// drive more than 2^31 tenths in a state.
struct BatchTotals {
  int64_t miles[98];
};
extern BatchTotals batch_totals;

// none when the file cannot be opened; improper when it ends before the
// fourth value, or a field does not begin inside the record (start column
// below 1 or above 254, width below 1). A field running past column 254 is
// cut there.
// A .FMT file that exists but cannot be read (a directory, a file without
// permission, a link that leads nowhere) is improper too.
FormatResult read_column_format(const char* path, ColumnFormat* format,
                                platform::PathKind kind = platform::PathKind::dos);
// Reads the next input record (at most 254 characters of a line, with its
// line feed) into buffer (kRecordBufferSize bytes); false at the end of the
// file. A line of exactly 254 characters is one record; a NUL byte reads as
// a blank. A last line without a line end is a record too; a Ctrl-Z byte
// ends the file.
bool read_input_record(platform::TextFile* input, char* buffer);
// Turns a line as read into the record text, in place: its characters (the
// command-line variant up to a final line feed, the interactive one up to
// the first line feed or carriage return) followed by one blank. From the
// command line a 254-character piece of a longer line, which has no line
// feed, stays as it is.
enum class RecordVariant { command_line, interactive };
void prepare_record(char* line, RecordVariant variant);
// The texts of a record's stops, in record order: in free format its runs of
// digits (a ZIP+4 code, 15201-1234, is one: its first five digits), at most
// 64; with a column format the two fields, origin and destination, their
// columns counted in characters (an accented letter of UTF-8 is one column,
// and its base letter). Returns their count.
struct StopField {
  char text[kRecordBufferSize];
};
int stop_fields(const char* record_text, const ColumnFormat* format, StopField* fields);
// The stops of a record (place numbers, 0 = not found); returns their count
// (0-64): each of its stop_fields looked up with find_place. The lookups'
// operator messages go to the program's message, or, in the form with
// message, there alone (find_place).
int parse_stops(const char* record_text, const ColumnFormat* format, uint16_t* stops);
int parse_stops(const char* record_text, const ColumnFormat* format, uint16_t* stops,
                int16_t* message);

// Output line builders; each writes the line with its line feed and a zero
// into out (kBatchLineSize bytes) and returns its length.
int format_leg_line(char* out, uint16_t from, uint16_t to, int32_t miles);
int format_summary_line(char* out, uint16_t first, uint16_t last, int32_t miles);
int format_state_line(char* out, int16_t state, int64_t free_miles, int64_t toll_miles);
// "* <BAD RECORD> " and the record text (.MIL).
int format_bad_record_line(char* out, const char* record_text);
// The record text and its miles, or " <BAD RECORD>" (.OUT).
int format_output_line(char* out, const char* record_text, bool good, int32_t miles);
// The .TOT file from batch_totals: narrow for the command-line run, wide
// for the interactive processor. The count is printed as given, so a job of
// more than 32767 records can report its true count.
void write_totals_file(platform::TextFile* tot, int16_t record_count, bool wide);
void write_totals_file(platform::TextFile* tot, int32_t record_count, bool wide);
