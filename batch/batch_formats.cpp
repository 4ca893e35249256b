// Job files: the column format (.FMT), the input records (.IN) and the
// lines of the .OUT, .MIL, .STA and .TOT files.
//
// .FMT  four lines: origin start column (from 1), origin width, destination
//       start column, destination width; later lines are ignored.
// .IN   one record per line; a line longer than 254 characters is read as
//       several records, the first ones of exactly 254 characters.
// Leg line      " " from-label "  " to-label " " "%8ld.%1ld"
// Summary line  first-label "   " last-label " " "%8ld.%1ld"
// State line    entry "%7ld.%1ld" x 3 (total, toll, free)
#include "batch/batch_formats.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "places/place_names.h"
#include "places/places.h"
#include "reports/report_files.h"
#include "routing/legs.h"

BatchTotals batch_totals;

namespace {

// Leading white space, an optional sign, the digits up to the first other
// character; 0 without digits. Saturates instead of overflowing, so an
// absurd value stays absurd and is refused by the range check.
long parse_integer(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (value < 100000) value = value * 10 + (*text - '0');
  }
  return negative ? -value : value;
}

// A field must begin inside the 254-character record and have a width; a
// field running past column 254 is cut there, as those columns are always
// blank.
bool field_fits(long start, long length) {
  return start >= 1 && start <= kMaxRecordText && length >= 1;
}

int16_t field_width(long start, long length) {
  const long room = kMaxRecordText - start + 1;
  return static_cast<int16_t>(length < room ? length : room);
}

// Copies a field of the record text; characters past the end of the text
// are blanks, so the field always has its full width.
void copy_field(const char* text, int text_length, int start, int length, char* field) {
  for (int i = 0; i < length; ++i) {
    const int at = start + i;
    field[i] = (at >= 0 && at < text_length) ? text[at] : ' ';
  }
  field[length] = '\0';
}

int append_text(char* out, int at, const char* text, int length) {
  std::memcpy(out + at, text, static_cast<size_t>(length));
  return at + length;
}

// A record's text as read, at most kRecordBufferSize - 1 characters of it.
int append_record_text(char* out, int at, const char* record_text) {
  const size_t length = std::strlen(record_text);
  const int kept = length > static_cast<size_t>(kRecordBufferSize - 1)
                       ? kRecordBufferSize - 1 : static_cast<int>(length);
  return append_text(out, at, record_text, kept);
}

int append_label(char* out, int at, uint16_t place) {
  char label[kPlaceLabelSize + 1];
  copy_place_label(place, label);
  return append_text(out, at, label, kPlaceLabelSize);
}

// "%<width>ld.%1ld" of the three state figures: total, toll, free. A figure
// too long for its field widens it, keeping one blank in front.
int append_state_figures(char* out, int at, int size, const int* widths, int64_t free_miles,
                         int64_t toll_miles) {
  const int64_t figures[3] = {free_miles + toll_miles, toll_miles, free_miles};
  for (int i = 0; i < 3; ++i) {
    const int printed = format_tenths(out + at, size - at, widths[i], figures[i]);
    if (out[at - 1] != ' ' && out[at] != ' ' && printed < size - at - 1) {
      std::memmove(out + at + 1, out + at, static_cast<size_t>(printed) + 1);
      out[at] = ' ';
      at += 1;
    }
    at += printed;
  }
  out[at++] = '\n';
  out[at] = '\0';
  return at;
}

}  // namespace

FormatResult read_column_format(const char* path, ColumnFormat* format,
                                platform::PathKind kind) {
  platform::TextFile* file = platform::text_open_read(path, kind);
  if (file == nullptr)
    return platform::name_exists(path, kind) ? FormatResult::improper : FormatResult::none;
  long values[4];
  char line[kRecordBufferSize];
  int read = 0;
  while (read < 4 && platform::text_read_line(file, line, kMaxRecordText + 1))
    values[read++] = parse_integer(line);
  platform::text_close(file);
  if (read < 4) return FormatResult::improper;
  if (!field_fits(values[0], values[1]) || !field_fits(values[2], values[3]))
    return FormatResult::improper;
  format->origin_start = static_cast<int16_t>(values[0] - 1);
  format->origin_length = field_width(values[0], values[1]);
  format->dest_start = static_cast<int16_t>(values[2] - 1);
  format->dest_length = field_width(values[2], values[3]);
  return FormatResult::proper;
}

bool read_input_record(platform::TextFile* input, char* buffer) {
  // A last line without a line end is a record like any other.
  std::memset(buffer, 0, kRecordBufferSize);
  int read = 0;
  if (!platform::text_read_line(input, buffer, kMaxRecordText + 1, &read)) return false;
  // The characters read end at the last that is not a zero: a NUL inside
  // the line is a blank, so it separates zip codes and blanks a column.
  int length = read;
  while (length > 0 && buffer[length - 1] == '\0') --length;
  for (int i = 0; i < length; ++i)
    if (buffer[i] == '\0') buffer[i] = ' ';
  // A line of exactly 254 characters is one record: its line end is taken
  // with it rather than read as an empty record of its own.
  if (length == kMaxRecordText && buffer[length - 1] != '\n' &&
      platform::text_take_line_end(input)) {
    buffer[length] = '\n';
    buffer[length + 1] = '\0';
  }
  return true;
}

void prepare_record(char* line, RecordVariant variant) {
  size_t length = std::strlen(line);
  // At most 254 characters and the line feed that ends them.
  if (length > static_cast<size_t>(kMaxRecordText) + 1) length = kMaxRecordText + 1;
  if (length > static_cast<size_t>(kMaxRecordText) && line[kMaxRecordText] != '\n')
    length = kMaxRecordText;
  if (variant == RecordVariant::interactive) {
    length = std::strcspn(line, "\n\r");
    if (length > static_cast<size_t>(kMaxRecordText)) length = kMaxRecordText;
  } else if (length > 0 && line[length - 1] == '\n') {
    --length;
  } else if (length == static_cast<size_t>(kMaxRecordText)) {
    // A full piece of an over-long line: no line feed, so no blank.
    line[length] = '\0';
    return;
  }
  // Otherwise the text ends in one blank; so does a last line without a
  // line end, which is routed like any other line.
  line[length] = ' ';
  line[length + 1] = '\0';
}

namespace {

// The length of the run of digits at text[at] (0 when there is none).
int digit_run(const char* text, int length, int at) {
  int end = at;
  while (end < length && text[end] >= '0' && text[end] <= '9') ++end;
  return end - at;
}

}   // namespace

int stop_fields(const char* record_text, const ColumnFormat* format, StopField* fields) {
  char copy[kRecordBufferSize];
  std::strncpy(copy, record_text, sizeof copy - 1);
  copy[sizeof copy - 1] = '\0';
  int length = static_cast<int>(std::strlen(copy));

  if (format != nullptr) {
    if (length > 0) copy[--length] = '\0';
    // Columns count characters: a letter of more than one byte (UTF-8) is
    // one column, as in the editor that lined the fields up.
    length = static_cast<int>(fold_accented_letters(copy));
    const int starts[2] = {format->origin_start, format->dest_start};
    const int widths[2] = {format->origin_length, format->dest_length};
    for (int i = 0; i < 2; ++i) {
      int width = widths[i];
      if (width < 0) width = 0;
      if (width > kMaxRecordText) width = kMaxRecordText;
      copy_field(copy, length, starts[i], width, fields[i].text);
    }
    return 2;
  }

  // A ZIP+4 code (five digits, a hyphen, four digits) is its zip code: the
  // hyphen and the four digits are no stop of their own.
  for (int i = 5; i + 4 < length + 1; ++i) {
    if (copy[i] != '-' || digit_run(copy, length, i + 1) != 4) continue;
    int start = i;
    while (start > 0 && copy[start - 1] >= '0' && copy[start - 1] <= '9') --start;
    if (i - start == 5) std::memset(copy + i, ' ', 5);
  }
  for (int i = 0; i < length; ++i)
    if (copy[i] < '0' || copy[i] > '9') copy[i] = ' ';
  int count = 0;
  int i = 0;
  while (count < kMaxBatchStops) {
    while (i < length && copy[i] == ' ') ++i;
    if (i == length) break;
    const int start = i;
    while (i < length && copy[i] != ' ') ++i;
    std::memcpy(fields[count].text, copy + start, static_cast<size_t>(i - start));
    fields[count].text[i - start] = '\0';
    ++count;
  }
  return count;
}

int parse_stops(const char* record_text, const ColumnFormat* format, uint16_t* stops) {
  return parse_stops(record_text, format, stops, &program.message_code);
}

int parse_stops(const char* record_text, const ColumnFormat* format, uint16_t* stops,
                int16_t* message) {
  StopField fields[kMaxBatchStops];
  const int count = stop_fields(record_text, format, fields);
  for (int k = 0; k < count; ++k) stops[k] = find_place(fields[k].text, message);
  return count;
}

namespace {

// Ends a leg or summary line: a blank, the miles in ten places, a line feed.
int end_with_miles(char* out, int at, int32_t miles) {
  out[at++] = ' ';
  at += format_tenths(out + at, kBatchLineSize - at, 8, miles);
  out[at++] = '\n';
  out[at] = '\0';
  return at;
}

}  // namespace

int format_leg_line(char* out, uint16_t from, uint16_t to, int32_t miles) {
  int at = 0;
  out[at++] = ' ';
  at = append_label(out, at, from);
  at = append_text(out, at, "  ", 2);
  at = append_label(out, at, to);
  return end_with_miles(out, at, miles);
}

int format_summary_line(char* out, uint16_t first, uint16_t last, int32_t miles) {
  int at = append_label(out, 0, first);
  at = append_text(out, at, "   ", 3);
  at = append_label(out, at, last);
  return end_with_miles(out, at, miles);
}

int format_state_line(char* out, int16_t state, int64_t free_miles, int64_t toll_miles) {
  static constexpr int kWidths[3] = {7, 7, 7};
  state_table_entry(state, out);
  return append_state_figures(out, 3, kBatchLineSize, kWidths, free_miles, toll_miles);
}

int format_bad_record_line(char* out, const char* record_text) {
  int at = append_text(out, 0, "* <BAD RECORD> ", 15);
  at = append_record_text(out, at, record_text);
  out[at++] = '\n';
  out[at] = '\0';
  return at;
}

int format_output_line(char* out, const char* record_text, bool good, int32_t miles) {
  int at = append_record_text(out, 0, record_text);
  if (good)
    at += format_tenths(out + at, kBatchLineSize - at, 8, miles);
  else
    at = append_text(out, at, " <BAD RECORD>", 13);
  out[at++] = '\n';
  out[at] = '\0';
  return at;
}

void write_totals_file(platform::TextFile* tot, int32_t record_count, bool wide) {
  // Narrow for the command-line run, wide for the interactive processor;
  // the figures stay right-aligned under the heading's words.
  static constexpr int kNarrowUs[3] = {8, 7, 7};
  static constexpr int kNarrowState[3] = {7, 7, 7};
  static constexpr int kWideUs[3] = {10, 9, 9};
  static constexpr int kWideState[3] = {9, 9, 9};
  char line[kBatchLineSize];
  std::snprintf(line, sizeof line, "Total Mileages for %ld Records\n",
                static_cast<long>(record_count));
  platform::text_write(tot, line);
  platform::text_write(tot, wide ? "State    Total       Toll       Free\n"
                                 : "State  Total     Toll     Free\n");
  int64_t free_sum = 0;
  int64_t toll_sum = 0;
  for (int s = 0; s < kStateCount; ++s) {
    free_sum += batch_totals.miles[s];
    toll_sum += batch_totals.miles[s + kStateCount];
  }
  std::memcpy(line, "US", 2);
  append_state_figures(line, 2, kBatchLineSize, wide ? kWideUs : kNarrowUs, free_sum, toll_sum);
  platform::text_write(tot, line);
  for (int16_t s = 0; s < kStateCount; ++s) {
    const int64_t free_miles = batch_totals.miles[s];
    const int64_t toll_miles = batch_totals.miles[s + kStateCount];
    if (free_miles <= 0 && toll_miles <= 0) continue;
    state_table_entry(s, line);
    append_state_figures(line, 3, kBatchLineSize, wide ? kWideState : kNarrowState, free_miles,
                         toll_miles);
    platform::text_write(tot, line);
  }
}

void write_totals_file(platform::TextFile* tot, int16_t record_count, bool wide) {
  write_totals_file(tot, static_cast<int32_t>(record_count), wide);
}
