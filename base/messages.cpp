// Operator messages, the warning beep and fatal errors (shown on the screen
// by screen/operator_message.h).
#include "base/messages.h"

#include <cstdio>
#include <string>

#include "base/program_state.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/system.h"
#include "platform/video_memory.h"

namespace {

// Column 0 is a marker and not a position, so a text on the message row cannot start in its first
// column.
struct MessageEntry {
  int16_t code;
  const char* text;
  int16_t column;   // 0: beside the line; else on the message row at this column
};

constexpr MessageEntry kMessages[] = {
    {kCityNotFound, "City Name Not Found", 0},
    {kNoMatchingNames, "No Matching Names Found", 0},
    {kStateNotFound, "State Not Found", 0},
    {kInvalidZip, "Invalid Zip Code", 0},
    {kNoMatchingZips, "No Matching Zips Found", 0},
    {kNoSelection, "No Selection Made", 2},
    {kZipNotFound, "Zip Code Not Found", 0},
    {kLongerNeeded, "Longer Name/Zip is Needed", 0},
    {kInvalidStopInList, "Invalid Stop In List-No Route Generated", 2},
    {kNetworkNotAvailable, "This Network is Not Available", 2},
    {kInputNotOpened, "Input File Could Not Be Opened", 2},
    {kOutputNotOpened, "Unable to Open Output File(s) Needed", 2},
    {kImproperFormatFile, "Format ( .FMT ) File has Improper Format", 2},
    {kOutputNotWritten, "Output File(s) Could Not Be Written", 2},
    {kBadRecordsFound, "Warning: Bad Records Found in Input File", 22},
    {kBatchCompleted, "Batch Processing Completed", 25},
    {kBatchHalted, "Batch Processor has been Halted by Operator", 22},
    {kPrinterOutputInFile, "Printer Output Added to File LPT1.TXT", 2},
    {kPrinterNotAvailable, "Printer Not Available-Output Not Printed", 2},
    {kInputNotInCurrentDirectory, "Input File Must be in Current Directory", 22},
    {kOriginInitialized, "Origin Initialized For Fast Routes", 22},
    {kReportNotWritten, "Report File Can Not Be Written", 2},
    {kNoRoadReaches, "No Road Reaches This Place", 0},
};

// The result points into the constant table and stays valid for the whole run; null means that the
// code has no entry.
const MessageEntry* find_message(int16_t code) {
  for (const MessageEntry& entry : kMessages)
    if (entry.code == code) return &entry;
  return nullptr;
}

// The code's own lines (the table of fatal errors), without the closing text.
std::string fatal_text(int16_t code) {
  switch (code) {
    case kFatalNoMemory: {
      char storage[32];
      std::snprintf(storage, sizeof storage, "\nStorage: %5X",
                    static_cast<unsigned>(platform::free_memory() & 0xFFFF));
      return std::string("\nInsufficent Memory\nExecution Terminated") + storage;
    }
    case kFatalFileMissing: return "\nSystem File Missing\nExecution Terminated";
    case kFatalFileNotOpened: return "\nFile May Not be Opened\nSystem Limit Reached";
    case kFatalBadConfiguration: return "\nERROR 4";
    case kFatalNetworkNotSpecified: return "\nNetwork Not Properly Specified";
    case kFatalInputNotOpened: return "\nInput File Can Not Be Opened";
    case kFatalOutputNotOpened: return "\nOutput File Can Not Be Opened";
    case kFatalImproperColumns: return "\nImproper Specification of Input Columns";
    case kFatalNotInstalled: return "\nWayline System is not Properly Installed";
    default: return "";
  }
}

// The end of every fatal error: the text where its reader is, the scratch
// files deleted, the status.
[[noreturn]] void end_fatally(const std::string& own_text, int status) {
  if (program.batch_mode == 0) {
    // The whole screen blanked to grey on black, the text from row 10 on.
    platform::bios_blank_window(0, 0, 24, 79, 0x07);
    platform::bios_set_cursor(10, 0);
  }
  const std::string text = own_text + "\n\nThis is a Fatal Error\nExecution Terminated";
  // On the screen, or on a terminal that stands for the DOS console, as the
  // DOS program wrote it: the beep, then the text.
  const bool on_screen = platform::console_shows_screen();
  const bool out_terminal = platform::stdout_is_terminal();
  if (on_screen || out_terminal) {
    beep();
    platform::console_write(text);
    platform::console_flush();
  }
  // Where a script reads standard output, the text goes to standard error,
  // whole lines without the bell (and also when the screen was drawn on the
  // controlling terminal while standard error goes elsewhere).
  if (platform::tell_standard_error())
    platform::error_write(text.substr(text.size() > 0 && text[0] == '\n' ? 1 : 0) + "\n");
  if (program.batch_mode == 0) wait_until_key_waiting();
  delete_scratch_files();
  platform::platform_exit(status);
}

}  // namespace

void wait_until_key_waiting() {
  // An input that has ended brings no key: the next read ends the program.
  while (!platform::console_key_waiting() && !platform::console_input_ended()) {
  }
}

// Callers must test for null before using the result as a string.
const char* message_text(int16_t code) {
  const MessageEntry* entry = find_message(code);
  return entry != nullptr ? entry->text : nullptr;
}

// A 0 does not tell a message beside the line from an unknown code; message_text does.
int16_t message_column(int16_t code) {
  const MessageEntry* entry = find_message(code);
  return entry != nullptr ? entry->column : int16_t{0};
}

// Only stores the code, replacing one not yet shown. Codes without a text are accepted too.
void set_message(int16_t code) { program.message_code = code; }

// The order of the tests decides: length 0 is silent whatever the pitch, then pitch 0 rings the
// bell whatever the sign of the length, and only a real pitch reaches the check for a negative
// length. So pitch 0 with length -5 rings, while pitch 880 with length -5 does nothing.
void beep() {
  if (program.beep_length == 0) return;
  if (program.beep_pitch == 0) {
    platform::console_write("\a");
    return;
  }
  // A negative length is a damaged setting, not a 65-second tone.
  if (program.beep_length < 0) return;
  platform::delay_ms(1);
  platform::speaker_tone(static_cast<uint16_t>(program.beep_pitch),
                         static_cast<unsigned>(program.beep_length));
}

// Called by fatal_error and end_program and also registered with atexit in main, so it may run
// when the files are already gone; the results of the deletions are not looked at.
void delete_scratch_files() {
  platform::dos_delete("wayline.rep");
  platform::dos_delete("wayline.srp");
  platform::dos_delete("printer");
}

int fatal_exit_status(int16_t code) {
  return code >= kFatalNoMemory && code <= kFatalNotInstalled ? kExitFatalBase + code : 255;
}

void fatal_error(int16_t code) { end_fatally(fatal_text(code), fatal_exit_status(code)); }

void fatal_output_not_written(const std::string& name) {
  end_fatally("\nOutput File Can Not Be Written: " + name,
              fatal_exit_status(kFatalOutputNotOpened));
}

void refuse_installation() { fatal_error(kFatalNotInstalled); }
