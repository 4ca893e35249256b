// The route review of edition 2 (route report, state report, mileage log)
// and the function keys of edition 1, whose route is origin to destination
// (its route type keys are the stop entry's, interactive/stop_keys.h).
#include "reports/review.h"

#include <cstdio>
#include <cstring>

#include "base/keys.h"
#include "base/program_state.h"
#include "places/places.h"
#include "platform/console.h"
#include "platform/text_file.h"
#include "reports/printing.h"
#include "reports/report_files.h"
#include "routing/legs.h"
#include "routing/route_search.h"
#include "screen/operator_message.h"
#include "screen/pick_list.h"
#include "screen/screen_file.h"
#include "screen/video.h"
#include "storage/loader.h"

namespace {

constexpr const char* kRouteHeading =
    "State    Route    Miles   Interchange               Leg   Total";

// Holds the route's title while the route report is shown; print_title
// points here for that time only.
char title_buffer[80];

// A mileage log line was printed: the review's key help tells what became
// of it until the next key.
bool tell_print_outcome = false;

int16_t record_count(uint32_t size, uint32_t width) {
  uint32_t count = size / width;
  return static_cast<int16_t>(count > 32767 ? 32767 : count);
}

// The 22-character label of a place (blanks for an empty slot), no terminator.
void copy_label(uint16_t place, char* out) {
  char label[kPlaceLabelSize + 1];
  copy_place_label(place, label);
  std::memcpy(out, label, kPlaceLabelSize);
}

int16_t last_stop() {
  int16_t n = program.route_stop_count;
  if (n < 1) n = 1;
  if (n > kMaxStops) n = kMaxStops;
  return static_cast<int16_t>(n - 1);
}

void build_title() {
  int16_t last = last_stop();
  std::memset(title_buffer, ' ', sizeof title_buffer);
  copy_label(program.stops[0], title_buffer);
  std::memcpy(title_buffer + 22, " to ", 4);
  copy_label(program.stops[last], title_buffer + 26);
  char miles[16];
  format_tenths(miles, sizeof miles, 6, program.stop_total[last]);
  char tail[64];
  if (last + 1 > 2)
    std::snprintf(tail, sizeof tail, ",%3d Stops,%s Miles\n", static_cast<int>(last), miles);
  else
    std::snprintf(tail, sizeof tail, ",  1 Stop, %s Miles\n", miles);
  // Whatever the numbers, the title ends inside its buffer.
  std::size_t room = sizeof title_buffer - 48 - 1;
  std::size_t length = std::strlen(tail);
  if (length > room) length = room;
  std::memcpy(title_buffer + 48, tail, length);
  title_buffer[48 + length] = '\0';
}

void prepare_printer_page() {
  if (log_lines > 0) printer_form_feed();
  print_page_header();
}

// The review shows a report that could not be written as a message at once.
uint8_t* load_for_review(const char* extension, uint32_t* size) {
  uint8_t* records = load_report(extension, size);
  if (records == nullptr) show_message(20);
  return records;
}

// The viewer covers the stop list: once it closes, the list must be drawn again.
AfterReview show_route_report() {
  if (program.route_state < 2) return AfterReview::nothing;
  uint32_t size = 0;
  uint8_t* records = load_for_review(".rep", &size);
  if (records == nullptr) return AfterReview::nothing;
  int16_t count = record_count(size, kLegRecordSize);
  build_title();
  print_title = title_buffer;
  clear_window(3, 1, 19, 78, program.screen_back);
  put_text(title_buffer, program.colours.highlight, program.screen_back, 3, 4);
  int16_t mode = 1;
  while (count > 0) {
    int16_t result = view_text(4, 6, program.colours, records, count, kLegRecordSize, mode,
                               kRouteHeading, print_lines);
    if (result != keys::kF9) break;
    prepare_printer_page();
    log_lines = 0;
    mode = 2;
  }
  far_free(records);
  print_title = nullptr;
  return AfterReview::redraw_stop_list;
}

// Each stop with its miles from the origin, then the heading of the state
// records the viewer prints after it.
void print_stop_summary() {
  platform::TextFile* printer = open_print_channel();
  if (printer == nullptr) return;
  int16_t n = static_cast<int16_t>(last_stop() + 1);
  for (int16_t i = 0; i < n; ++i) {
    char line[kPlaceLabelSize + 32];
    copy_label(program.stops[i], line);
    int printed = format_tenths(line + kPlaceLabelSize,
                                static_cast<int>(sizeof line) - kPlaceLabelSize, 7,
                                program.stop_total[i]);
    std::memcpy(line + kPlaceLabelSize + printed, "\n", 2);
    write_print_text(printer, line);
  }
  write_print_text(printer, "\nMileage Breakdown by State\n\n");
  close_print_channel(printer);
}

void show_state_report() {
  if (program.route_state < 1) return;
  uint32_t size = 0;
  uint8_t* records = load_for_review(".srp", &size);
  if (records == nullptr) return;
  const int16_t width = static_cast<int16_t>(state_record_size(records, size));
  int16_t count = record_count(size, width);
  int16_t mode = 1;
  while (count > 0) {
    int16_t result = view_text(3, 51, program.colours, records, count, width, mode, nullptr,
                               print_lines);
    if (result != keys::kF9) break;
    prepare_printer_page();
    print_stop_summary();
    log_lines = 0;
    mode = 2;
  }
  far_free(records);
  clear_window(3, 51, 19, 78, program.screen_back);
}

// Edition 1 ---------------------------------------------------------------

void view_panel_file(const char* name, const char* ext, int16_t width) {
  clear_window(3, 49, 23, 78, program.screen_back);
  uint32_t size = 0;
  uint8_t* lines = load_file(program.program_drive, program.program_dir, name, ext, &size);
  int16_t count = record_count(size, static_cast<uint32_t>(width));
  if (count > 0) view_text(3, 51, program.colours, lines, count, width, 0, nullptr);
  far_free(lines);
}

void print_state_breakdown() {
  if (program.route_state < 1) return;
  prepare_printer_page();
  platform::TextFile* printer = open_print_channel();
  if (printer != nullptr) {
    char line[2 * kPlaceLabelSize + 40];
    copy_label(program.stops[0], line);
    std::memcpy(line + kPlaceLabelSize, " - ", 3);
    copy_label(program.stops[1], line + kPlaceLabelSize + 3);
    const int at = 2 * kPlaceLabelSize + 3;
    int n = format_tenths(line + at, static_cast<int>(sizeof line) - at, 7, program.stop_total[1]);
    std::memcpy(line + at + n, "\r\n", 3);
    platform::text_write(printer, line);
    platform::text_write(printer, "\nMileage Breakdown by State\n");
    close_print_channel(printer);
  }
  uint32_t size = 0;
  uint8_t* records = load_report(".srp", &size);
  if (records == nullptr) return;
  const int16_t width = static_cast<int16_t>(state_record_size(records, size));
  print_lines(records, record_count(size, width), width);
  far_free(records);
  log_lines = 0;
}

void edition1_generate() {
  if (program.route_state == 1 || program.stops[0] == 0) return;
  hide_cursor();
  bool destination = program.stops[1] != 0;
  program.route_stop_count = destination ? 2 : 1;
  clear_state_mileage();
  program.stop_total[0] = 0;
  program.stop_total[1] = 0;   // no destination, no miles (never an earlier route's)
  put_text("       0.0", program.colours.frame, program.screen_back, 4, 37);
  put_text("Generating Route", static_cast<int16_t>(program.message_fore + 128),
           program.screen_back, 6, 2);
  if (destination) {
    put_cell(27, program.colours.frame, program.screen_back, 5, 39);
    recolour_cell(0, 0, 5, 38);
    uint16_t leg = route_leg(program.stops[0], program.stops[1], 0);
    program.stop_total[1] = static_cast<int32_t>(leg);
    char text[24];
    format_tenths(text, sizeof text, 8, program.stop_total[1]);
    put_text(text, program.colours.frame, program.screen_back, 5, 37);
  }
  clear_window(6, 2, 6, 40, program.screen_back);
  write_state_report(false);
  uint32_t size = 0;
  uint8_t* records = load_report(".srp", &size);
  program.route_state = 1;
  const int16_t width = static_cast<int16_t>(state_record_size(records, size));
  int16_t count = record_count(size, width);
  if (count > 0) view_text(3, 50, program.colours, records, count, width, -1, nullptr);
  far_free(records);
}

void edition1_line_up() {
  if (program.current_line <= 0) return;
  int16_t row = static_cast<int16_t>(program.current_line + 4);
  if (program.stops[program.current_line] == 0)
    clear_window(row, 15, row, 46, program.screen_back);
  --program.current_line;
}

void edition1_line_down() {
  int16_t row = static_cast<int16_t>(program.current_line + 4);
  if (program.stops[program.current_line] == 0)
    clear_window(row, 15, row, 46, program.screen_back);
  ++program.current_line;
  if (program.current_line >= program.stop_limit) --program.current_line;
}

}  // namespace

void draw_review_help() {
  draw_key_help(kReviewHelp);
  if (tell_print_outcome) draw_key_help_notice(print_outcome_text());
  tell_print_outcome = false;
}

AfterReview route_review_key(int16_t scan_code) {
  switch (scan_code) {
    case keys::kF5:
      return show_route_report();
    case keys::kF6:
      show_state_report();
      break;
    case keys::kF9:
      draw_printing_help();
      print_mileage_entry(true);
      tell_print_outcome = true;
      break;
    default:
      break;
  }
  return AfterReview::nothing;
}

int16_t edition1_key(int16_t scan_code) {
  switch (scan_code) {
    case keys::kF1:
      view_panel_file("wylhlp1", ".mnu", kHelp1Width);
      return 0;
    case keys::kF2:
      return edition1_exit_question();
    case keys::kF3:
      view_panel_file("geocode", ".stn", kStateListWidth);
      return 0;
    case keys::kF5:   // a mileage log line, only for a route that is shown
      if (program.route_state >= 1) print_mileage_entry(false);
      return 0;
    case keys::kF6:
      print_state_breakdown();
      return 0;
    case keys::kF9:   // always a new page
      printer_form_feed();
      log_lines = 0;
      return 0;
    case keys::kF10:
      edition1_generate();
      return 0;
    case keys::kUp:
      edition1_line_up();
      return 0;
    case keys::kDown:
      edition1_line_down();
      return 0;
    default:
      return 0;
  }
}

int16_t edition1_exit_question() {
  put_text("Exit Wayline? (Y/N)  ", program.colours.highlight, program.screen_back, 7, 2);
  set_cursor(7, 23);
  for (;;) {
    int key = platform::console_read_key();
    if (key == keys::kExtended) {
      platform::console_read_key();   // an extended key's scan code is no answer
      continue;
    }
    if (key == 'y' || key == 'Y') return 2;
    if (key == 'n' || key == 'N') {
      clear_window(7, 1, 7, 45, program.screen_back);
      return 0;
    }
  }
}
