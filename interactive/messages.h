// Operator messages, the warning beep and fatal errors.
#pragma once
#include <cstdint>

// The operator message of a route report or state report that could not be
// created or written: the route stands, its report cannot be shown.
constexpr int16_t kReportNotWritten = 31;

// Records an operator message code (the last one recorded wins).
void set_message(int16_t code);
// Shows the pending message beside row (edition 2) or on row 7 (edition 1),
// waits for a key without consuming it, then erases it.
void show_message(int16_t row);
// The warning beep of the configuration: tone, bell character or nothing.
void beep();
// Prints the code's text and the closing text, deletes the scratch files and
// ends the program with the code as its status (1-9; 255 for any other code).
// In interactive mode it clears the screen first and waits for a key.
[[noreturn]] void fatal_error(int16_t code);
// Deletes "wayline.rep", "wayline.srp" and "printer" from the current directory.
void delete_scratch_files();
// The text of an operator message code, or null for a code without one.
const char* message_text(int16_t code);
