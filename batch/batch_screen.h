// The interactive batch processor of edition 2 (F6 of the stop entry screen).
#pragma once
#include <cstdint>

void batch_screen();
int16_t pick_input_file(char* name);
void run_batch_processor(const char* input_name);
