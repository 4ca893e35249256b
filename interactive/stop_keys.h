// Function and cursor keys of the stop entry screen, and route generation.
#pragma once
#include <cstdint>

// 2 when the user confirmed the exit, else 0.
int16_t stop_entry_keys(int16_t scan_code);
// The function and cursor keys of edition 1: F7 and F8 switch the route
// type, the others are those of reports/review.h (edition1_key). 2 when the
// user confirmed the exit, else 0.
int16_t edition1_stop_keys(int16_t scan_code);
// The exit question of edition 2, "Exit Wayline? (Y/N)  " on the message
// row: 2 after Y, 0 (the row blanked) after N.
int16_t exit_question();
