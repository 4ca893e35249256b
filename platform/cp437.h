// Code page 437, the character set of the PC's text mode.
#pragma once
#include <cstdint>

// The Unicode character a code page 437 byte shows as. Codes 1-31 and 127 are
// the PC's glyphs (smileys, arrows ...); code 0 answers U+0000.
char32_t cp437_to_unicode(uint8_t code);
// The code page 437 byte of a Unicode character, or -1 if it has none.
// ASCII (controls included) maps to itself; a few look-alike characters
// (Greek beta, micro sign variants, ohm sign) map to the code page's glyph.
int unicode_to_cp437(char32_t character);

// The accented letters of the code page (0x80-0xA5, but for the currency
// signs and the florin): the base letter in upper case ('N' for 0xA4 and
// 0xA5), else 0.
char cp437_base_letter(uint8_t code);
// A letter in upper case: a-z as A-Z; an accented letter as its capital
// where the code page has one (0xA4 ñ as 0xA5 Ñ, 0x82 é as 0x90 É), else as
// its base letter in upper case (0xA0 á as A). 0 for anything else.
uint8_t cp437_upper_letter(uint8_t code);
