// The interactive batch processor of edition 2 (F6 of the stop entry screen).
#pragma once
#include <cstdint>

// The input name is typed into line_buffer: at most 32 characters, and the
// buffer a name is handed in (pick_input_file writes the chosen file into
// it) holds 80 bytes.
constexpr int kMaxInputName = 32;
constexpr int kInputNameBufferSize = 80;

void batch_screen();
int16_t pick_input_file(char* name);
void run_batch_processor(const char* input_name);
