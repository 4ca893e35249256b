// The route review of edition 2 and the function keys of edition 1.
#pragma once
#include <cstdint>

// What the caller must do once a review key is done: the route report's
// viewer covers the stop list, which the caller then draws again.
enum class AfterReview { nothing, redraw_stop_list };

// F5 the route report, F6 the state report, F9 a mileage log line; other
// keys do nothing.
AfterReview route_review_key(int16_t scan_code);
// The review's key help lines; after F9, the second tells what became of
// the mileage log line (the print spooler, the file LPT1.TXT ...) until the
// next key.
void draw_review_help();
// The report, printing, help, state list, generation and cursor keys of
// edition 1 (F7 and F8, the route type, are the stop entry's); 2 when the
// user confirmed the exit, else 0.
int16_t edition1_key(int16_t scan_code);
// The exit question of edition 1, "Exit Wayline? (Y/N)  " on row 7: 2 after
// Y, 0 (the row blanked) after N.
int16_t edition1_exit_question();
