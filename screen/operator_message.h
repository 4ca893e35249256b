// The pending operator message (base/messages.h) on the screen.
#pragma once
#include <cstdint>

// Shows the pending message beside row (edition 2) or on row 7 (edition 1),
// waits for a key without consuming it, then erases it.
void show_message(int16_t row);
