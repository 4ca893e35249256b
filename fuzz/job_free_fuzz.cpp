// A command-line batch job of free-format records (zip codes or names and
// states, blanks between stops): the input file is the fuzz input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prepare_tree();
  fuzz::write_work_file("job.in", std::string(reinterpret_cast<const char*>(data), size));
  fuzz::run_batch_program(size > 0 && (data[0] & 1) ? "s" : "p", "job");
  return 0;
}
