/*
 * Checks the configuration codec twice over: as a round trip, and byte by byte, since a round trip
 * alone would miss an error made alike in both directions.
 */
#include "base/config_file.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ConfigFile, EncodedSettingsDecodeToThemselves) {
  const ConfigSettings settings{2, -1, 7, 14, 1, 11, 1, 15, 4, 12, 1, 8, 0, 200};
  const auto bytes = encode_config(settings);
  const ConfigSettings back = decode_config(bytes.data());
  // Comparing raw memory works because the struct holds only int16_t members and so has no
  // padding.
  EXPECT_EQ(0, std::memcmp(&settings, &back, sizeof settings));
}

TEST(ConfigFile, LayoutIsLittleEndianWordsAfterTheHeader) {
  ConfigSettings settings{};
  settings.edition = 2;
  settings.route_type_setting = -2;
  settings.normal = 0x0102;
  settings.beep_length = -300;
  const auto bytes = encode_config(settings);
  EXPECT_EQ(bytes[0], 'W');
  EXPECT_EQ(bytes[1], 'L');
  EXPECT_EQ(bytes[2], 2);
  EXPECT_EQ(bytes[3], 0);
  // -2 is 0xFFFE, low byte first.
  EXPECT_EQ(bytes[4], 0xFE);
  EXPECT_EQ(bytes[5], 0xFF);
  EXPECT_EQ(bytes[8], 0x02);
  EXPECT_EQ(bytes[9], 0x01);
  EXPECT_EQ(bytes[30], 0xD4);   // -300 = 0xFED4
  EXPECT_EQ(bytes[31], 0xFE);
}

}  // namespace
