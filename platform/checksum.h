// The POSIX cksum CRC (what `cksum` prints first), over a byte string or
// over several in turn: the file joiner's manifest names each split file by
// it, and the data files that carry a checksum are checked by it at load.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// The CRC register after bytes, from crc (0 at the start of a string).
uint32_t cksum_update(uint32_t crc, const uint8_t* bytes, size_t size);
// The checksum of a string of `length` bytes whose register is crc.
uint32_t cksum_finish(uint32_t crc, uint64_t length);

inline uint32_t posix_cksum(const uint8_t* bytes, uint64_t size) {
  return cksum_finish(cksum_update(0, bytes, static_cast<size_t>(size)), size);
}

}   // namespace platform
