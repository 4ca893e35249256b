/*
 * Converts the configuration between its 32 file bytes and ConfigSettings. Reading and writing
 * walk the same table of member pointers, so the two directions cannot disagree about the order of
 * the twelve settings.
 */
#include "base/config_file.h"

namespace {

// Assembles the low byte first on any host; bytes FE FF give 0xFFFE, which is -2 as a signed word.
int16_t word_at(const uint8_t* bytes, int offset) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

void put_word(uint8_t* bytes, int offset, int16_t value) {
  const auto word = static_cast<uint16_t>(value);
  bytes[offset] = static_cast<uint8_t>(word & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(word >> 8);
}

// The settings of bytes 8-31, in file order.
constexpr int16_t ConfigSettings::*kSettings[12] = {
    &ConfigSettings::normal,      &ConfigSettings::highlight,    &ConfigSettings::highlight_back,
    &ConfigSettings::frame,       &ConfigSettings::screen_back,  &ConfigSettings::title_fore,
    &ConfigSettings::logo_back,   &ConfigSettings::message_fore, &ConfigSettings::printer_choice,
    &ConfigSettings::emphasis,    &ConfigSettings::beep_pitch,   &ConfigSettings::beep_length};

}  // namespace

// Reads up to byte 31 without a length check, so the caller must have compared the size first.
ConfigSettings decode_config(const uint8_t bytes[kConfigFileSize]) {
  ConfigSettings settings{};
  settings.edition = word_at(bytes, 2);
  settings.route_type_setting = word_at(bytes, 4);
  for (int i = 0; i < 12; ++i) settings.*kSettings[i] = word_at(bytes, 8 + 2 * i);
  return settings;
}

std::array<uint8_t, kConfigFileSize> encode_config(const ConfigSettings& settings) {
  // Zero-filled, which is what sets the reserved bytes 6-7.
  std::array<uint8_t, kConfigFileSize> bytes{};
  bytes[0] = 'W';
  bytes[1] = 'L';
  put_word(bytes.data(), 2, settings.edition);
  put_word(bytes.data(), 4, settings.route_type_setting);
  for (int i = 0; i < 12; ++i) put_word(bytes.data(), 8 + 2 * i, settings.*kSettings[i]);
  return bytes;
}
