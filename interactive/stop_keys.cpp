// Function and cursor keys of the edition 2 stop entry screen, and the
// generation of a route through every stop of the list.
#include "interactive/stop_keys.h"

#include <cstdio>
#include <cstring>

#include "base/keys.h"
#include "base/messages.h"
#include "base/program_state.h"
#include "batch/batch_screen.h"
#include "interactive/main_screen.h"
#include "places/places.h"
#include "platform/console.h"
#include "reports/printing.h"
#include "reports/report_files.h"
#include "reports/review.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "routing/route_search.h"
#include "screen/operator_message.h"
#include "screen/pick_list.h"
#include "screen/screen_file.h"
#include "screen/video.h"
#include "storage/loader.h"

namespace {

constexpr int16_t kMessageRow = 20;
constexpr uint8_t kLeftArrow = 27;   // code page 437: the progress mark

int16_t row_of(int16_t slot) { return static_cast<int16_t>(slot + 4); }

// A loaded menu or list file shown in the viewer until Esc, then freed.
void view_file(const char* drive, const char* dir, const char* name, const char* ext,
               int16_t row, int16_t col, int16_t width) {
  uint32_t size = 0;
  uint8_t* text = load_file(drive, dir, name, ext, &size);
  uint32_t count = size / static_cast<uint32_t>(width);
  if (count > 32767) count = 32767;
  // A file shorter than one record has nothing to show.
  if (count > 0)
    view_text(row, col, program.colours, text, static_cast<int16_t>(count), width, 0, nullptr);
  far_free(text);
}

// The label of a slot (or blanks for an empty one) and its "Found" status.
void draw_slot(int16_t slot) {
  int16_t row = row_of(slot);
  clear_window(row, 15, row, 46, program.screen_back);
  uint16_t place = program.stops[slot];
  if (place == 0) return;
  char label[kPlaceLabelSize + 1];
  copy_place_label(place, label);
  put_text(label, program.colours.highlight, program.screen_back, row, 15);
  put_text("Found", program.colours.normal, program.screen_back, row, 42);
}

void put_miles(int32_t tenths, int16_t row) {
  char text[24];
  format_tenths(text, sizeof text, 8, tenths);
  put_text(text, program.colours.frame, program.screen_back, row, 37);
}

void switch_route_type() {
  if (program.route_type_setting != 0) {
    set_message(kNetworkNotAvailable);
    return;
  }
  if (program.route_state > 0) invalidate_route();
  default_search.tree_origin = 0;   // the tree belongs to the network being replaced
  if (std::strcmp(program.network_name, "service") == 0) {
    std::snprintf(program.network_name, sizeof program.network_name, "%s", "shortest");
    put_text("Shortest Route ", program.title_fore, program.screen_back, 1, 38);
  } else {
    std::snprintf(program.network_name, sizeof program.network_name, "%s", "service");
    put_text("Practical Route", program.title_fore, program.screen_back, 1, 38);
  }
  load_network(127);
  if (log_lines > 0) {
    printer_form_feed();
    log_lines = 0;
  }
}

// Edition 1's F7 and F8: the other route type, its network loaded.
void edition1_switch(const char* title, const char* name) {
  if (program.route_type_setting != 0) return;
  invalidate_route();
  put_text(title, program.title_fore, program.screen_back, 1, 38);
  std::snprintf(program.network_name, sizeof program.network_name, "%s", name);
  default_search.tree_origin = 0;   // the tree belongs to the network being replaced
  load_network(63);
}

void insert_line() {
  int16_t last = static_cast<int16_t>(program.stop_limit - 1);
  if (last < 0 || last >= kMaxStops) return;
  if (program.stops[last] != 0) return;   // the list is full
  if (program.route_state > 0) invalidate_route();
  for (int16_t s = last; s > program.current_line; --s) {
    program.stops[s] = program.stops[s - 1];
    draw_slot(s);
  }
  int16_t row = row_of(program.current_line);
  clear_window(row, 15, row, 46, program.screen_back);
  program.stops[program.current_line] = 0;
}

void delete_line() {
  if (program.route_state > 0) invalidate_route();
  int16_t limit = program.stop_limit;
  if (limit > kMaxStops) limit = kMaxStops;
  for (int16_t s = program.current_line; s < limit; ++s) {
    // The last slot receives an empty slot, never a read past the list.
    program.stops[s] = (s + 1 < limit) ? program.stops[s + 1] : 0;
    draw_slot(s);
  }
}

void line_up() {
  if (program.current_line <= 0) return;
  int16_t row = row_of(program.current_line);
  if (program.stops[program.current_line] == 0)
    clear_window(row, 15, row, 78, program.screen_back);
  --program.current_line;
}

void line_down() {
  int16_t row = row_of(program.current_line);
  if (program.stops[program.current_line] == 0)
    clear_window(row, 15, row, 78, program.screen_back);
  if (program.current_line < program.stop_limit - 1) ++program.current_line;
}

void prepare_fast_routes() {
  put_text("<Initializing Origin>", static_cast<int16_t>(program.message_fore + 128),
           program.screen_back, kMessageRow, 12);
  if (program.stops[0] != 0) build_origin_tree(program.stops[0]);
  clear_window(kMessageRow, 12, kMessageRow, 47, program.screen_back);
  set_message(kOriginInitialized);
  show_message(kMessageRow);
}

void generate_route() {
  if (program.route_state > 0) {
    // The route of this stop list exists: review it again, nothing computed.
    program.route_state = 2;
    return;
  }
  hide_cursor();
  int16_t limit = program.stop_limit;
  if (limit > kMaxStops) limit = kMaxStops;
  int16_t count = 1;
  for (int16_t s = 0; s < limit; ++s)
    if (program.stops[s] != 0) count = static_cast<int16_t>(s + 1);
  program.route_stop_count = count;

  if (count == 1) {
    prepare_fast_routes();
    return;
  }

  bool gap = false;
  for (int16_t s = 0; s < count; ++s) {
    if (program.stops[s] != 0) continue;
    put_text("Error", program.colours.frame, program.screen_back, row_of(s), 42);
    gap = true;
  }
  if (gap) {
    set_message(kInvalidStopInList);
    return;
  }

  clear_window(4, 38, 19, 78, program.screen_back);
  put_text("Mileage", program.colours.normal, program.screen_back, 3, 40);
  clear_state_mileage();
  program.stop_total[0] = 0;
  put_text("       0.0", program.colours.frame, program.screen_back, 4, 37);
  report_begin(program.stops[0]);
  put_text("< Generating Route >", static_cast<int16_t>(program.message_fore + 128),
           program.screen_back, kMessageRow, 16);

  // The legs write their stretches into the report as they are routed.
  const ScopedLegRecords report(route_report_records());
  int32_t total = 0;
  for (int16_t k = 1; k < count; ++k) {
    int16_t row = row_of(k);
    recolour_cell(0, 0, row, 38);
    put_cell(kLeftArrow, program.colours.frame, program.screen_back, row, 39);
    uint16_t leg = (program.stops[k - 1] == default_search.tree_origin)
                       ? route_from_tree(program.stops[k], total)
                       : route_leg(program.stops[k - 1], program.stops[k], total);
    total += static_cast<int32_t>(leg);
    program.stop_total[k] = total;
    put_miles(total, row);
    report_stop(k, program.stops[k], total);
  }

  clear_window(kMessageRow, 2, kMessageRow, 78, program.screen_back);
  report_end();
  write_state_report(true);
  program.current_line = 0;
  program.route_state = 2;
  put_text("Route Completed", program.colours.normal, program.screen_back, kMessageRow, 16);
}

}  // namespace

int16_t stop_entry_keys(int16_t scan_code) {
  switch (scan_code) {
    case keys::kF1:   // help page
      clear_window(3, 1, 19, 78, program.screen_back);
      view_file(program.program_drive, program.program_dir, "wylhlp2", ".mnu", 3, 3,
                kHelp2Width);
      redraw_stop_list();
      return 0;
    case keys::kF2:
      return exit_question();
    case keys::kF3:   // state list, right of the stop lines
      view_file(program.program_drive, program.program_dir, "geocode", ".stn", 3, 51,
                kStateListWidth);
      return 0;
    case keys::kF4:
      switch_route_type();
      return 0;
    case keys::kF6:
      batch_screen();
      redraw_stop_list();
      return 0;
    case keys::kF7:
      insert_line();
      return 0;
    case keys::kF8:
      delete_line();
      return 0;
    case keys::kF10:
      generate_route();
      return 0;
    case keys::kUp:
      line_up();
      return 0;
    case keys::kDown:
      line_down();
      return 0;
    default:
      return 0;
  }
}

int16_t edition1_stop_keys(int16_t scan_code) {
  switch (scan_code) {
    case keys::kF7:
      edition1_switch("Shortest Route ", "shortest");
      return 0;
    case keys::kF8:
      edition1_switch("Practical Route", "service");
      return 0;
    default:
      return edition1_key(scan_code);
  }
}

int16_t exit_question() {
  put_text("Exit Wayline? (Y/N)  ", program.colours.normal, program.screen_back, kMessageRow, 16);
  set_cursor(kMessageRow, 37);
  for (;;) {
    int key = platform::console_read_key();
    if (key == keys::kExtended) {
      // An extended key: its scan code is no answer.
      platform::console_read_key();
      continue;
    }
    if (key == 'Y' || key == 'y') return 2;
    if (key == 'N' || key == 'n') break;
  }
  clear_window(kMessageRow, 1, kMessageRow, 78, program.screen_back);
  return 0;
}
