// The whole interactive program: a configuration and a key stream.
// Input: bytes 0-31 are laid over the installed configuration (each byte
// XORed in, so zeros keep it as shipped; a shorter input changes less), the
// rest is what the keyboard delivers, extended keys as 0 and a scan code.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prepare_tree();
  std::string config = fuzz::original("wayline.cfg");
  const size_t laid = size < config.size() ? size : config.size();
  for (size_t i = 0; i < laid; ++i) config[i] = static_cast<char>(config[i] ^ data[i]);
  fuzz::write_installed("wayline.cfg", config);
  fuzz::run_interactive_program(std::string(reinterpret_cast<const char*>(data + laid), size - laid));
  fuzz::restore("wayline.cfg");
  return 0;
}
