// The stop line editor: one field of a place entry (zip code, or city and
// state), edited on the screen in the highlight colours.
#include "interactive/line_edit.h"

#include <cstring>

#include "base/keys.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "screen/video.h"

namespace {

// The city of a place label starts here, after the zip code and its blank.
constexpr int kCityColumn = 6;
constexpr int kMaxWidth = 79;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Letters (the accented ones of the code page too: ESPAÑOLA, which the
// lookup reads as ESPANOLA), digits, the blank, the lookup's wildcard "*",
// and the hyphen, apostrophe and point of names such as WILKES-BARRE,
// COEUR D'ALENE and ST. LOUIS (the lookup reads them as the blank the place
// file has there) and of a ZIP+4 code, 15201-1234.
bool is_typable(int c) {
  return (c >= 0 && c <= 0xFF && cp437_upper_letter(static_cast<uint8_t>(c)) != 0) || is_digit(c) ||
         c == ' ' || c == '*' || c == '-' || c == '\'' || c == '.';
}

// Letters in upper case: an accented one as its capital where the code page
// has one, else as its base letter.
char upper(int c) {
  const uint8_t letter = c >= 0 && c <= 0xFF ? cp437_upper_letter(static_cast<uint8_t>(c)) : 0;
  return static_cast<char>(letter != 0 ? letter : c);
}

struct Field {
  int16_t row;
  int16_t col;
  int width;
  const ColourSet* colours;
  char buffer[kMaxWidth + 1];
  int pos;
};

void rewrite_from(const Field& f, int from) {
  put_text(f.buffer + from, f.colours->highlight, f.colours->highlight_back, f.row,
           static_cast<int16_t>(f.col + from));
}

// Removes the character at `at`; the rest moves left and a blank comes in.
void delete_at(Field& f, int at) {
  std::memmove(f.buffer + at, f.buffer + at + 1, static_cast<size_t>(f.width - at - 1));
  f.buffer[f.width - 1] = ' ';
}

int content_length(const Field& f) {
  int length = f.width;
  while (length > 0 && f.buffer[length - 1] == ' ') --length;
  return length;
}

// The first edit since the editor was entered decides what the old text
// becomes before the character c is stored.
void prepare_first_edit(Field& f, int c) {
  if (f.pos == 0) {
    // A new entry replaces the old text.
    std::memset(f.buffer, ' ', static_cast<size_t>(f.width));
  } else if (!is_digit(c) && is_digit(f.buffer[0]) && f.pos >= kCityColumn &&
             f.width > kCityColumn) {
    // A letter typed into the city of a place label turns the entry into a
    // city search: the zip code and its blank go.
    std::memmove(f.buffer, f.buffer + kCityColumn, static_cast<size_t>(f.width - kCityColumn));
    std::memset(f.buffer + f.width - kCityColumn, ' ', kCityColumn);
    f.pos -= kCityColumn;
  }
  rewrite_from(f, 0);
}

}  // namespace

int16_t line_edit(int16_t row, int16_t col, const ColourSet& colours, char* text, int16_t width) {
  Field f{};
  f.row = row;
  f.col = col;
  f.width = width < 1 ? 1 : (width > kMaxWidth ? kMaxWidth : width);
  f.colours = &colours;
  const size_t text_length = strnlen(text, static_cast<size_t>(f.width));
  std::memset(f.buffer, ' ', static_cast<size_t>(f.width));
  std::memcpy(f.buffer, text, text_length);
  f.buffer[f.width] = '\0';
  f.pos = 0;
  bool insert_mode = false;
  int changes = 0;

  rewrite_from(f, 0);
  set_cursor(row, col);
  for (;;) {
    const int key = platform::console_read_key();
    if (key == keys::kEnter) {
      const int length = content_length(f);
      std::memcpy(text, f.buffer, static_cast<size_t>(length));
      text[length] = '\0';
      set_cursor(row, col);
      return static_cast<int16_t>(length);
    }
    if (key == keys::kEsc) {
      clear_window(row, col, row, static_cast<int16_t>(col + f.width), program.screen_back);
      put_text_n(text, static_cast<int16_t>(text_length), colours.normal, program.screen_back,
                 row, col);
      return 0;
    }
    if (key == keys::kBackspace) {
      if (f.pos > 0) {
        --f.pos;
        delete_at(f, f.pos);
        rewrite_from(f, f.pos);
        ++changes;
      }
    } else if (key == keys::kTab) {
      f.pos = f.pos < kCityColumn ? kCityColumn : 0;
      if (f.pos >= f.width) f.pos = f.width - 1;
      rewrite_from(f, f.pos);
    } else if (key != keys::kExtended && is_typable(key)) {
      if (f.pos < f.width) {
        if (changes == 0) prepare_first_edit(f, key);
        const char c = upper(key);
        if (insert_mode) {
          std::memmove(f.buffer + f.pos + 1, f.buffer + f.pos,
                       static_cast<size_t>(f.width - f.pos - 1));
          f.buffer[f.pos] = c;
          rewrite_from(f, f.pos);
        } else {
          f.buffer[f.pos] = c;
          put_cell(static_cast<uint8_t>(c), colours.highlight, colours.highlight_back, row,
                   static_cast<int16_t>(col + f.pos));
        }
        if (f.pos < f.width - 1) ++f.pos;
        ++changes;
      }
    } else if (key == keys::kExtended) {
      const int scan = platform::console_read_key();
      if ((scan >= keys::kF1 && scan <= keys::kF10) || scan == keys::kUp || scan == keys::kDown) {
        const bool unchanged =
            (text_length == static_cast<size_t>(f.width) &&
             std::memcmp(f.buffer, text, static_cast<size_t>(f.width)) == 0) ||
            f.buffer[0] == ' ';
        if (changes == 0 || unchanged) {
          // An entry begun with a blank is no entry: the key acts at once and
          // the line goes back to the text it had, so that it never hides the
          // place its slot still holds.
          if (changes > 0) {
            std::memset(f.buffer, ' ', static_cast<size_t>(f.width));
            std::memcpy(f.buffer, text, text_length);
          }
          put_text(f.buffer, colours.highlight, program.screen_back, row, col);
          return static_cast<int16_t>(-scan);
        }
        // A changed entry is confirmed with Enter or abandoned with Esc first.
      } else if (scan == keys::kHome) {
        f.pos = 0;
      } else if (scan == keys::kLeft) {
        if (f.pos > 0) --f.pos;
      } else if (scan == keys::kRight) {
        if (f.pos < f.width - 1) ++f.pos;
      } else if (scan == keys::kEnd) {
        f.pos = content_length(f);
      } else if (scan == keys::kIns) {
        insert_mode = !insert_mode;
      } else if (scan == keys::kDel) {
        if (f.pos < f.width) {
          delete_at(f, f.pos);
          rewrite_from(f, f.pos);
          ++changes;
        }
      }
    }
    set_cursor(row, static_cast<int16_t>(col + f.pos));
  }
}
