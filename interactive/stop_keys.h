// Function and cursor keys of the edition 2 stop entry screen, and route
// generation.
#pragma once
#include <cstdint>

// 2 when the user confirmed the exit, else 0.
int16_t stop_entry_keys(int16_t scan_code);
