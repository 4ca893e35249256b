// The pick list and the text viewer: framed windows over the current screen,
// moved through with the cursor keys (or the keypad digits with Num Lock on).
#include "screen/pick_list.h"

#include <algorithm>
#include <cstring>

#include "base/keys.h"
#include "base/messages.h"
#include "platform/console.h"
#include "screen/screen_file.h"
#include "screen/video.h"

namespace {

// One key of a list loop: an extended key (or a keypad digit standing for
// one) comes back as its scan code with extended set; anything else as the
// byte itself.
struct ListKey {
  int code;
  bool extended;
};

ListKey read_list_key() {
  int byte = platform::console_read_key();
  if (byte == keys::kExtended) return {platform::console_read_key(), true};
  switch (byte) {
    case '7': return {keys::kHome, true};
    case '8': return {keys::kUp, true};
    case '9': return {keys::kPgUp, true};
    case '1': return {keys::kEnd, true};
    case '2': return {keys::kDown, true};
    case '3': return {keys::kPgDn, true};
    default: return {byte, false};
  }
}

// Window geometry shared by both loops.
struct ListLayout {
  int16_t text_top;   // t: first text row
  int16_t visible;    // v: rows of records shown
  int16_t column;     // c: first column of the record text
};

ListLayout list_layout(int16_t row, int16_t col, int16_t count, int16_t width, bool heading) {
  ListLayout layout{};
  layout.text_top = static_cast<int16_t>(row + (heading ? 2 : 1));
  int visible = 26 - layout.text_top - 3 * program.edition;
  if (visible > count) visible = count;
  // A window placed too low still shows one line rather than a broken frame.
  if (visible < 1) visible = 1;
  layout.visible = static_cast<int16_t>(visible);
  int column = col + 2;
  if (column + width > 76) column = 76 - width;
  if (column < 2) column = 2;  // keeps the frame's left edge on the screen
  layout.column = static_cast<int16_t>(column);
  return layout;
}

void draw_frame(int16_t row, const ListLayout& layout, int16_t width, const ColourSet& colours) {
  draw_box(colours.frame, program.screen_back, row, static_cast<int16_t>(layout.column - 2),
           static_cast<int16_t>(layout.text_top + layout.visible),
           static_cast<int16_t>(layout.column + width + 1), 1);
}

void erase_frame(int16_t row, const ListLayout& layout, int16_t width) {
  clear_window(row, static_cast<int16_t>(layout.column - 2),
               static_cast<int16_t>(layout.text_top + layout.visible),
               static_cast<int16_t>(layout.column + width + 1), program.screen_back);
}

void draw_arrows(const ListLayout& layout, int16_t top, int16_t last, int16_t fg) {
  const auto arrow_col = static_cast<int16_t>(layout.column - 1);
  put_cell(top > 0 ? 0x18 : ' ', fg, program.screen_back, layout.text_top, arrow_col);
  put_cell(last > top ? 0x19 : ' ', fg, program.screen_back,
           static_cast<int16_t>(layout.text_top + layout.visible - 1), arrow_col);
}

const uint8_t* record_at(const uint8_t* records, int index, int16_t width) {
  return records + static_cast<long>(index) * width;
}

// Scroll steps of both loops over the first record shown, top, of a list whose
// last page starts at last. Each answers whether top moved (so the page wants
// redrawing); a step with nowhere to go beeps where the loops beep.
bool scroll_home(int16_t& top) {
  if (top == 0) return false;
  top = 0;
  return true;
}

bool scroll_end(int16_t& top, int16_t last) {
  if (top == last) return false;
  top = last;
  return true;
}

bool scroll_line_up(int16_t& top) {
  if (top == 0) {
    beep();
    return false;
  }
  --top;
  return true;
}

bool scroll_line_down(int16_t& top, int16_t last) {
  if (top >= last) {
    beep();
    return false;
  }
  ++top;
  return true;
}

bool scroll_page_up(int16_t& top, int16_t v) {
  if (top == 0) {
    beep();
    return false;
  }
  top = static_cast<int16_t>(top > v ? top - v : 0);
  return true;
}

bool scroll_page_down(int16_t& top, int16_t v, int16_t last) {
  if (top >= last) {
    beep();
    return false;
  }
  top = static_cast<int16_t>(top + v < last ? top + v : last);
  return true;
}

}  // namespace

void draw_list_page(const uint8_t* lines, int16_t top, int16_t left, int16_t count,
                    int16_t width, const ColourSet& colours) {
  if (count <= 0 || width <= 0) return;  // nothing to show, nothing to blank
  const auto last_row = static_cast<int16_t>(top + count - 1);
  clear_window(last_row, left, last_row, static_cast<int16_t>(left + width - 1),
               program.screen_back);
  for (int i = 0; i < count; ++i) {
    put_text_n(reinterpret_cast<const char*>(record_at(lines, i, width)), width,
               colours.normal, program.screen_back, static_cast<int16_t>(top + i), left);
  }
}

void draw_text_lines(const uint8_t* lines, int16_t top, int16_t left, int16_t count,
                     int16_t width, int16_t fg, int16_t bg) {
  if (count <= 0 || width <= 0) return;
  const auto last_row = static_cast<int16_t>(top + count - 1);
  clear_window(last_row, left, last_row, static_cast<int16_t>(left + width - 1), bg);
  for (int i = 0; i < count; ++i) {
    put_text_n(reinterpret_cast<const char*>(record_at(lines, i, width)), width, fg, bg,
               static_cast<int16_t>(top + i), left);
  }
}

void draw_key_help(int16_t pair_line) {
  if (program.edition != 2 || program.key_help == nullptr || pair_line < 0) return;
  // A key help file too short for the pair shows nothing rather than what
  // lies beyond it.
  const uint32_t end = static_cast<uint32_t>(pair_line + 2) * kKeyHelpWidth;
  if (end > program.key_help_size) return;
  draw_text_lines(program.key_help + static_cast<uint32_t>(pair_line) * kKeyHelpWidth, 22, 2,
                  2, kKeyHelpWidth, program.colours.highlight, program.screen_back);
}

void draw_key_help_notice(const char* text) {
  if (program.edition != 2 || text == nullptr) return;
  char line[kKeyHelpWidth + 1];
  std::memset(line, ' ', kKeyHelpWidth);
  line[kKeyHelpWidth] = '\0';
  const size_t length = std::min(std::strlen(text), static_cast<size_t>(kKeyHelpWidth));
  std::memcpy(line + (kKeyHelpWidth - length) / 2, text, length);
  put_text(line, program.colours.highlight, program.screen_back, 23, 2);
}

int16_t pick_list(int16_t row, int16_t col, const ColourSet& colours, const uint8_t* items,
                  int16_t count, int16_t width, int16_t start) {
  if (items == nullptr || count <= 0 || width <= 0) return 0;
  if (program.edition == 1) {
    put_text("Enter to Select, Esc to Exit", colours.highlight, program.screen_back, 7, 5);
  } else {
    draw_key_help(kPickHelp);
  }
  hide_cursor();
  const ListLayout layout = list_layout(row, col, count, width, false);
  const int16_t t = layout.text_top;
  const int16_t v = layout.visible;
  const int16_t c = layout.column;
  const auto last = static_cast<int16_t>(count - v);
  int16_t top = 0;
  int16_t cur = (start >= 0 && start < v) ? start : 0;
  auto redraw = [&] { draw_list_page(record_at(items, top, width), t, c, v, width, colours); };
  redraw();
  draw_frame(row, layout, width, colours);

  int16_t result = 0;
  for (;;) {
    draw_arrows(layout, top, last, colours.frame);
    const auto bar_row = static_cast<int16_t>(t + cur);
    const auto bar_end = static_cast<int16_t>(c + width);
    set_attr_rect(colours.highlight, colours.highlight_back, bar_row, c, bar_row, bar_end);
    const ListKey key = read_list_key();
    if (!key.extended) {
      if (key.code == keys::kEnter) {
        result = static_cast<int16_t>(top + cur + 1);
        break;
      }
      if (key.code == keys::kEsc) break;
      continue;
    }
    set_attr_rect(colours.normal, program.screen_back, bar_row, c, bar_row, bar_end);
    switch (key.code) {
      case keys::kHome:
        cur = 0;
        if (scroll_home(top)) redraw();
        break;
      case keys::kUp:
        // The bar moves first; the page scrolls only from its top row.
        if (cur > 0) {
          --cur;
        } else if (scroll_line_up(top)) {
          redraw();
        }
        break;
      case keys::kPgUp:
        if (scroll_page_up(top, v)) redraw();
        break;
      case keys::kEnd:
        cur = static_cast<int16_t>(v - 1);
        if (scroll_end(top, last)) redraw();
        break;
      case keys::kDown:
        if (cur < v - 1) {
          ++cur;
        } else if (scroll_line_down(top, last)) {
          redraw();
        }
        break;
      case keys::kPgDn:
        if (scroll_page_down(top, v, last)) redraw();
        break;
      default:
        break;
    }
  }
  erase_frame(row, layout, width);
  if (program.edition == 1) clear_window(7, 5, 7, 45, program.screen_back);
  return result;
}

int16_t view_text(int16_t row, int16_t col, const ColourSet& colours, const uint8_t* lines,
                  int16_t count, int16_t width, int16_t mode, const char* heading,
                  PrintLines print) {
  if (lines == nullptr || count < 0) count = 0;
  if (width <= 0) return 0;
  if (program.edition == 1) {
    if (mode != -1) {
      put_text("Hit Esc to Continue", colours.highlight, program.screen_back, 7, 5);
    }
  } else {
    draw_key_help(mode >= 1 ? kPrintableViewHelp : kViewHelp);
  }
  hide_cursor();
  const ListLayout layout = list_layout(row, col, count, width, heading != nullptr);
  const int16_t t = layout.text_top;
  // An empty text still gets its frame; only rows of real records are drawn.
  const int16_t v = count > 0 ? layout.visible : 0;
  const int16_t c = layout.column;
  const auto last = static_cast<int16_t>(count - v);
  int16_t top = 0;
  auto redraw = [&] { draw_list_page(record_at(lines, top, width), t, c, v, width, colours); };
  redraw();
  const ListLayout frame{t, v > 0 ? v : static_cast<int16_t>(0), c};
  draw_frame(row, frame, width, colours);
  if (heading != nullptr) put_text(heading, colours.highlight, program.screen_back,
                                   static_cast<int16_t>(row + 1), c);
  if (mode == -1) return 0;
  if (mode == 2) {
    draw_key_help(kPrintingHelp);
    const char* outcome = count > 0 && print != nullptr ? print(lines, count, width) : nullptr;
    draw_key_help(kPrintableViewHelp);
    // The print step is over: the line says what became of it.
    if (outcome != nullptr) draw_key_help_notice(outcome);
  }

  int16_t result = 0;
  for (;;) {
    if (v > 0) draw_arrows(frame, top, last, colours.highlight);
    const ListKey key = read_list_key();
    if (!key.extended) {
      if (key.code == keys::kEsc) break;
      continue;
    }
    if (key.code == keys::kF9) {
      if (mode >= 1) {
        result = keys::kF9;
        break;
      }
      continue;
    }
    switch (key.code) {
      case keys::kHome:
        if (scroll_home(top)) redraw();
        break;
      case keys::kUp:
        if (scroll_line_up(top)) redraw();
        break;
      case keys::kPgUp:
        if (scroll_page_up(top, v)) redraw();
        break;
      case keys::kEnd:
        if (scroll_end(top, last)) redraw();
        break;
      case keys::kDown:
        if (scroll_line_down(top, last)) redraw();
        break;
      case keys::kPgDn:
        if (scroll_page_down(top, v, last)) redraw();
        break;
      default:
        break;
    }
  }
  erase_frame(row, frame, width);
  return result;
}
