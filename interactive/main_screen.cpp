// The interactive mode: the title screen, the route type, the working screen
// with its stop list, and the main loop that hands each stop line to the line
// editor and each function key to the keys of the edition.
//
// The text of a stop line lives only on the screen: each turn reads the 22
// characters back from video memory.
#include "interactive/main_screen.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/keys.h"
#include "base/program_state.h"
#include "interactive/line_edit.h"
#include "interactive/stop_keys.h"
#include "places/places.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/video_memory.h"
#include "reports/printing.h"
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

constexpr int16_t kExitSignal = 2;
// The edition of the screens, as the configuration gives it (the batch
// processor sets edition 1 while it runs).
int16_t screen_edition = 0;

constexpr int16_t kTextColumn = 15;
constexpr int16_t kTextWidth = 22;
constexpr int16_t kStatusColumn = 42;
constexpr int16_t kFirstStopRow = 4;

constexpr uint16_t kEdition1Files = 63;   // without the route names
constexpr uint16_t kEdition2Files = 127;  // all seven network files

constexpr const char* kStatusHeading = "Zip   City          ST    Status";
constexpr const char* kMileageHeading = "Zip   City          ST   Mileage";

int16_t stop_row(int slot) { return static_cast<int16_t>(slot + kFirstStopRow); }

const ColourSet& colours() { return program.colours; }

void blank(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  clear_window(top, left, bottom, right, program.screen_back);
}

void delete_reports() {
  platform::dos_delete("wayline.rep");
  platform::dos_delete("wayline.srp");
}

// One key byte; an extended key is read whole and answered as 0, so that its
// scan code (80 is "P") never passes for a letter.
int read_plain_key() {
  const int byte = platform::console_read_key();
  if (byte == keys::kExtended) {
    platform::console_read_key();
    return 0;
  }
  return byte;
}

char upper(int c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

// The title line of the route type question: a notice, the edition, the
// version, 79 characters in all.
void write_question_title() {
  char title[80];
  std::memset(title, ' ', 79);
  title[79] = '\0';
  std::memcpy(title, "Copyright(C)", 12);
  std::memcpy(title + 34, program.edition == 1 ? "Wayline 1" : "Wayline 2", 9);
  const std::string version = std::string("Version ") + platform::kProductVersion;
  std::memcpy(title + 67, version.data(), version.size() < 12 ? version.size() : 12);
  put_text(title, 15, program.screen_back, 0, 0);
}

// "Origin:" and the "Stop nn:" labels of edition 2 for slots 1 to last.
void draw_stop_labels(int last_slot) {
  put_text("Origin:", colours().normal, program.screen_back, kFirstStopRow, 4);
  for (int slot = 1; slot <= last_slot; ++slot) {
    const int16_t row = stop_row(slot);
    put_text("Stop   :", colours().normal, program.screen_back, row, 4);
    put_cell(static_cast<uint8_t>('0' + slot % 10), colours().normal, program.screen_back, row,
             10);
    if (slot >= 10) put_cell('1', colours().normal, program.screen_back, row, 9);
  }
}

void draw_stop_list() {
  put_text(kStatusHeading, colours().normal, program.screen_back, 3, kTextColumn);
  if (program.edition == 1) {
    put_text("     Origin:", colours().normal, program.screen_back, 4, 2);
    put_text("Destination:", colours().normal, program.screen_back, 5, 2);
  } else {
    draw_stop_labels(program.stop_limit - 1);
  }
}

// The 22 characters of the stop line, trimmed of blanks at both ends.
void read_stop_line(int16_t row) {
  char* text = program.line_buffer;
  for (int16_t i = 0; i < kTextWidth; ++i) {
    const uint8_t ch = read_char(row, static_cast<int16_t>(kTextColumn + i));
    text[i] = ch == 0 ? ' ' : static_cast<char>(ch);
  }
  text[kTextWidth] = '\0';
  int end = kTextWidth;
  while (end > 0 && text[end - 1] == ' ') --end;
  text[end] = '\0';
  int start = 0;
  while (text[start] == ' ') ++start;
  if (start > 0) std::memmove(text, text + start, static_cast<size_t>(end - start + 1));
}

void highlight_line(int16_t row) {
  set_attr_rect(colours().highlight, colours().highlight_back, row, kTextColumn, row,
                kTextColumn + kTextWidth - 1);
}

void enter_place() {
  const int16_t row = stop_row(program.current_line);
  invalidate_route();
  const uint16_t place = find_place(program.line_buffer);
  blank(row, kTextColumn, row, program.edition == 1 ? 47 : 78);
  program.stops[program.current_line] = place;
  if (place == 0) {
    // The text as the lookup left it, in the colours of the line being edited.
    program.line_buffer[kTextWidth] = '\0';
    put_text(program.line_buffer, colours().highlight, colours().highlight_back, row,
             kTextColumn);
    put_text("Error", program.message_fore, program.screen_back, row, kStatusColumn);
  } else {
    char label[kPlaceLabelSize + 2] = {};
    read_place_record(place, label);
    std::snprintf(program.line_buffer, sizeof program.line_buffer, "%.*s", kPlaceLabelSize,
                  label);
    put_text(program.line_buffer, colours().highlight, program.screen_back, row, kTextColumn);
    put_text("Found", colours().normal, program.screen_back, row, kStatusColumn);
    program.line_buffer[0] = '\0';
    program.current_line = static_cast<int16_t>(program.current_line + 1);
    if (program.current_line >= program.stop_limit) program.current_line = 0;
  }
  highlight_line(stop_row(program.current_line));
}

// A function or cursor key left the line: its bar comes off and the key goes
// to the keys of the edition.
int16_t hand_on_key(int16_t row, int16_t scan_code, int16_t blank_right) {
  if (program.stops[program.current_line] == 0) blank(row, kTextColumn, row, blank_right);
  set_attr_rect(colours().highlight, program.screen_back, row, kTextColumn, row, 40);
  return program.edition == 1 ? edition1_stop_keys(scan_code) : stop_entry_keys(scan_code);
}

void route_review_turn() {
  hide_cursor();
  draw_review_help();
  for (;;) {
    const int byte = platform::console_read_key();
    if (byte == keys::kEsc) {
      program.route_state = 1;
      break;
    }
    if (byte == keys::kExtended) {
      if (route_review_key(static_cast<int16_t>(platform::console_read_key())) ==
          AfterReview::redraw_stop_list)
        redraw_stop_list();
      // What a print step had to say (where LPT1 output went, a printer
      // that failed) is shown at once, on the message row.
      show_message(20);
      break;
    }
  }
  if (default_search.tree_origin != 0) program.current_line = 1;
}

int16_t stop_entry_turn() {
  const int16_t row = stop_row(program.current_line);
  int16_t exit_signal = 0;
  if (program.edition == 2) {
    set_cursor(row, kTextColumn);
    highlight_line(row);
    if (program.route_type_setting != 0) {
      draw_key_help(kFixedTypeHelp);
    } else {
      draw_key_help(std::strcmp(program.network_name, "service") == 0 ? kPracticalHelp
                                                                      : kShortestHelp);
    }
    read_stop_line(row);
  } else {
    read_stop_line(row);
    set_cursor(row, kTextColumn);
  }
  const int16_t r = line_edit(row, kTextColumn, colours(), program.line_buffer, kTextWidth);
  if (r < 0) {
    exit_signal = hand_on_key(row, static_cast<int16_t>(-r), program.edition == 1 ? 46 : 48);
  } else if (r > 0) {
    enter_place();
  }
  if (program.edition == 1) {
    blank(7, 1, 7, 47);
    show_message(7);
  } else {
    blank(20, 1, 20, 78);
    show_message(stop_row(program.current_line));
  }
  return exit_signal;
}

}  // namespace

void run_interactive(int word_count, char** words) {
  screen_edition = program.edition;
  program.stop_total[0] = 0;
  delete_reports();
  program.route_state = 0;
  screen_init();

  if (program.edition == 1) {
    program.stop_limit = 2;
    show_screen_file(15, program.logo_back, "wyllogo1", ".scr");
  } else {
    program.stop_limit = kMaxStops;
    show_screen_file(15, program.logo_back, "wyllogo2", ".scr");
    if (program.key_help == nullptr) {
      program.key_help = load_file(program.program_drive, program.program_dir, "wylkey", ".mnu",
                                   &program.key_help_size);
    }
  }
  set_cursor(24, 52);
  while (read_plain_key() != keys::kEnter) {
  }

  int key = 0;
  if (program.route_type_setting > 0) {
    key = 's';
  } else if (program.route_type_setting < 0) {
    key = 'p';
  } else if (word_count > 0 && words != nullptr && words[0] != nullptr) {
    key = static_cast<unsigned char>(words[0][0]);
  } else {
    clear_screen(program.screen_back);
    write_question_title();
    put_text("Would you like to run Practical or Shortest Routes?  (P/S)  ", 15,
             program.screen_back, 12, 4);
    set_cursor(12, 63);
  }
  program.network_name[0] = '\0';
  for (;;) {
    const char answer = upper(key);
    if (answer == keys::kEsc) return;
    if (answer == 'S') std::strcpy(program.network_name, "shortest");
    if (answer == 'P') std::strcpy(program.network_name, "service");
    if (program.network_name[0] != '\0') {
      key = answer;
      break;
    }
    key = read_plain_key();
  }
  set_cursor(25, 0);

  if (program.edition == 1) {
    show_screen_file(program.title_fore, program.screen_back,
                     program.route_type_setting != 0 ? "wayline0" : "wayline1", ".scr");
    load_network(kEdition1Files);
  } else {
    show_screen_file(program.title_fore, program.screen_back, "wayline2", ".scr");
    load_network(kEdition2Files);
  }
  put_text(key == 'P' ? "Practical Route" : "Shortest Route ", program.title_fore,
           program.screen_back, 1, 38);
  alloc_search_arrays();

  for (int slot = 0; slot < program.stop_limit; ++slot) {
    program.stops[slot] = 0;
    program.stop_total[slot] = 0;
  }
  program.current_line = 0;
  program.route_stop_count = 0;
  draw_stop_list();
  set_cursor(4, kTextColumn);
  program.line_buffer[0] = '\0';

  for (;;) {
    if (program.edition == 2 && program.route_state == 2) {
      route_review_turn();
      continue;
    }
    if (stop_entry_turn() == kExitSignal) break;
  }
  end_interactive();
}

void end_interactive() {
  if (log_lines > 0) printer_form_feed();
}

bool confirm_exit_anywhere() {
  // What the screen showed, to be put back when the answer is no.
  uint8_t picture[platform::kVideoBytes];
  uint8_t* cells = platform::video_memory(screen_segment);
  std::memcpy(picture, cells, sizeof picture);
  int16_t row = 0, col = 0;
  get_cursor(&row, &col);
  const int16_t edition = screen_edition != 0 ? screen_edition : program.edition;
  const bool yes = (edition == 1 ? edition1_exit_question() : exit_question()) == kExitSignal;
  if (!yes) {
    std::memcpy(platform::video_memory(screen_segment), picture, sizeof picture);
    set_cursor(row, col);
  }
  return yes;
}

void invalidate_route() {
  if (program.route_state == 0) return;
  if (program.route_state < 0) {
    // Before the working screen exists there is nothing to repaint.
    delete_reports();
    program.route_state = 0;
    return;
  }
  delete_reports();
  put_text(" Status", colours().normal, program.screen_back, 3, 40);
  if (program.edition == 1) blank(3, 49, 23, 78);
  for (int slot = 0; slot < program.stop_limit && slot < kMaxStops; ++slot) {
    const int16_t row = stop_row(slot);
    if (program.stops[slot] != 0) {
      put_text("    Found", colours().normal, program.screen_back, row, 38);
    } else {
      blank(row, 38, row, 46);
    }
  }
  program.route_state = 0;
}

void redraw_stop_list() {
  blank(3, 1, 19, 78);
  put_text(program.route_state > 0 ? kMileageHeading : kStatusHeading, colours().normal,
           program.screen_back, 3, kTextColumn);
  draw_stop_labels(program.stop_limit - 1);
  for (int slot = 0; slot < program.stop_limit && slot < kMaxStops; ++slot) {
    if (program.stops[slot] == 0) continue;
    const int16_t row = stop_row(slot);
    char label[kPlaceLabelSize + 2] = {};
    read_place_record(program.stops[slot], label);
    put_text(label, colours().highlight, program.screen_back, row, kTextColumn);
    char status[24];
    if (program.route_state > 0) {
      format_tenths(status, sizeof status, 8, program.stop_total[slot]);
    } else {
      std::strcpy(status, "     Found");
    }
    put_text(status, colours().frame, program.screen_back, row, 37);
  }
}
