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
