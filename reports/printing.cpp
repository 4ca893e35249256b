// The printer channel and the mileage log.
//
// Every print step opens the channel afresh, writes and closes it: the
// device "LPT1" (a printer goes on from where the last step stopped: a
// printer, the print spooler or the file LPT1.TXT, platform/printer.h) or
// the file "printer" in the current directory (which therefore holds the
// last step only). The channel is a DOS text stream, so each line feed goes out as
// carriage return and line feed, and a "\r\n" in a format goes out as
// "\r\r\n".
#include "reports/printing.h"

#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/program_state.h"
#include "places/places.h"
#include "platform/dos_files.h"
#include "platform/printer.h"
#include "platform/text_file.h"
#include "routing/legs.h"
#include "screen/pick_list.h"
#include "screen/video.h"

int16_t log_lines = 0;
int16_t log_gap = 0;
const char* print_title = nullptr;

namespace {

constexpr int kLogPageLines = 54;      // mileage log lines, and records, per page
constexpr int kMaxMargin = 42;
constexpr int kMaxUnderline = 79;
constexpr const char* kReportHeading =
    "State    Route    Miles   Interchange               Leg   Total";

// Where the output went (LPT1.TXT) and a printer that failed: each said once
// a run, in edition 1 (edition 2 tells each print step in its key help line).
bool told_printer_file = false;
bool told_printer_failed = false;
// What became of the last print step.
bool last_step_failed = false;
std::string outcome_text;

const char* channel_name() {
  return program.printer_name[0] != '\0' ? program.printer_name : "printer";
}

void tell_printer_failed() {
  last_step_failed = true;
  if (told_printer_failed || program.edition == 2) return;
  told_printer_failed = true;
  set_message(kPrinterNotAvailable);
}

// Where print steps go now, in words: "the print spooler (lp)", "the file
// LPT1.TXT", the setting's path, or the scratch file "printer".
std::string destination_text() {
  if (!platform::is_printer(channel_name())) return "the file \"printer\" (deleted at the end)";
  switch (platform::printer_route()) {
    case platform::PrinterRoute::spooler: return "the print spooler (lp)";
    case platform::PrinterRoute::file: return "the file LPT1.TXT";
    case platform::PrinterRoute::setting: break;
  }
  return platform::printer_destination();
}

}   // namespace

void write_print_text(platform::TextFile* out, std::string_view text) {
  if (out == nullptr) return;
  // A printer prints a zero byte as nothing, or as garbage: the zero bytes
  // of records (the end of every route report record) go out as blanks.
  if (text.find('\0') == std::string_view::npos) {
    platform::text_write(out, text);
    return;
  }
  std::string blanked(text);
  for (char& c : blanked)
    if (c == '\0') c = ' ';
  platform::text_write(out, blanked);
}

namespace {

void write_text(platform::TextFile* out, std::string_view text) { write_print_text(out, text); }

// A space, the title line of the screen (row 1, columns 1-78) and a blank line.
void write_page_header(platform::TextFile* out) {
  std::string header = " ";
  for (int16_t col = 1; col <= 78; ++col) {
    const uint8_t ch = read_char(1, col);
    header += ch == 0 ? ' ' : static_cast<char>(ch);  // a NUL cell shows as a blank
  }
  header += "\n\n";
  write_text(out, header);
}

void write_title_block(platform::TextFile* out, std::string_view margin,
                       std::string_view underline) {
  if (print_title == nullptr) return;
  std::string block = print_title;
  block += '\n';
  block.append(margin).append(kReportHeading).append("\n");
  block.append(margin).append(underline).append("\n");
  write_text(out, block);
}

// The place label of the stop in slot i.
std::string stop_label(int slot) {
  char label[kPlaceLabelSize + 2] = {};
  read_place_record(program.stops[slot], label);
  return std::string(label, strnlen(label, kPlaceLabelSize));
}

std::string tenths_text(int32_t tenths) {
  char number[32];
  format_tenths(number, sizeof number, 7, tenths);
  return std::string(number) + "\r\n";
}

}   // namespace

platform::TextFile* open_print_channel() {
  const char* name = channel_name();
  last_step_failed = false;
  platform::TextFile* out = platform::text_create(name);
  if (out == nullptr) last_step_failed = true;
  if (!platform::is_printer(name)) return out;
  if (out == nullptr) {
    tell_printer_failed();
  } else if (!told_printer_file && program.edition != 2 &&
             platform::printer_route() == platform::PrinterRoute::file) {
    told_printer_file = true;
    set_message(kPrinterOutputInFile);
  }
  return out;
}

const char* print_outcome_text() {
  outcome_text = last_step_failed ? std::string(message_text(kPrinterNotAvailable))
                                  : "Printed: the output went to " + destination_text();
  return outcome_text.c_str();
}

void draw_printing_help() {
  draw_key_help(kPrintingHelp);
  draw_key_help_notice(("Output goes to " + destination_text()).c_str());
}

void close_print_channel(platform::TextFile* out) {
  if (out == nullptr) return;
  if (platform::text_close(out)) return;
  last_step_failed = true;
  if (platform::is_printer(channel_name())) tell_printer_failed();
}

void forget_printer_notices() {
  told_printer_file = false;
  told_printer_failed = false;
}

void printer_form_feed() {
  platform::TextFile* out = open_print_channel();
  write_text(out, "\f");
  close_print_channel(out);
}

void print_page_header() {
  platform::TextFile* out = open_print_channel();
  write_page_header(out);
  close_print_channel(out);
}

const char* print_lines(const uint8_t* lines, int16_t count, int16_t width) {
  int margin_size = (82 - width) / 2;
  if (margin_size < 0) margin_size = 0;
  if (margin_size > kMaxMargin) margin_size = kMaxMargin;
  int underline_size = width < 0 ? 0 : width;
  if (underline_size > kMaxUnderline) underline_size = kMaxUnderline;
  const std::string margin(static_cast<size_t>(margin_size), ' ');
  const std::string underline(static_cast<size_t>(underline_size), '-');

  draw_key_help_notice(("Output goes to " + destination_text()).c_str());
  platform::TextFile* out = open_print_channel();
  write_title_block(out, margin, underline);
  if (lines != nullptr && width > 0) {
    for (int i = 0; i < count; ++i) {
      if (i > 0 && i % kLogPageLines == 0) {
        write_text(out, "\f");
        write_page_header(out);
        write_title_block(out, margin, underline);
      }
      std::string line = margin;
      line.append(reinterpret_cast<const char*>(lines) + static_cast<long>(i) * width,
                  static_cast<size_t>(width));
      line += '\n';
      write_text(out, line);
    }
  }
  write_text(out, "\f");
  close_print_channel(out);
  return print_outcome_text();
}

void print_mileage_entry(bool indented) {
  const int n = program.route_stop_count;
  // Before any route has been requested there is nothing to log; counting a
  // stopless entry would drive the page count below zero.
  if (n < 1 || n > kMaxStops) return;
  if (n > 2) log_gap = 1;
  if (log_lines == 0) print_page_header();
  log_lines = static_cast<int16_t>(log_lines + n + log_gap - 1);
  if (log_lines > kLogPageLines) {
    printer_form_feed();
    print_page_header();
    log_lines = static_cast<int16_t>(n);
    log_gap = 0;
  }

  platform::TextFile* out = open_print_channel();
  std::string entry;
  if (log_gap > 0) entry += '\n';
  if (n == 2) {
    if (indented) entry.append(10, ' ');
    entry += stop_label(0);
    entry += " - ";
    entry += stop_label(1);
    entry += tenths_text(program.stop_total[1]);
    log_gap = 0;
  } else {
    for (int i = 0; i < n; ++i) {
      if (indented) entry.append(25, ' ');
      entry += stop_label(i);
      entry += tenths_text(program.stop_total[i]);
    }
    log_gap = 1;
  }
  write_text(out, entry);
  close_print_channel(out);
}
