/*
 * Pins the results of the place name functions with GoogleTest, mostly as tables of an input and
 * the exact text expected. The expected strings depend on the 13-character limit and on the order
 * of the abbreviation table, so a changed or moved rule can alter them. Each table loop prints its
 * input on failure, which tells the rows apart.
 */
#include "places/place_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The stray 0xE9 shows a difference between the two functions: cleaning makes it a blank, while
// fold_accented_letters would turn it into E. Text in a single-byte character set has to be folded
// before it is cleaned.
TEST(CleanPlaceName, PunctuationBecomesBlankAndBlanksFold) {
  const struct {
    const char* raw;
    const char* clean;
  } cases[] = {
      {"Winston-Salem", "WINSTON SALEM"},
      {"Coeur d'Alene", "COEUR D ALENE"},
      {"  Saint   Louis ", "SAINT LOUIS"},
      {"Lincoln'S New Salem", "LINCOLN S NEW SALEM"},
      {"29 Palms", "29 PALMS"},
      {"Ca\xC3\xB1on City", "CANON CITY"},          // n with tilde, UTF-8
      {"Caf\xE9", "CAF"},                            // a stray Latin-1 byte is a blank
      {"A\xE2\x80\x93" "B", "A B"},                  // en dash: one blank
      {"\xC3", ""},                                  // truncated sequence
      {"---", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_place_name(c.raw), c.clean) << c.raw;
}

TEST(FoldAccentedLetters, EveryCharacterSetOfANameGivesItsBaseLetters) {
  const struct {
    const char* text;
    const char* folded;
  } cases[] = {
      {"ESPA\xC3\x91OLA NM", "ESPANOLA NM"},   // UTF-8
      {"Espa\xC3\xb1ola", "EspaNola"},         // UTF-8, its small letter (a capital)
      {"ESPA\xD1OLA", "ESPANOLA"},             // ISO 8859-1
      {"ESPA\xA5OLA", "ESPANOLA"},             // code page 437
      {"CA\xA4ON \x82\x90", "CANON EE"},       // code page 437 small and capital
      {"A\xE2\x80\x93"
       "B",
       "A B"},                  // another UTF-8 character: a blank
      {"x\xC3\xD7y", "xA y"},   // a lone lead byte is ISO 8859-1
      {"\xC3", "A"},
      {"\x9C \xB0", "\x9C \xB0"},   // no letters: as they are
      {"15201-1234", "15201-1234"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Folding writes into its argument, so each row is copied out of its string literal first.
    char text[64];
    std::snprintf(text, sizeof text, "%s", c.text);
    const size_t length = fold_accented_letters(text);
    EXPECT_EQ(std::string(text), c.folded) << c.text;
    // The returned length must match the new end of the text, since find_place goes on trimming
    // from it.
    EXPECT_EQ(length, std::strlen(c.folded)) << c.text;
  }
}

TEST(ShortenPlaceName, AbbreviatesBeforeCutting) {
  const struct {
    const char* name;
    const char* label;
  } cases[] = {
      {"PITTSBURGH", "PITTSBURGH"},
      {"WINSTON SALEM", "WINSTON SALEM"},              // 13 fits as it is
      {"SAINT LOUIS", "SAINT LOUIS"},                  // short names keep SAINT
      {"FORT LAUDERDALE", "FT LAUDERDALE"},
      {"COLORADO SPRINGS", "COLORADO SPGS"},
      {"PORT SAINT LUCIE", "PORT ST LUCIE"},           // SAINT before PORT
      {"NORTH LITTLE ROCK", "N LITTLE ROCK"},
      {"MOUNT PLEASANT", "MT PLEASANT"},
      {"MOUNT PLEASANT MILLS", "MT PLEASANT M"},       // abbreviated, then cut
      {"ANDREWS AIR FORCE BASE", "ANDREWS AFB"},
      {"HOT SPRINGS NATIONAL PARK", "HOT SPGS NATL"},
      {"JACKSONVILLE BEACH", "JACKSONVILLE"},          // the cut alone would fuse
      {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLM"},
  };
  for (const auto& c : cases) EXPECT_EQ(shorten_place_name(c.name), c.label) << c.name;
}

TEST(CutPlaceName, FirstThirteenWithoutTrailingBlank) {
  EXPECT_EQ(cut_place_name("JACKSONVILLE BEACH"), "JACKSONVILLE");
  EXPECT_EQ(cut_place_name("MOUNT PLEASANT"), "MOUNT PLEASAN");
  EXPECT_EQ(cut_place_name("ERIE"), "ERIE");
}

TEST(SqueezePlaceName, FitsWhereTheCutWouldCollide) {
  EXPECT_EQ(squeeze_place_name("JACKSONVILLE BEACH"), "JACKSONVL BCH");
  // MT PLEASANT MLS still has 15 characters and no word ending applies, so PLEASANT, the longest
  // word, loses two letters.
  EXPECT_EQ(squeeze_place_name("MOUNT PLEASANT MILLS"), "MT PLEASA MLS");
  EXPECT_EQ(squeeze_place_name("PORT JEFFERSON STATION"), "PRT JEFFE STA");
  // Any result fits a label.
  for (const char* n : {"WHITE SULPHUR SPRINGS", "YELLOWSTONE NATIONAL PARK", "AAAAAAAAAAAAAAAAAAAAAAAA",
                        "A B C D E F G H I J K L M N", "ABCD EFGH IJKL MNOP"}) {
    // An empty result meets this bound as well: ABCD EFGH IJKL MNOP shrinks to four words of three
    // letters, still 15 characters with the blanks, and is given up.
    EXPECT_LE(squeeze_place_name(n).size(), 13u) << n;
  }
  EXPECT_EQ(squeeze_place_name("A B C D E F G H I J K L M N"), "");
}

TEST(PlaceNameSpellings, SwapsTheWordsUsersWriteTwoWays) {
  using V = std::vector<std::string>;
  EXPECT_EQ(place_name_spellings("SAINT LOUIS"), (V{"SAINT LOUIS", "ST LOUIS"}));
  EXPECT_EQ(place_name_spellings("ST JOHN"), (V{"SAINT JOHN", "ST JOHN"}));
  EXPECT_EQ(place_name_spellings("FORT LAUDERDALE"), (V{"FORT LAUDERDA", "FT LAUDERDALE"}));
  // Two swappable words make four combinations. All four shorten to MT ST JOSEPH, and the cut
  // forms add the other three keys; MT ST JOSEPH itself fits uncut.
  EXPECT_EQ(place_name_spellings("MOUNT SAINT JOSEPH"),
            (V{"MOUNT SAINT J", "MOUNT ST JOSE", "MT SAINT JOSE", "MT ST JOSEPH"}));
  EXPECT_EQ(place_name_spellings("PITTSBURGH"), (V{"PITTSBURGH"}));
  EXPECT_EQ(place_name_spellings("STANTON"), (V{"STANTON"}));  // ST only as a word
}

TEST(PlaceNameBucket, LettersThenOther) {
  EXPECT_EQ(place_name_bucket("ABBEVILLE"), 0);
  EXPECT_EQ(place_name_bucket("ZOAR"), 25);
  // Digits and the empty name share the last bucket.
  EXPECT_EQ(place_name_bucket("29 PALMS"), 26);
  EXPECT_EQ(place_name_bucket(""), 26);
}

}  // namespace
