// The route report "wayline.rep" and the state report "wayline.srp".
//
// Route report, 64-byte records, no line ends:
//   origin record  0-6 "Origin:", 26-47 place label, the rest blanks
//   leg record     composed by the leg writer (routing/legs.cpp), byte 63 NUL
//   stop record    0-7 "Stop%3d:", 26-47 place label, 53-62 "%8ld.%1ld"
//                  miles from the origin, byte 63 NUL
// State report, 24-byte records: the heading, one record per state driven
// (entry "PA " and "%5ld.%1ld" total, toll, free), then in the edition with
// totals a line of dashes and "US " with the sums. A figure of 10000.0 miles
// or more would touch the field before it, so then every field of the file
// widens to keep a blank in front of the largest figure; the heading's words
// stay over the last digits, and the heading tells the record size.
#include "reports/report_files.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "places/places.h"
#include "platform/dos_files.h"
#include "routing/legs.h"
#include "storage/loader.h"

int report_handle = -1;

namespace {

// False from a failed create or write of the open route report until it is closed.
bool route_report_whole = true;

void write_record(int handle, const char* record, int size, bool* whole) {
  if (handle < 0 || platform::dos_write(handle, record, static_cast<uint32_t>(size)) != size)
    *whole = false;
}

// A report that is not whole is not left to be shown as if it were.
void close_report(int handle, const char* name, bool whole) {
  platform::dos_close(handle);
  if (whole) return;
  platform::dos_delete(name);
  set_message(kReportNotWritten);
}

constexpr const char* kRouteReportName = "wayline.rep";
constexpr const char* kStateReportName = "wayline.srp";
constexpr int kRecordBuffer = 80;

// The record is built the way it is printed: blanks, then the fields, each
// field's terminating zero turned back into a blank.
void put_place_label(char* record, uint16_t place) {
  char label[kPlaceLabelSize + 1];
  copy_place_label(place, label);
  std::memcpy(record + 26, label, kPlaceLabelSize);
}

constexpr int kStateFieldWidth = (kStateRecordSize - 3) / 3;

// The width of every figure field: 7, or the largest figure and a blank.
int state_field_width(int64_t largest) {
  int width = kStateFieldWidth;
  char text[32];
  const int needed = format_tenths(text, sizeof text, 1, largest) + 1;
  return needed > width ? needed : width;
}

void write_state_record(int handle, const char* entry, int64_t free_miles, int64_t toll_miles,
                        int field, bool* whole) {
  char record[kRecordBuffer];
  std::memset(record, ' ', sizeof record);
  std::memcpy(record, entry, 3);
  int at = 3;
  for (int64_t figure : {free_miles + toll_miles, toll_miles, free_miles})
    at += format_tenths(record + at, kRecordBuffer - at, field - 2, figure);
  write_record(handle, record, 3 + 3 * field, whole);
}

}  // namespace

void copy_place_label(uint16_t place, char* label) {
  // read_place_record writes the label and a zero; a place that is not
  // there leaves blanks, never a zero inside the label.
  char buffer[kPlaceLabelSize + 2];
  std::memset(buffer, ' ', sizeof buffer);
  read_place_record(place, buffer);
  for (int i = 0; i < kPlaceLabelSize; ++i) label[i] = buffer[i] == '\0' ? ' ' : buffer[i];
  label[kPlaceLabelSize] = '\0';
}

void state_table_entry(int16_t state, char* entry) {
  std::memcpy(entry, "   ", 3);
  if (places.state_table != nullptr && state >= 0 &&
      static_cast<uint32_t>(state + 1) * 3 <= places.state_table_size)
    std::memcpy(entry, places.state_table + state * 3, 3);
}

void report_begin(uint16_t origin) {
  if (report_handle >= 0) platform::dos_close(report_handle);
  report_handle = platform::dos_create(kRouteReportName);
  route_report_whole = true;
  char record[kRecordBuffer];
  std::memset(record, ' ', sizeof record);
  put_place_label(record, origin);
  std::memcpy(record, "Origin:", 7);
  write_record(report_handle, record, kLegRecordSize, &route_report_whole);
}

void report_stop(int16_t stop_number, uint16_t place, int32_t miles) {
  if (report_handle < 0) return;
  char record[kRecordBuffer];
  std::memset(record, ' ', sizeof record);
  // Miles first: their terminating zero becomes byte 63.
  format_tenths(record + 53, kRecordBuffer - 53, 8, miles);
  put_place_label(record, place);
  char stop[16];
  std::snprintf(stop, sizeof stop, "Stop%3d:", static_cast<int>(stop_number));
  std::memcpy(record, stop, 8);
  write_record(report_handle, record, kLegRecordSize, &route_report_whole);
}

LegRecordSink* route_report_records() {
  static LegRecordSink sink{[](void*, const char* record, uint16_t, const StretchSpan&) {
                              write_record(report_handle, record, kLegRecordSize,
                                           &route_report_whole);
                            },
                            nullptr, nullptr};
  return &sink;
}

void report_end() {
  close_report(report_handle, kRouteReportName, route_report_whole);
  report_handle = -1;
  route_report_whole = true;
}

void write_state_report(bool with_totals) {
  const int handle = platform::dos_create(kStateReportName);
  bool whole = true;
  int64_t free_sum = 0;
  int64_t toll_sum = 0;
  int64_t largest = 0;
  for (int16_t s = 0; s < kStateCount; ++s) {
    const int64_t total = int64_t{state_mileage.miles[s]} + state_mileage.miles[s + kStateCount];
    if (total > largest) largest = total;
    free_sum += state_mileage.miles[s];
    toll_sum += state_mileage.miles[s + kStateCount];
  }
  if (with_totals) largest = free_sum + toll_sum;
  const int field = state_field_width(largest);
  const int size = 3 + 3 * field;

  char record[kRecordBuffer];
  std::snprintf(record, sizeof record, "   %*s%*s%*s", field, "Total", field, "Toll", field,
                "Free");
  write_record(handle, record, size, &whole);
  for (int16_t s = 0; s < kStateCount; ++s) {
    const uint32_t free_miles = state_mileage.miles[s];
    const uint32_t toll_miles = state_mileage.miles[s + kStateCount];
    if (free_miles == 0 && toll_miles == 0) continue;
    char entry[3];
    state_table_entry(s, entry);
    write_state_record(handle, entry, free_miles, toll_miles, field, &whole);
  }
  if (with_totals) {
    std::memset(record, '-', sizeof record);
    write_record(handle, record, size, &whole);
    write_state_record(handle, "US ", free_sum, toll_sum, field, &whole);
  }
  close_report(handle, kStateReportName, whole);
}

uint8_t* load_report(const char* extension, uint32_t* size) {
  *size = 0;
  // Every report holds at least its first record: an empty file is no report.
  const int handle = platform::dos_open_read(std::string("wayline") + extension);
  const int32_t length = platform::dos_file_length(handle);
  platform::dos_close(handle);
  if (length <= 0) {
    set_message(kReportNotWritten);
    return nullptr;
  }
  return load_file("", "", "wayline", extension, size);
}

int state_record_size(const uint8_t* report, uint32_t size) {
  for (uint32_t i = 0; i + 4 <= size && i + 4 <= static_cast<uint32_t>(kRecordBuffer); ++i)
    if (std::memcmp(report + i, "Free", 4) == 0) return static_cast<int>(i + 4);
  return kStateRecordSize;
}
