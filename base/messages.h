// Operator messages, the warning beep and fatal errors.
#pragma once
#include <cstdint>

// The operator message of a route report or state report that could not be
// created or written: the route stands, its report cannot be shown.
constexpr int16_t kReportNotWritten = 31;

// Records an operator message code (the last one recorded wins); the screen
// shows it with show_message (screen/operator_message.h).
void set_message(int16_t code);
// Waits until a key is there, without consuming it: it is left for whoever
// reads the keyboard next.
void wait_until_key_waiting();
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
// Where the code's text is shown: 0 beside the line being edited (and for a
// code without a text), else this column of the message row.
int16_t message_column(int16_t code);
