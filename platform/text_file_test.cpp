#include "platform/text_file.h"

#include <gtest/gtest.h>

#include "platform/test_files.h"

namespace {

std::string read_all_lines(const std::string& path, int limit) {
  platform::TextFile* file = platform::text_open_read(path);
  if (file == nullptr) return "<none>";
  std::string lines;
  char buffer[64];
  while (platform::text_read_line(file, buffer, limit)) lines += std::string(buffer) + "|";
  platform::text_close(file);
  return lines;
}

TEST(TextFile, ReadingFoldsLineEndsAndStopsAtCtrlZ) {
  const std::string dir = test_files::make_temp_dir();
  struct Case {
    std::string bytes;
    int limit;
    std::string lines;
  } cases[] = {
      {"ab\r\ncd\r\n", 64, "ab\n|cd\n|"},
      {"ab\ncd", 64, "ab\n|cd|"},             // Linux-made files read as they are
      {"ab\r\n\x1a" "after\r\n", 64, "ab\n|"},
      {"a\rb\r\n", 64, "a\rb\n|"},            // a lone carriage return stays
      {"abcdef\r\n", 4, "abc|def|\n|"},        // at most limit - 1 characters
      {"", 64, ""},
  };
  for (const Case& c : cases) {
    test_files::write_file(dir + "/in.txt", c.bytes);
    EXPECT_EQ(read_all_lines(dir + "/IN.TXT", c.limit), c.lines) << c.bytes;
  }
  EXPECT_EQ(platform::text_open_read(dir + "/missing.txt"), nullptr);
}

TEST(TextFile, WritingAddsCarriageReturnsAndRewindReadsAgain) {
  const std::string dir = test_files::make_temp_dir();
  platform::TextFile* out = platform::text_create(dir + "/out.txt");
  ASSERT_NE(out, nullptr);
  platform::text_write(out, "one\ntwo\n");
  platform::text_close(out);
  EXPECT_EQ(test_files::read_file(dir + "/out.txt"), "one\r\ntwo\r\n");

  test_files::write_file(dir + "/z.txt", "x\r\n\x1ay\r\n");
  platform::TextFile* in = platform::text_open_read(dir + "/z.txt");
  char buffer[16];
  EXPECT_TRUE(platform::text_read_line(in, buffer, 16));
  EXPECT_FALSE(platform::text_read_line(in, buffer, 16));
  platform::text_rewind(in);
  EXPECT_TRUE(platform::text_read_line(in, buffer, 16));
  EXPECT_STREQ(buffer, "x\n");
  platform::text_close(in);
  platform::text_close(nullptr);
}

}  // namespace
