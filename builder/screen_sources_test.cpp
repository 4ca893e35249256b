#include "builder/screen_sources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/command_line.h"

TEST(ScreenSources, MenuLinesArePaddedAndConverted) {
  ScreenSourceKind kind{10, 0, 0};
  // Box drawing, a block and an accented letter of the code page.
  BuildResult<std::vector<unsigned char>> converted =
      convert_screen_source("\xE2\x94\x8C\xE2\x94\x80 F1\r\n\xE2\x96\x88\xC3\xA9\n\n", kind);
  ASSERT_TRUE(converted) << converted.error();
  const std::vector<unsigned char>& bytes = *converted;
  ASSERT_EQ(bytes.size(), 30u);
  EXPECT_EQ(bytes[0], 0xDA);
  EXPECT_EQ(bytes[1], 0xC4);
  EXPECT_EQ(std::string(bytes.begin() + 2, bytes.begin() + 10), " F1     ");
  EXPECT_EQ(bytes[10], 0xDB);
  EXPECT_EQ(bytes[11], 0x82);
  EXPECT_EQ(std::string(bytes.begin() + 20, bytes.end()), std::string(10, ' '));
}

TEST(ScreenSources, RefusesWhatCannotBeShown) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"too long", "12345678901\n"},
      {"no code page cell", "\xE2\x82\xAC\n"},          // euro sign
      {"malformed", "ab\xC3\n"},
      {"truncated at the end", "ab\xE2\x94"},
      {"overlong encoding", "\xC0\xA0\n"},
      {"tab", "a\tb\n"},
  };
  for (const Case& c : cases) {
    BuildResult<std::vector<unsigned char>> refused = convert_screen_source(c.text, ScreenSourceKind{10, 0, 0});
    EXPECT_FALSE(refused) << c.what;
    EXPECT_NE(refused.error().find("line 1"), std::string::npos) << c.what << ": " << refused.error();
  }
}

TEST(ScreenSources, ScreensHaveExactlyTwentyFiveRows) {
  ScreenSourceKind kind;
  ASSERT_TRUE(screen_source_kind("wayline2.scr", &kind));
  std::string rows;
  for (int r = 0; r < 25; ++r) rows += "row\n";
  BuildResult<std::vector<unsigned char>> screen = convert_screen_source(rows, kind);
  ASSERT_TRUE(screen) << screen.error();
  EXPECT_EQ(screen->size(), 2000u);
  EXPECT_FALSE(convert_screen_source(rows + "extra\n", kind));
  EXPECT_FALSE(convert_screen_source(rows.substr(4), kind));

  ASSERT_TRUE(screen_source_kind("wylkey.mnu", &kind));
  EXPECT_EQ(kind.width, 76);
  EXPECT_FALSE(convert_screen_source("only one line\n", kind));
  EXPECT_FALSE(screen_source_kind("README.md", &kind));
  EXPECT_FALSE(screen_source_kind("other.mnu", &kind));
  ASSERT_TRUE(screen_source_kind("wylnew.scr", &kind));
  EXPECT_EQ(kind.max_records, 25);
}

// The pictures that show the version (the title screens, the key help file)
// show the product's one version, the build's.
TEST(ScreenSources, TheVersionShownIsTheProducts) {
  const std::string expected = std::string("Version ") + platform::kProductVersion;
  int shown = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(WAYLINE_SOURCE_DIR "/data/screens")) {
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      for (size_t at = line.find("Version "); at != std::string::npos;
           at = line.find("Version ", at + 1)) {
        ++shown;
        EXPECT_EQ(line.substr(at, expected.size()), expected) << entry.path() << ": " << line;
        const size_t after = at + expected.size();
        EXPECT_TRUE(after == line.size() || line[after] == ' ') << entry.path() << ": " << line;
      }
    }
  }
  EXPECT_GE(shown, 5);
}
