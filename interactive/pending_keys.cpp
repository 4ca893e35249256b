// TEMPORARY stand-ins for the function keys of the stop entry screen, the
// route review and edition 1, so that the main screen links and can be tried
// before the real keys land. Only F2 (the exit question) acts. Delete this
// file when interactive/stop_keys.cpp and reports/review.cpp arrive.
#include "interactive/stop_keys.h"
#include "platform/console.h"
#include "reports/review.h"
#include "screen/video.h"
#include "config/program_state.h"

namespace {

int16_t ask_exit(int16_t row, int16_t col) {
  put_text("Exit Wayline? (Y/N)  ", program.colours.normal, program.screen_back, row, col);
  set_cursor(row, static_cast<int16_t>(col + 21));
  for (;;) {
    const int key = platform::console_read_key();
    if (key == 'Y' || key == 'y') return 2;
    if (key == 'N' || key == 'n') break;
  }
  clear_window(row, 1, row, 78, program.screen_back);
  return 0;
}

}  // namespace

int16_t stop_entry_keys(int16_t scan_code) {
  return scan_code == 60 ? ask_exit(20, 16) : 0;
}

void route_review_key(int16_t) {}

int16_t edition1_key(int16_t scan_code) {
  return scan_code == 60 ? ask_exit(7, 2) : 0;
}
