// The stop line editor.
#pragma once
#include <cstdint>
#include "base/program_state.h"

// > 0 length of the confirmed text; 0 Esc or a blank field; -scan code for
// F1-F10, Up and Down when accepted.
int16_t line_edit(int16_t row, int16_t col, const ColourSet& colours, char* text, int16_t width);
