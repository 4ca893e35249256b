#include "screen/video.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/test_doubles.h"
#include "platform/test_files.h"
#include "platform/video_memory.h"

namespace {

using platform::screen_attr;
using platform::screen_char;
using platform::screen_row;
using platform::screen_text;

struct VideoTest : ::testing::Test {
  void SetUp() override {
    platform::use_test_doubles();
    screen_init();
    clear_screen(-7);
  }
};

TEST_F(VideoTest, EquipmentWordChoosesTheSegment) {
  struct Case {
    const char* equipment;
    uint16_t segment;
  } cases[] = {{"0x30", 0xB000}, {"0x0030", 0xB000}, {"0x20", 0xB800}, {"0x10", 0xB800},
               {"0", 0xB800},    {"0xFF", 0xB000},   {nullptr, 0xB800}};
  for (const Case& c : cases) {
    test_files::ScopedEnv equipment("WAYLINE_EQUIPMENT",
                                    c.equipment ? std::optional<std::string>(c.equipment)
                                                : std::nullopt);
    platform::use_test_doubles();
    screen_init();
    EXPECT_EQ(screen_segment, c.segment) << (c.equipment ? c.equipment : "unset");
    put_text("M", 7, 0, 0, 0);
    const uint8_t* other = platform::video_memory(c.segment == 0xB000 ? 0xB800 : 0xB000);
    EXPECT_EQ(other[0], 0);   // the other buffer stays untouched
    EXPECT_EQ(platform::video_memory(c.segment)[0], 'M');
  }
}

TEST_F(VideoTest, PutTextClipping) {
  const std::string ninety(90, 'x');
  struct Case {
    std::string text;
    int col;
    int written;   // characters written from col
  } cases[] = {{"", 5, 0},
               {"AB\rCD\nEF", 5, 2},
               {"AB\nCD\rEF", 5, 2},
               {ninety, 70, 10},
               {"hello", 78, 2},
               {"hello", 80, 0}};
  for (const Case& c : cases) {
    clear_screen(-7);
    put_text(c.text.c_str(), 14, 1, 3, static_cast<int16_t>(c.col));
    int written = 0;
    for (int col = 0; col < 80; ++col)
      if (screen_char(3, col) != ' ') ++written;
    EXPECT_EQ(written, c.written) << c.text;
    EXPECT_EQ(screen_row(2), std::string(80, ' '));
    EXPECT_EQ(screen_row(4), std::string(80, ' '));
  }
  clear_screen(-7);
  put_text("AB\rCD\nEF", 14, 1, 3, 5);
  EXPECT_EQ(screen_text(3, 5, 3), "AB ");
  EXPECT_EQ(screen_attr(3, 5), 0x1E);
  EXPECT_EQ(screen_attr(3, 7), 0x07);
}

TEST_F(VideoTest, PutTextNWritesExactlyCountAndDropsAFinalLineFeed) {
  put_text_n("abcd\n", 5, 7, 0, 1, 0);
  EXPECT_EQ(screen_text(1, 0, 5), "abcd ");
  put_text_n("zzzzz", 5, 7, 0, 2, 0);
  put_text_n("ab\n", 3, 7, 0, 2, 0);
  EXPECT_EQ(screen_text(2, 0, 5), "abzzz");   // the line feed's cell keeps its character
  put_text_n(std::string("a\0b", 3).c_str(), 3, 7, 0, 3, 0);
  EXPECT_EQ(screen_char(3, 1), '\0');       // NUL is written as it is
  EXPECT_EQ(screen_char(3, 2), 'b');
  put_text_n("0123456789", 10, 7, 0, 4, 75);
  EXPECT_EQ(screen_text(4, 75, 5), "01234");
  EXPECT_EQ(screen_char(5, 0), ' ');
  put_text_n("abc", -1, 7, 0, 6, 0);
  EXPECT_EQ(screen_row(6), std::string(80, ' '));
}

TEST_F(VideoTest, WindowColoursAndAttributes) {
  struct Case {
    int16_t colour;
    uint8_t attr;
  } windows[] = {{1, 0x10}, {-7, 0x07}, {-0x70, 0x70}, {0, 0x00}, {15, 0xF0}};
  for (const Case& c : windows) {
    clear_window(2, 3, 4, 5, c.colour);
    EXPECT_EQ(screen_attr(2, 3), c.attr);
    EXPECT_EQ(screen_attr(4, 5), c.attr);
    EXPECT_EQ(screen_attr(5, 5), 0x07);
    EXPECT_EQ(screen_attr(4, 6), 0x07);
    EXPECT_EQ(screen_char(3, 4), ' ');
  }
  struct Pair {
    int16_t fg, bg;
    uint8_t attr;
  } pairs[] = {{14, 1, 0x1E}, {15, 9, 0x9F}, {7, 0, 0x07}, {8 + 128, 1, 0x98}};
  for (const Pair& p : pairs) {
    put_cell('x', p.fg, p.bg, 0, 0);
    EXPECT_EQ(screen_attr(0, 0), p.attr);
    set_attr_rect(p.fg, p.bg, 1, 0, 1, 0);
    EXPECT_EQ(screen_attr(1, 0), p.attr);
  }
}

TEST_F(VideoTest, ClearToLineEndStartsAtTheCursor) {
  put_text(std::string(80, 'x').c_str(), 7, 0, 5, 0);
  set_cursor(5, 70);
  clear_to_line_end(2);
  EXPECT_EQ(screen_text(5, 68, 4), "xx  ");
  EXPECT_EQ(screen_attr(5, 79), 0x20);
  hide_cursor();
  clear_to_line_end(2);   // parked off the screen: nothing
}

TEST_F(VideoTest, FramesInBothStylesAndNoneOtherwise) {
  draw_box(7, 0, 1, 1, 3, 4, 1);
  EXPECT_EQ(screen_text(1, 1, 4), "\xDA\xC4\xC4\xBF");
  EXPECT_EQ(screen_text(2, 1, 4), "\xB3  \xB3");
  EXPECT_EQ(screen_text(3, 1, 4), "\xC0\xC4\xC4\xD9");
  draw_box(7, 0, 5, 1, 6, 2, 2);   // no edges between adjacent corners
  EXPECT_EQ(screen_text(5, 1, 2), "\xC9\xBB");
  EXPECT_EQ(screen_text(6, 1, 2), "\xC8\xBC");
  for (int16_t style : {int16_t{0}, int16_t{3}, int16_t{-1}}) {
    draw_box(7, 0, 10, 10, 12, 12, style);
    EXPECT_EQ(screen_text(10, 10, 3), "   ");
  }
}

TEST_F(VideoTest, BlocksReadAndRecolour) {
  const uint8_t chars[] = {'a', 'b', 'c', 'd', 'e', 'f'};
  put_block(chars, 14, 1, 2, 3, 3, 5);
  EXPECT_EQ(screen_text(2, 3, 3), "abc");
  EXPECT_EQ(screen_text(3, 3, 3), "def");
  EXPECT_EQ(read_char(3, 4), 'e');
  recolour_cell(4, 7, 3, 4);
  EXPECT_EQ(read_char(3, 4), 'e');
  EXPECT_EQ(screen_attr(3, 4), 0x74);
}

TEST_F(VideoTest, CursorServices) {
  int16_t row = 0, col = 0;
  hide_cursor();
  get_cursor(&row, &col);
  EXPECT_EQ(row, 255);
  EXPECT_EQ(col, 255);
  set_cursor(10, 10);
  cursor_right(100);
  cursor_down(100);
  get_cursor(&row, &col);
  EXPECT_EQ(row, 24);
  EXPECT_EQ(col, 79);
  cursor_left(100);
  cursor_up(3);
  get_cursor(&row, &col);
  EXPECT_EQ(row, 21);
  EXPECT_EQ(col, 0);
  put_cell_bios('Q', 15, 4, 7, 8);
  EXPECT_EQ(screen_char(7, 8), 'Q');
  EXPECT_EQ(screen_attr(7, 8), 0x4F);
  get_cursor(&row, &col);
  EXPECT_EQ(row, 7);
  EXPECT_EQ(col, 8);
  put_text_at_cursor("at", 7, 0);
  EXPECT_EQ(screen_text(7, 8, 2), "at");
}

TEST_F(VideoTest, ErrorLineRingsAndWritesBesideTheWordError) {
  show_error_line("Bad", 12, 1, 9, 4);
  EXPECT_EQ(screen_text(9, 4, 10), "Error: Bad");
  EXPECT_EQ(screen_attr(9, 11), 0x1C);
  EXPECT_EQ(platform::captured_output(), "\a");
}

TEST_F(VideoTest, NothingIsWrittenOutsideTheScreen) {
  const uint8_t* colour = platform::video_memory(0xB800);
  const uint8_t* mono = platform::video_memory(0xB000);
  uint8_t before[platform::kVideoBytes];
  std::memcpy(before, colour, sizeof before);
  const int16_t wild[] = {-32768, -300, -1, 25, 80, 255, 32767};
  const uint8_t chars[4] = {'w', 'w', 'w', 'w'};
  for (int16_t a : wild) {
    for (int16_t b : wild) {
      put_cell('w', 7, 0, a, b);
      put_text("wwwwwwwwwwwwwwww", 7, 0, a, b);
      put_text_n("wwww", 4, 7, 0, a, b);
      set_attr_rect(1, 2, a, b, a, b);
      recolour_cell(1, 2, a, b);
      EXPECT_EQ(read_char(a, b), 0);
      clear_window(a, b, a, b, 3);
      draw_box(7, 0, a, b, a, b, 1);
      put_block(chars, 7, 0, a, b, a, b);
      show_error_line("w", 7, 0, a, b);
    }
  }
  EXPECT_EQ(std::memcmp(before, colour, sizeof before), 0);
  for (int i = 0; i < platform::kVideoBytes; ++i) ASSERT_EQ(mono[i], 0) << i;
  // The BIOS takes the low 8 bits of a position; those off the screen write nothing.
  for (int16_t a : {int16_t{25}, int16_t{80}, int16_t{255}, int16_t{-1}, int16_t{511}}) put_cell_bios('w', 7, 0, a, a);
  EXPECT_EQ(std::memcmp(before, colour, sizeof before), 0);
  // Rectangles that reach off the screen are cut at its edge.
  clear_window(-5, -5, 1, 1, 1);
  EXPECT_EQ(screen_attr(0, 0), 0x10);
  EXPECT_EQ(screen_attr(1, 1), 0x10);
  EXPECT_EQ(screen_attr(2, 2), 0x07);
  draw_box(7, 0, 20, 70, 30, 90, 2);
  EXPECT_EQ(screen_char(20, 70), '\xC9');
  EXPECT_EQ(screen_char(24, 70), '\xBA');
  put_text("abc", 7, 0, 0, -1);
  EXPECT_EQ(screen_text(0, 0, 2), "bc");
}

}  // namespace
