// Text-mode video primitives: the only way the programs draw on the screen.
// Rows 0-24, columns 0-79; attribute = background x 16 + foreground (8 bits).
// A window colour >= 0 is a background (attribute value x 16); below 0 it is
// minus a whole attribute byte. Nothing here writes outside the 25 x 80 cells.
#pragma once
#include <cstdint>

extern uint16_t screen_segment;   // 0xB000 monochrome, 0xB800 otherwise

void screen_init();
void set_cursor(int16_t row, int16_t col);
void get_cursor(int16_t* row, int16_t* col);
void hide_cursor();                                   // parks at 255, 255

void clear_window(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t colour);
void clear_screen(int16_t colour);
void clear_to_line_end(int16_t colour);

void put_cell(uint8_t ch, int16_t fg, int16_t bg, int16_t row, int16_t col);
void put_text(const char* text, int16_t fg, int16_t bg, int16_t row, int16_t col);
void put_text_n(const char* text, int16_t count, int16_t fg, int16_t bg, int16_t row,
                int16_t col);
void put_block(const uint8_t* chars, int16_t fg, int16_t bg, int16_t top, int16_t left,
               int16_t bottom, int16_t right);
uint8_t read_char(int16_t row, int16_t col);
void set_attr_rect(int16_t fg, int16_t bg, int16_t top, int16_t left, int16_t bottom,
                   int16_t right);
void recolour_cell(int16_t fg, int16_t bg, int16_t row, int16_t col);
void draw_box(int16_t fg, int16_t bg, int16_t top, int16_t left, int16_t bottom,
              int16_t right, int16_t style);
void show_error_line(const char* message, int16_t fg, int16_t bg, int16_t row, int16_t col);

void put_text_at_cursor(const char* text, int16_t fg, int16_t bg);
void put_cell_bios(uint8_t ch, int16_t fg, int16_t bg, int16_t row, int16_t col);
void cursor_right(int16_t n);
void cursor_left(int16_t n);
void cursor_up(int16_t n);
void cursor_down(int16_t n);
