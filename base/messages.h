// Operator messages, the warning beep and fatal errors.
#pragma once
#include <cstdint>
#include <string>

// Operator message codes (set_message). Each has its text in
// message_text; codes without a name have no text and are never recorded.
constexpr int16_t kCityNotFound = 1;
constexpr int16_t kNoMatchingNames = 2;
constexpr int16_t kStateNotFound = 3;
constexpr int16_t kInvalidZip = 4;
constexpr int16_t kNoMatchingZips = 5;
constexpr int16_t kNoSelection = 6;
constexpr int16_t kZipNotFound = 7;
constexpr int16_t kLongerNeeded = 8;
constexpr int16_t kInvalidStopInList = 9;          // a gap in the list, or a stop not reached
constexpr int16_t kNetworkNotAvailable = 11;
constexpr int16_t kInputNotOpened = 16;
constexpr int16_t kOutputNotOpened = 17;
constexpr int16_t kImproperFormatFile = 18;
constexpr int16_t kOutputNotWritten = 19;
constexpr int16_t kBadRecordsFound = 20;
constexpr int16_t kBatchCompleted = 21;
constexpr int16_t kBatchHalted = 22;
constexpr int16_t kPrinterOutputInFile = 23;       // no printer: the output went to LPT1.TXT
constexpr int16_t kPrinterNotAvailable = 24;
constexpr int16_t kInputNotInCurrentDirectory = 25;
constexpr int16_t kOriginInitialized = 30;
// A route report or state report that could not be created or written: the
// route stands, its report cannot be shown.
constexpr int16_t kReportNotWritten = 31;
// A place the place files hold that no road reaches (an island without a
// bridge): it has no access to the network, and the lookup refuses it.
constexpr int16_t kNoRoadReaches = 32;

// Fatal error codes (fatal_error); the exit status is kExitFatalBase + the
// code (11-19), apart from the statuses of the command line and the
// terminal (platform/command_line.h).
constexpr int16_t kFatalNoMemory = 1;
constexpr int16_t kFatalFileMissing = 2;
constexpr int16_t kFatalFileNotOpened = 3;
constexpr int16_t kFatalBadConfiguration = 4;
constexpr int16_t kFatalNetworkNotSpecified = 5;
constexpr int16_t kFatalInputNotOpened = 6;
constexpr int16_t kFatalOutputNotOpened = 7;
constexpr int16_t kFatalImproperColumns = 8;
constexpr int16_t kFatalNotInstalled = 9;
constexpr int kExitFatalBase = 10;

// Records an operator message code (the last one recorded wins); the screen
// shows it with show_message (screen/operator_message.h).
void set_message(int16_t code);
// Waits until a key is there, without consuming it: it is left for whoever
// reads the keyboard next.
void wait_until_key_waiting();
// The warning beep of the configuration: tone, bell character or nothing.
void beep();
// Prints the code's text and the closing text, deletes the scratch files and
// ends the program with fatal_exit_status(code). In interactive mode it
// clears the screen first and waits for a key. The text goes to the screen
// or to standard output when it is a terminal (after the beep), else to
// standard error (whole lines, no bell).
[[noreturn]] void fatal_error(int16_t code);
// 11-19 for the codes 1-9; 255 for any other code.
int fatal_exit_status(int16_t code);
// A job's output file whose writing failed (a full disk, a file too large):
// "Output File Can Not Be Written: NAME" as a fatal error, with the status
// of fatal error 7.
[[noreturn]] void fatal_output_not_written(const std::string& name);
// An installed file is damaged or does not fit the others: fatal error 9.
[[noreturn]] void refuse_installation();
// Deletes "wayline.rep", "wayline.srp" and "printer" from the current directory.
void delete_scratch_files();
// The text of an operator message code, or null for a code without one.
const char* message_text(int16_t code);
// Where the code's text is shown: 0 beside the line being edited (and for a
// code without a text), else this column of the message row.
int16_t message_column(int16_t code);
