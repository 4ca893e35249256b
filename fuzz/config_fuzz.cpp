// The configuration file as it stands (any length): read at start-up, then
// every operator message shown with its beep.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/startup.h"
#include "base/messages.h"
#include "base/program_state.h"
#include "fuzz/fuzz_support.h"
#include "platform/console.h"
#include "platform/test_doubles.h"
#include "screen/operator_message.h"
#include "screen/video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prepare_tree();
  fuzz::write_installed("wayline.cfg", std::string(reinterpret_cast<const char*>(data), size));
  platform::use_test_doubles();
  fuzz::unload_program();
  fuzz::until_exit([] {
    program.batch_mode = 0;
    read_configuration();
    screen_init();
    clear_screen(program.screen_back);
    for (int16_t code = 0; code <= 32; ++code) {
      set_message(code);
      platform::script_keys("x");
      show_message(static_cast<int16_t>(4 + code % 16));
      platform::console_read_key();
    }
    beep();
  });
  fuzz::unload_program();
  fuzz::restore("wayline.cfg");
  return 0;
}
