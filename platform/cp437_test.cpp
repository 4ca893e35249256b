#include "platform/cp437.h"

#include <gtest/gtest.h>

TEST(Cp437, EveryCodeComesBackFromItsUnicodeCharacter) {
  for (int code = 1; code < 256; ++code)
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(code))), code) << code;
}

TEST(Cp437, BoxDrawingArrowsAndBlocks) {
  struct Case {
    uint8_t code;
    char32_t character;
  } cases[] = {{0xDA, U'┌'}, {0xBF, U'┐'}, {0xD9, U'┘'}, {0xC0, U'└'}, {0xC4, U'─'},
               {0xB3, U'│'}, {0xC9, U'╔'}, {0xBB, U'╗'}, {0xBC, U'╝'}, {0xC8, U'╚'},
               {0xCD, U'═'}, {0xBA, U'║'}, {0x18, U'↑'}, {0x19, U'↓'}, {0x1A, U'→'},
               {0x1B, U'←'}, {0x10, U'►'}, {0xDB, U'█'}, {0xB0, U'░'}, {0x41, U'A'},
               {0xFF, U'\u00A0'}, {0x81, U'ü'}, {0xE1, U'ß'}};
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_to_unicode(c.code), c.character) << int(c.code);
    EXPECT_EQ(unicode_to_cp437(c.character), c.code) << int(c.code);
  }
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoCode) {
  EXPECT_EQ(unicode_to_cp437(U'€'), -1);
  EXPECT_EQ(unicode_to_cp437(U'ł'), -1);
  EXPECT_EQ(unicode_to_cp437(U'\U0001F600'), -1);
  EXPECT_EQ(unicode_to_cp437(U'\u03BC'), 0xE6);   // Greek mu drawn as the micro sign
}
