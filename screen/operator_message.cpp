// The pending operator message on the screen.
#include "screen/operator_message.h"

#include "base/messages.h"
#include "base/program_state.h"
#include "screen/video.h"

// Edition 1 ignores row; otherwise a message whose column is 0 goes on it. A code without text
// still beeps, waits and is reset to 0.
void show_message(int16_t row) {
  if (program.message_code == 0) return;
  beep();
  // Edition 1 gives row 7 (13 - 6), edition 2 row 20 (26 - 6), the same rows blanked at the end.
  const int16_t message_row = static_cast<int16_t>(program.edition * 13 - 6);
  const char* text = message_text(program.message_code);
  if (text != nullptr) {
    const int16_t column = message_column(program.message_code);
    int16_t at_row = message_row;
    int16_t at_col = column;
    if (column == 0) {   // beside the line
      at_row = program.edition == 1 ? int16_t{7} : row;
      at_col = program.edition == 1 ? int16_t{2} : int16_t{48};
    }
    put_text(text, program.message_fore, program.screen_back, at_row, at_col);
  }
  program.message_code = 0;
  wait_until_key_waiting();
  if (program.edition == 1) {
    clear_window(7, 1, 7, 42, program.screen_back);
  } else {
    // The text may have gone beside the line or on the message row, so both are blanked.
    clear_window(row, 48, row, 78, program.screen_back);
    clear_window(20, 1, 20, 78, program.screen_back);
  }
}
