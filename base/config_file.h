// The 32-byte configuration file "\wayline\wayline.cfg": sixteen 16-bit
// little-endian words. The routing program reads it; the data set builder
// writes it; both use this one description.
//
//   bytes 0-1   magic "WL"
//   bytes 2-3   edition (1 or 2), unsigned
//   bytes 4-5   route_type_setting, signed (0 user chooses, > 0 shortest only,
//               < 0 practical only)
//   bytes 6-7   0 (reserved)
//   bytes 8-31  twelve signed settings, in this order: normal, highlight,
//               highlight_back, frame, screen_back, title_fore, logo_back,
//               message_fore, printer_choice, emphasis, beep_pitch, beep_length
//
// The reader does not check the magic. The program takes the settings as
// they stand, except two that it checks at start-up: an edition other than 1
// or 2 is a damaged file, and a beep is never longer than kMaxBeepLength.
#pragma once
#include <array>
#include <cstdint>

constexpr uint32_t kConfigFileSize = 32;
// Milliseconds: a longer warning would stall every message and fatal error.
constexpr int16_t kMaxBeepLength = 3000;

struct ConfigSettings {
  int16_t edition;
  int16_t route_type_setting;
  int16_t normal, highlight, highlight_back, frame, screen_back, title_fore,
      logo_back, message_fore, printer_choice, emphasis, beep_pitch, beep_length;
};

ConfigSettings decode_config(const uint8_t bytes[kConfigFileSize]);
std::array<uint8_t, kConfigFileSize> encode_config(const ConfigSettings& settings);
