// The CRC of cksum: polynomial 0x04C11DB7, most significant bit first, the
// length appended least significant byte first, the result complemented.
// Eight bytes a step through eight tables, so that a data file of a few
// hundred kilobytes is checked in a fraction of a millisecond.
#include "platform/checksum.h"

#include <array>

namespace platform {

namespace {

using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables make_tables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 24;
    for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    t[0][i] = c;
  }
  // t[k][b]: the register after b and then k zero bytes.
  for (size_t k = 1; k < 8; ++k)
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
  return t;
}

constexpr Tables kTables = make_tables();

inline uint32_t step(uint32_t crc, uint8_t byte) {
  return (crc << 8) ^ kTables[0][(crc >> 24) ^ byte];
}

}   // namespace

uint32_t cksum_update(uint32_t crc, const uint8_t* bytes, size_t size) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const uint32_t one = crc ^ (uint32_t{bytes[i]} << 24 | uint32_t{bytes[i + 1]} << 16 |
                                uint32_t{bytes[i + 2]} << 8 | bytes[i + 3]);
    crc = kTables[7][one >> 24] ^ kTables[6][(one >> 16) & 0xFF] ^ kTables[5][(one >> 8) & 0xFF] ^
          kTables[4][one & 0xFF] ^ kTables[3][bytes[i + 4]] ^ kTables[2][bytes[i + 5]] ^
          kTables[1][bytes[i + 6]] ^ kTables[0][bytes[i + 7]];
  }
  for (; i < size; ++i) crc = step(crc, bytes[i]);
  return crc;
}

uint32_t cksum_finish(uint32_t crc, uint64_t length) {
  for (; length != 0; length >>= 8) crc = step(crc, static_cast<uint8_t>(length & 0xFF));
  return ~crc;
}

}   // namespace platform
