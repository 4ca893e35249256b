// The presenter of video memory on the real terminal, over ncursesw: code
// page 437 becomes Unicode, attributes the 16 text-mode colours, only changed
// cells are sent. Keys come back as the DOS console's bytes.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/cp437.h"
#include "platform/layer.h"

namespace platform::layer {

namespace terminal_keys {
const int kF1 = KEY_F(1), kF10 = KEY_F(10), kUp = KEY_UP, kDown = KEY_DOWN, kLeft = KEY_LEFT,
          kRight = KEY_RIGHT, kHome = KEY_HOME, kEnd = KEY_END, kPageUp = KEY_PPAGE,
          kPageDown = KEY_NPAGE, kInsert = KEY_IC, kDelete = KEY_DC, kBackspace = KEY_BACKSPACE,
          kEnter = KEY_ENTER;
}

namespace {

enum class Palette { none, eight, sixteen };

struct Presenter {
  SCREEN* screen = nullptr;
  // Where the screen is drawn: standard output, or the controlling terminal
  // when standard output is redirected.
  FILE* out = nullptr;
  FILE* tty = nullptr;   // opened /dev/tty, when it is the terminal drawn on
  int out_fd = 1;
  Palette palette = Palette::none;
  uint8_t shown[kVideoBytes] = {};
  bool shown_valid = false;   // false: every cell is sent again
  bool small = false;         // the notice of a too small terminal is up
  bool blind = false;         // a terminal is there but cannot show the screen
};

Presenter presenter;

// Text-mode colour numbers 0-7 in curses order.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// What a signal handler needs to give the terminal back: its mode before
// curses changed it, and the control texts that end the attributes, show the
// cursor and leave the keypad mode, composed at the start.
struct SignalReset {
  termios mode {};
  volatile sig_atomic_t have_mode = 0;
  char text[256] = {};
  size_t length = 0;
};

SignalReset signal_reset;

void append_reset(const char* capability) {
  if (capability == nullptr) return;
  const size_t n = std::strlen(capability);
  if (signal_reset.length + n >= sizeof signal_reset.text) return;
  std::memcpy(signal_reset.text + signal_reset.length, capability, n);
  signal_reset.length += n;
}

void set_up_colours() {
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS > 256) {
    presenter.palette = Palette::sixteen;
    for (int bg = 0; bg < 16; ++bg)
      for (int fg = 0; fg < 16; ++fg)
        init_pair(static_cast<short>(bg * 16 + fg + 1),
                  static_cast<short>(kCursesColour[fg & 7] + (fg & 8)),
                  static_cast<short>(kCursesColour[bg & 7] + (bg & 8)));
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    // Pair 0 cannot be set: light grey on black takes it, black on black
    // takes pair 7 instead.
    presenter.palette = Palette::eight;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg) {
        int pair = bg * 8 + fg;
        if (pair == 7) continue;
        if (pair == 0) pair = 7;
        init_pair(static_cast<short>(pair), kCursesColour[fg], kCursesColour[bg]);
      }
  }
}

// The curses pair and attributes of a text-mode attribute byte. Bit 7 is the
// blink bit, as on a standard adapter; the background then takes bits 4-6.
void attribute_of(uint8_t attr, short* pair, attr_t* attrs) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  *attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
  switch (presenter.palette) {
    case Palette::sixteen:
      *pair = static_cast<short>(bg * 16 + fg + 1);
      break;
    case Palette::eight: {
      int p = bg * 8 + (fg & 7);
      if (p == 7) p = 0;
      else if (p == 0) p = 7;
      *pair = static_cast<short>(p);
      if (fg & 8) *attrs |= A_BOLD;
      break;
    }
    case Palette::none:
      *pair = 0;
      if (bg != 0) *attrs |= A_REVERSE;
      if (fg & 8) *attrs |= A_BOLD;
      break;
  }
}

bool monochrome() { return state().segment == kMonoSegment; }

// A monochrome look in curses terms: light grey (white when bright) on
// black, with the look's reverse, underline and blink.
void mono_attribute_of(uint8_t attr, short* pair, attr_t* attrs) {
  const MonoLook look = mono_look(attr);
  attribute_of(look.bright ? 0x0F : 0x07, pair, attrs);
  if (look.reverse) *attrs |= A_REVERSE;
  if (look.underline) *attrs |= A_UNDERLINE;
  if (look.blink) *attrs |= A_BLINK;
}

void draw_cell(int row, int col, uint8_t ch, uint8_t attr) {
  if (monochrome() && !mono_look(attr).visible) ch = ' ';
  wchar_t text[2] = {ch == 0 ? L' ' : static_cast<wchar_t>(cp437_to_unicode(ch)), L'\0'};
  short pair = 0;
  attr_t attrs = A_NORMAL;
  if (monochrome())
    mono_attribute_of(attr, &pair, &attrs);
  else
    attribute_of(attr, &pair, &attrs);
  cchar_t cell;
  setcchar(&cell, text, attrs, pair, nullptr);
  mvadd_wch(row, col, &cell);
}

void show_small_notice(int height, int width) {
  erase();
  const std::vector<std::string> notice = small_notice_lines(height, width);
  for (size_t i = 0; i < notice.size(); ++i)
    mvaddnstr(static_cast<int>(i), 0, notice[i].c_str(), static_cast<int>(notice[i].size()));
  curs_set(0);
  refresh();
}

constexpr wint_t kEscKey = 27;
constexpr wint_t kCtrlCKey = 3;

// Esc or Ctrl-C at the notice of a too small terminal: the program ends
// there, through the normal exit (the scratch files go), saying why.
[[noreturn]] void leave_small_terminal() {
  // The notice goes; the program's picture cannot be shown on this terminal.
  erase();
  refresh();
  curs_set(1);
  endwin();
  presenter.screen = nullptr;
  std::fputs("Wayline ended at the notice: the terminal is smaller than 80 x 25.\n", stderr);
  std::exit(kExitNoTerminal);
}

}  // namespace

MonoLook mono_look(uint8_t attr) {
  MonoLook look{true, false, false, (attr & 0x08) != 0, (attr & 0x80) != 0};
  if ((attr & 0x77) == 0) {
    look.visible = false;
  } else if ((attr & 0x77) == 0x70) {
    look.reverse = true;
  } else if ((attr & 0x07) == 0x01) {
    look.underline = true;
  }
  return look;
}

std::vector<std::string> small_notice_lines(int height, int width) {
  char first[120];
  std::snprintf(first, sizeof first,
                "Wayline needs a terminal of at least 80 x 25 (this one is %d x %d).", width,
                height);
  std::vector<std::string> notice;
  if (width < 1 || height < 1) return notice;
  const size_t room = static_cast<size_t>(width);
  const std::string paragraphs[3] = {first, "Enlarge the window to carry on.",
                                     "Esc or Ctrl-C ends the program."};
  for (const std::string& paragraph : paragraphs) {
    std::string line;
    size_t at = 0;
    while (at < paragraph.size()) {
      size_t end = paragraph.find(' ', at);
      if (end == std::string::npos) end = paragraph.size();
      std::string word = paragraph.substr(at, end - at).substr(0, room);
      at = end + 1;
      if (!line.empty() && line.size() + 1 + word.size() > room) {
        notice.push_back(line);
        line.clear();
      }
      line += line.empty() ? word : " " + word;
    }
    if (!line.empty()) notice.push_back(line);
  }
  if (notice.size() > static_cast<size_t>(height)) notice.resize(static_cast<size_t>(height));
  return notice;
}

bool terminal_start() {
  // Keys that do not come from a terminal are a script's: no screen is shown.
  if (!isatty(0)) return false;
  presenter.out = stdout;
  presenter.out_fd = 1;
  if (!isatty(1)) {
    // Standard output is redirected: the screen goes to the terminal the
    // keys come from, the process's controlling terminal.
    presenter.tty = std::fopen("/dev/tty", "r+");
    if (presenter.tty == nullptr) {
      std::fputs(
          "Wayline needs a terminal: standard output is not one, and there is no "
          "controlling terminal to draw the screen on.\n",
          stderr);
      std::exit(kExitNoTerminal);
    }
    presenter.out = presenter.tty;
    presenter.out_fd = ::fileno(presenter.tty);
  }
  if (::tcgetattr(presenter.out_fd, &signal_reset.mode) == 0) signal_reset.have_mode = 1;
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  presenter.screen = newterm(nullptr, presenter.out,
                             presenter.tty != nullptr ? presenter.tty : stdin);
  // A terminal that cannot place the cursor (TERM unset, unknown or "dumb")
  // cannot show the screen: the program runs without it, and stops with a
  // notice when it would wait for keys nobody can aim.
  if (presenter.screen == nullptr || cursor_address == nullptr) {
    if (presenter.screen != nullptr) {
      endwin();
      delscreen(presenter.screen);
      presenter.screen = nullptr;
    }
    presenter.blind = true;
    return false;
  }
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(25);
  set_up_colours();
  signal_reset.length = 0;
  append_reset(exit_attribute_mode);
  append_reset(cursor_normal);
  append_reset(keypad_local);
  append_reset("\r\n");
  // After newterm, whose own handlers these replace.
  catch_ending_signals();
  clear();
  presenter.shown_valid = false;
  return true;
}

void terminal_present(const uint8_t* cells, uint8_t cursor_row, uint8_t cursor_col) {
  if (presenter.screen == nullptr) return;
  int height = 0, width = 0;
  getmaxyx(stdscr, height, width);
  if (height < kRows || width < kCols) {
    show_small_notice(height, width);
    presenter.small = true;
    presenter.shown_valid = false;
    return;
  }
  if (presenter.small) {
    clear();
    presenter.small = false;
  }
  for (int i = 0; i < kRows * kCols; ++i) {
    const uint8_t ch = cells[2 * i];
    const uint8_t attr = cells[2 * i + 1];
    if (presenter.shown_valid && presenter.shown[2 * i] == ch && presenter.shown[2 * i + 1] == attr)
      continue;
    draw_cell(i / kCols, i % kCols, ch, attr);
  }
  std::memcpy(presenter.shown, cells, kVideoBytes);
  presenter.shown_valid = true;
  if (cursor_row < kRows && cursor_col < kCols) {
    curs_set(1);
    move(cursor_row, cursor_col);
  } else {
    curs_set(0);
  }
  refresh();
}

void translate_key(int key, bool key_code, std::deque<uint8_t>* keys) {
  auto extended = [keys](int scan) {
    keys->push_back(0);
    keys->push_back(static_cast<uint8_t>(scan));
  };
  if (key_code) {
    if (key >= KEY_F(1) && key <= KEY_F(10)) return extended(59 + key - KEY_F(1));
    switch (key) {
      case KEY_HOME: case KEY_A1: return extended(71);
      case KEY_UP: return extended(72);
      case KEY_PPAGE: case KEY_A3: return extended(73);
      case KEY_LEFT: return extended(75);
      case KEY_RIGHT: return extended(77);
      case KEY_END: case KEY_C1: return extended(79);
      case KEY_DOWN: return extended(80);
      case KEY_NPAGE: case KEY_C3: return extended(81);
      case KEY_IC: return extended(82);
      case KEY_DC: return extended(83);
      case KEY_BTAB: return extended(15);
      case KEY_BACKSPACE: keys->push_back(8); return;
      case KEY_ENTER: keys->push_back(13); return;
      default: return;   // keys the PC keyboard of the program does not know
    }
  }
  if (key == '\n') key = '\r';
  if (key == 127) key = '\b';
  if (key >= 0 && key < 128) {
    keys->push_back(static_cast<uint8_t>(key));
    return;
  }
  const int code = unicode_to_cp437(static_cast<char32_t>(key));
  if (code > 0) keys->push_back(static_cast<uint8_t>(code));
}

bool terminal_poll_key(int timeout_ms, std::deque<uint8_t>* keys) {
  if (presenter.screen == nullptr) return false;
  timeout(timeout_ms);
  wint_t key = 0;
  const int kind = get_wch(&key);
  if (kind == ERR) return false;
  if (kind == KEY_CODE_YES && key == KEY_RESIZE) {
    presenter.shown_valid = false;
    present();
    return false;
  }
  // While the picture cannot be shown, keys would act on a screen nobody
  // sees; only Esc and Ctrl-C act, and end the program.
  if (presenter.small) {
    if (kind == OK && (key == kEscKey || key == kCtrlCKey)) leave_small_terminal();
    return false;
  }
  const size_t before = keys->size();
  if (kind == OK && key == kEscKey) {
    // Alt and a digit: the terminal sends Esc and the digit at once. It is
    // the function key of that number (Alt+0: F10), for the function keys
    // that desktop terminals keep for themselves.
    timeout(0);
    wint_t next = 0;
    const int next_kind = get_wch(&next);
    if (next_kind == OK && next >= '0' && next <= '9') {
      keys->push_back(0);
      keys->push_back(static_cast<uint8_t>(next == '0' ? 68 : 59 + (next - '1')));
      return true;
    }
    keys->push_back(kEscKey);
    if (next_kind != ERR) translate_key(static_cast<int>(next), next_kind == KEY_CODE_YES, keys);
    return true;
  }
  translate_key(static_cast<int>(key), kind == KEY_CODE_YES, keys);
  return keys->size() != before;
}

void terminal_refuse_blind_keys() {
  if (!presenter.blind) return;
  std::fputs("Wayline needs a terminal that can place the cursor: set TERM to the kind of "
             "terminal in use.\n",
             stderr);
  std::exit(kExitNoTerminal);
}

void terminal_reset_on_signal() {
  if (presenter.screen == nullptr) return;
  if (signal_reset.have_mode != 0) ::tcsetattr(presenter.out_fd, TCSANOW, &signal_reset.mode);
  if (signal_reset.length > 0)
    (void)!::write(presenter.out_fd, signal_reset.text, signal_reset.length);
}

void terminal_bell() {
  if (presenter.screen != nullptr) beep();
}

namespace {

void put_utf8(char32_t c) {
  char bytes[5] = {};
  if (c < 0x80) {
    bytes[0] = static_cast<char>(c);
  } else if (c < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes[0] = static_cast<char>(0xF0 | (c >> 18));
    bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
  }
  std::fputs(bytes, presenter.out);
}

int put_out(int c) { return std::fputc(c, presenter.out); }

void put_capability(const char* capability) {
  if (capability != nullptr) tputs(capability, 1, put_out);
}

void set_colours_directly(uint8_t attr) {
  put_capability(exit_attribute_mode);
  if (monochrome()) {
    const MonoLook look = mono_look(attr);
    if (look.blink) put_capability(enter_blink_mode);
    if (look.bright) put_capability(enter_bold_mode);
    if (look.reverse) put_capability(enter_reverse_mode);
    if (look.underline) put_capability(enter_underline_mode);
    return;
  }
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  if (attr & 0x80) put_capability(enter_blink_mode);
  if (presenter.palette == Palette::none) {
    if (bg != 0) put_capability(enter_reverse_mode);
    if (fg & 8) put_capability(enter_bold_mode);
    return;
  }
  if (set_a_foreground == nullptr || set_a_background == nullptr) return;
  int foreground = kCursesColour[fg & 7];
  if (fg & 8) {
    if (presenter.palette == Palette::sixteen) foreground += 8;
    else put_capability(enter_bold_mode);
  }
  put_capability(tiparm(set_a_foreground, foreground));
  put_capability(tiparm(set_a_background, static_cast<int>(kCursesColour[bg])));
}

// The terminal leaves its alternate screen when curses ends; the last
// picture is drawn again on the normal screen so that it stays in view.
void copy_picture(const uint8_t* cells, int rows_on_terminal, int columns_on_terminal) {
  if (cursor_address == nullptr || rows_on_terminal < kRows || columns_on_terminal < kCols)
    return;
  put_capability(clear_screen);
  int current = -1;
  for (int row = 0; row < kRows; ++row) {
    put_capability(tiparm(cursor_address, row, 0));
    // The last cell of a full-width last row is left out: writing it would
    // make some terminals scroll.
    const int width = row == rows_on_terminal - 1 && columns_on_terminal == kCols ? kCols - 1 : kCols;
    for (int col = 0; col < width; ++col) {
      const uint8_t ch = cells[(row * kCols + col) * 2];
      const uint8_t attr = cells[(row * kCols + col) * 2 + 1];
      if (attr != current) {
        set_colours_directly(attr);
        current = attr;
      }
      const bool hidden = monochrome() && !mono_look(attr).visible;
      put_utf8(ch == 0 || hidden ? U' ' : cp437_to_unicode(ch));
    }
  }
  put_capability(exit_attribute_mode);
}

}  // namespace

void terminal_end(const uint8_t* cells) {
  if (presenter.screen == nullptr) return;
  // The shell goes on below the last line the program wrote on.
  int last = -1;
  for (int i = 0; i < kRows * kCols; ++i)
    if (cells[2 * i] != ' ' && cells[2 * i] != 0) last = i / kCols;
  const int rows_on_terminal = LINES;
  const int columns_on_terminal = COLS;
  curs_set(1);
  endwin();
  std::fflush(presenter.out);
  copy_picture(cells, rows_on_terminal, columns_on_terminal);
  const int target = last + 1;
  if (target >= rows_on_terminal) {
    put_capability(tiparm(cursor_address, rows_on_terminal - 1, 0));
    std::fputs("\r\n", presenter.out);
  } else {
    put_capability(tiparm(cursor_address, target, 0));
  }
  std::fflush(presenter.out);
  presenter.screen = nullptr;
}

}  // namespace platform::layer
