#include "routing/drive_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The file's layout written out by hand: the class count, the speeds, then
// one class a edge.
std::vector<unsigned char> speed_file(std::vector<uint16_t> words,
                                      std::vector<unsigned char> classes) {
  std::vector<unsigned char> bytes;
  for (uint16_t w : words) {
    bytes.push_back(static_cast<unsigned char>(w & 0xFF));
    bytes.push_back(static_cast<unsigned char>(w >> 8));
  }
  bytes.insert(bytes.end(), classes.begin(), classes.end());
  return bytes;
}

TEST(DriveSpeeds, TheFileIsTakenOnlyWhenItFitsTheNetwork) {
  const std::vector<uint16_t> header = {5, 300, 600, 580, 500, 450};
  DriveSpeeds speeds;
  ASSERT_TRUE(decode_drive_speeds(speed_file(header, {1, 2, 3, 4}), 4, &speeds));
  EXPECT_EQ(speeds.speed[kTollClass], 580);
  EXPECT_EQ(speeds.edge_class, (std::vector<uint8_t>{1, 2, 3, 4}));
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  };
  const Case cases[] = {
      {"another network's edges", speed_file(header, {1, 2, 3})},
      {"a byte beyond the edges", speed_file(header, {1, 2, 3, 4, 1})},
      {"another class count", speed_file({4, 300, 600, 580, 500}, {1, 2, 3, 4, 1, 1})},
      {"a speed of nothing", speed_file({5, 300, 0, 580, 500, 450}, {1, 2, 3, 4})},
      {"a speed over 120 mph", speed_file({5, 300, 1201, 580, 500, 450}, {1, 2, 3, 4})},
      {"an edge of the local access class", speed_file(header, {1, 0, 3, 4})},
      {"a class beyond the table", speed_file(header, {1, 5, 3, 4})},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(decode_drive_speeds(c.bytes, 4, &speeds)) << c.what;
    EXPECT_TRUE(speeds.edge_class.empty()) << c.what;
  }
  EXPECT_FALSE(read_drive_speeds("/nonexistent/edges.spd", 4, &speeds));
}

}   // namespace
