// The place lookup on a typed stop text, as the line editor hands it over
// (at most 22 characters), with the pick list it may open answered by the
// keys that follow. Input: the text up to the first carriage return, then keys.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/program_state.h"
#include "fuzz/fuzz_support.h"
#include "places/places.h"
#include "platform/test_doubles.h"
#include "screen/video.h"
#include "tests/scripted_keys.h"

namespace {

using namespace scripted_keys;

constexpr size_t kTextWidth = 22;

void load_once() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  fuzz::prepare_tree();
  platform::use_test_doubles();
  fuzz::until_exit([] { fuzz::start_up(true); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  load_once();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\r');
  std::string typed = input.substr(0, cut);
  const std::string keys = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  if (typed.size() > kTextWidth) typed.resize(kTextWidth);
  platform::use_test_doubles();
  // Esc after the keys of the input leaves a pick list the usual way.
  platform::script_keys(keys + kEsc + kEsc + kEsc + kEsc);
  program.batch_mode = 0;
  program.edition = 2;
  program.message_code = 0;
  char* line = program.line_buffer;
  std::memset(line, 0, sizeof program.line_buffer);
  std::memcpy(line, typed.data(), typed.size());
  fuzz::until_exit([line] { find_place(line); });
  return 0;
}
