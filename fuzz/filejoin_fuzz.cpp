// filejoin over parts made from the input, checked against the join rule:
// the output is the first 90000 bytes of every full part followed by the
// whole of the last (short) part.
//
// Input: byte 0 the number of parts (1-4); then for each part a byte whose
// low bit makes it full (90000 bytes, the pattern repeated) or short (the
// pattern as it stands, at most 89999 bytes), a length byte and that many
// pattern bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filejoin/filejoin.h"
#include "fuzz/fuzz_support.h"
#include "platform/test_doubles.h"

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prepare_tree();
  for (const char* stale : {"part.01", "part.02", "part.03", "part.04", "part.05", "out.bin"})
    std::filesystem::remove(stale);
  size_t at = 0;
  const int count = size > 0 ? 1 + data[at++] % 4 : 1;
  std::string expected;
  bool ended = false;
  for (int k = 1; k <= count; ++k) {
    const bool full = at < size && (data[at++] & 1) != 0;
    size_t length = at < size ? data[at++] : 0;
    if (length > size - at) length = size - at;
    std::string pattern(reinterpret_cast<const char*>(data + at), length);
    at += length;
    std::string bytes;
    if (full) {
      if (pattern.empty()) pattern = "x";
      while (bytes.size() < static_cast<size_t>(kPartBytes)) bytes += pattern;
      bytes.resize(static_cast<size_t>(kPartBytes));
    } else {
      bytes = pattern;
    }
    fuzz::write_work_file(part_name("part", k), bytes);
    if (!ended) expected += bytes;
    if (!full) ended = true;
  }
  platform::use_test_doubles();
  const char* argv[] = {"filejoin", "out.bin", "part.xyz", nullptr};
  // After the last full part the joiner tries the next number: a missing
  // part then ends the join, the output as far as it goes, as a failure
  // (the part may have been lost).
  if (filejoin_main(3, argv) != (ended ? 0 : 1)) std::abort();
  if (read_all("out.bin") != expected) std::abort();
  return 0;
}
