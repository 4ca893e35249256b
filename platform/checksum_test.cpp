#include "platform/checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The byte-at-a-time register, as the definition reads.
uint32_t plain_register(const std::vector<uint8_t>& bytes) {
  uint32_t crc = 0;
  for (uint8_t b : bytes) {
    crc ^= uint32_t{b} << 24;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

TEST(PosixCksum, MatchesTheCksumCommand) {
  EXPECT_EQ(platform::posix_cksum(reinterpret_cast<const uint8_t*>("123456789"), 9), 930766865u);
  EXPECT_EQ(platform::posix_cksum(nullptr, 0), 4294967295u);
}

TEST(PosixCksum, EightAtATimeAndInPiecesGiveTheBitwiseRegister) {
  std::mt19937 random(7);
  for (size_t size : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 1000u, 4099u}) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    EXPECT_EQ(platform::cksum_update(0, bytes.data(), size), plain_register(bytes)) << size;
    const size_t cut = size / 3;
    const uint32_t pieces = platform::cksum_update(platform::cksum_update(0, bytes.data(), cut),
                                                   bytes.data() + cut, size - cut);
    EXPECT_EQ(platform::cksum_finish(pieces, size), platform::posix_cksum(bytes.data(), size))
        << size;
  }
}

}   // namespace
