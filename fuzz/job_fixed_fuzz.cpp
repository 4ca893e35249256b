// A command-line batch job of fixed-column records with their .FMT file.
// Input: byte 0 is the length n of the format text, bytes 1..n the format
// file, the rest the input file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prepare_tree();
  const char* text = reinterpret_cast<const char*>(data);
  size_t format_length = size > 0 ? data[0] : 0;
  if (format_length > size - (size > 0 ? 1 : 0)) format_length = size > 0 ? size - 1 : 0;
  const std::string format = size > 0 ? std::string(text + 1, format_length) : std::string();
  const std::string input = size > 0 ? std::string(text + 1 + format_length, size - 1 - format_length)
                                     : std::string();
  fuzz::write_work_file("cols.fmt", format);
  fuzz::write_work_file("cols.in", input);
  fuzz::run_batch_program("p", "cols");
  return 0;
}
