#include "screen/screen_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/program_state.h"
#include "platform/test_doubles.h"
#include "screen/video.h"

namespace {

class ScreenFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::use_test_doubles();
    reset_program_state();
    screen_init();
    drive_ = std::filesystem::temp_directory_path() /
             ("wayline_scr_" + std::to_string(::getpid()));
    std::filesystem::create_directories(drive_ / "wayline");
    setenv("WAYLINE_DRIVE", drive_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("WAYLINE_DRIVE");
    std::filesystem::remove_all(drive_);
  }

  void write_picture(const char* name, const std::string& bytes) {
    std::ofstream(drive_ / "wayline" / name, std::ios::binary) << bytes;
  }

  static std::string picture() {
    std::string bytes;
    for (int i = 0; i < 2000; ++i) bytes += static_cast<char>('A' + (i % 80) % 26);
    return bytes;
  }

  std::filesystem::path drive_;
};

TEST_F(ScreenFileTest, FillsTheWholeScreenInOneColourPair) {
  write_picture("pic.scr", picture());
  write_picture("crlf.scr", picture() + "\r\n");
  for (const char* name : {"pic", "crlf"}) {
    SCOPED_TRACE(name);
    clear_screen(-0x70);
    show_screen_file(15, 1, name, ".scr");
    for (int row = 0; row < 25; ++row) {
      ASSERT_EQ(platform::screen_row(row), picture().substr(static_cast<size_t>(row) * 80, 80));
      for (int col = 0; col < 80; ++col) ASSERT_EQ(platform::screen_attr(row, col), 0x1F);
    }
  }
}

TEST_F(ScreenFileTest, AShortFileShowsBlanksForTheMissingCells) {
  write_picture("short.scr", picture().substr(0, 100));
  put_text("old", 7, 0, 24, 0);
  show_screen_file(14, 0, "short", ".scr");
  EXPECT_EQ(platform::screen_row(0), picture().substr(0, 80));
  EXPECT_EQ(platform::screen_text(1, 0, 20), picture().substr(80, 20));
  EXPECT_EQ(platform::screen_text(1, 20, 60), std::string(60, ' '));
  EXPECT_EQ(platform::screen_row(24), std::string(80, ' '));
  EXPECT_EQ(platform::screen_attr(24, 0), 0x0E);
}

// The readable sources of the screen and menu files, as the data set builder
// reads them: UTF-8, one line per row or record.
std::vector<std::u32string> source_lines(const std::string& file) {
  std::ifstream in(std::string(WAYLINE_SOURCE_DIR) + "/data/screens/" + file, std::ios::binary);
  EXPECT_TRUE(in.good()) << file;
  std::vector<std::u32string> lines;
  std::u32string line;
  std::string line_bytes;
  while (std::getline(in, line_bytes)) {
    if (!line_bytes.empty() && line_bytes.back() == '\r') line_bytes.pop_back();
    line.clear();
    for (size_t i = 0; i < line_bytes.size();) {
      const auto b = static_cast<unsigned char>(line_bytes[i]);
      const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
      char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
      for (int k = 1; k <= extra && i + k < line_bytes.size(); ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(line_bytes[i + k]) & 0x3F);
      }
      line += cp;
      i += static_cast<size_t>(extra) + 1;
    }
    lines.push_back(line);
  }
  return lines;
}

bool blank_cells(const std::vector<std::u32string>& lines, int top, int left, int bottom,
                 int right) {
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      if (row < static_cast<int>(lines.size()) && col < static_cast<int>(lines[row].size()) &&
          lines[row][col] != U' ') {
        ADD_FAILURE() << "row " << row << " column " << col << " is not blank";
        return false;
      }
    }
  }
  return true;
}

TEST(ScreenSourceLayout, FitTheirRecordWidths) {
  struct Source {
    const char* file;
    size_t width;
    size_t min_lines, max_lines;
  } sources[] = {
      {"wyllogo1.scr.txt", 80, 25, 25}, {"wyllogo2.scr.txt", 80, 25, 25},
      {"wayline0.scr.txt", 80, 25, 25}, {"wayline1.scr.txt", 80, 25, 25},
      {"wayline2.scr.txt", 80, 25, 25}, {"wylkey.mnu.txt", 76, 20, 1000},
      {"wylhlp2.mnu.txt", 70, 1, 1000}, {"wylhlp1.mnu.txt", 25, 1, 1000},
      {"batch.mnu.txt", 64, 1, 1000},
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(s.file);
    const auto lines = source_lines(s.file);
    EXPECT_GE(lines.size(), s.min_lines);
    EXPECT_LE(lines.size(), s.max_lines);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_LE(lines[i].size(), s.width) << "line " << i;
  }
}

TEST(ScreenSourceLayout, LeaveBlankWhereTheProgramWrites) {
  const auto e2 = source_lines("wayline2.scr.txt");
  blank_cells(e2, 1, 38, 1, 52);    // route type title
  blank_cells(e2, 3, 1, 20, 78);    // stop list, messages beside it, message row, windows
  blank_cells(e2, 22, 2, 23, 77);   // key help lines
  for (const char* file : {"wayline0.scr.txt", "wayline1.scr.txt"}) {
    SCOPED_TRACE(file);
    const auto e1 = source_lines(file);
    blank_cells(e1, 1, 38, 1, 52);
    blank_cells(e1, 3, 1, 7, 47);   // heading, stop lines, progress and message rows
    blank_cells(e1, 3, 49, 23, 78); // the right-hand panel
  }
}

TEST(ScreenSourceLayout, KeyHelpPairsAreAllWritten) {
  const auto keys = source_lines("wylkey.mnu.txt");
  ASSERT_GE(keys.size(), 20u);
  for (size_t line = 2; line < 20; ++line) {
    EXPECT_NE(keys[line].find_first_not_of(U' '), std::u32string::npos) << line;
  }
}

}  // namespace
