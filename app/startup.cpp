// Start and end of the routing program.
#include "app/startup.h"

#include <cstring>

#include "base/config_file.h"
#include "base/messages.h"
#include "base/program_state.h"
#include "batch/batch_run.h"
#include "interactive/main_screen.h"
#include "places/places.h"
#include "platform/console.h"
#include "platform/scratch.h"
#include "platform/system.h"
#include "routing/network.h"
#include "screen/video.h"
#include "storage/loader.h"

namespace {

void copy_text(char* out, size_t capacity, const std::string& text) {
  const size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

}  // namespace

void set_program_location(const std::string& path) {
  std::string rest = path;
  std::string drive;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = rest.substr(0, 2);
    rest = rest.substr(2);
  }
  const size_t cut = rest.find_last_of("\\/");
  const std::string directory = cut == std::string::npos ? std::string() : rest.substr(0, cut + 1);
  copy_text(program.program_drive, sizeof program.program_drive, drive);
  copy_text(program.program_dir, sizeof program.program_dir, directory);
}

void read_configuration() {
  uint32_t size = 0;
  uint8_t* block = load_file("", "\\wayline", "wayline", ".cfg", &size);
  if (size != kConfigFileSize) {
    far_free(block);
    fatal_error(kFatalBadConfiguration);
  }
  const ConfigSettings settings = decode_config(block);
  far_free(block);
  // Every screen layout and message row follows from the edition.
  if (settings.edition != 1 && settings.edition != 2) fatal_error(kFatalBadConfiguration);

  program.edition = settings.edition;
  program.route_type_setting = settings.route_type_setting;
  program.colours.normal = settings.normal;
  program.colours.highlight = settings.highlight;
  program.colours.highlight_back = settings.highlight_back;
  program.colours.frame = settings.frame;
  program.screen_back = settings.screen_back;
  program.title_fore = settings.title_fore;
  program.logo_back = settings.logo_back;
  program.message_fore = settings.message_fore;
  program.printer_choice = settings.printer_choice;
  program.emphasis = static_cast<int16_t>(settings.emphasis * 16);
  program.beep_pitch = settings.beep_pitch;
  program.beep_length =
      settings.beep_length > kMaxBeepLength ? kMaxBeepLength : settings.beep_length;
  copy_text(program.printer_name, sizeof program.printer_name,
            settings.printer_choice > 0 ? "LPT1" : "printer");
}

void open_run_files() {
  open_place_files(program.colours);   // the place lookup: files open for the run
  check_place_network_fit();           // against a network loaded before them
}

namespace {

// Ctrl-C in the interactive mode is the exit key: after the same question,
// the program ends as it does after F2 and Y.
void interrupt_key() {
  if (!confirm_exit_anywhere()) return;
  end_interactive();
  end_program(true);
}

}   // namespace

void run_selected_mode(int word_count, char** words) {
  if (program.batch_mode != 0) {
    run_batch_job(word_count, words);   // the command-line batch job
  } else {
    platform::set_interrupt_handler(interrupt_key);
    run_interactive(word_count, words);
    platform::set_interrupt_handler(nullptr);
  }
}

void start_program(int argc, char** argv) {
  platform::set_program_argv0(argc > 0 ? argv[0] : nullptr);
  // From here on a hang-up, a termination or an interrupt deletes them too.
  platform::guard_scratch_files({"wayline.rep", "wayline.srp", "printer"});
  const int word_count = argc > 1 ? argc - 1 : 0;
  char** words = argc > 1 ? argv + 1 : argv + argc;
  // Decided before anything can fail: a command-line batch job must never
  // clear a screen or wait for a key, not even for a fatal error of start-up.
  // The beep settings stay 0 (silent) until the configuration is read.
  const bool batch_job = word_count >= 2;
  program.batch_mode = batch_job ? 1 : 0;
  if (batch_job) platform::use_host_console();

  set_program_location(platform::program_path());
  read_configuration();
  open_run_files();
  run_selected_mode(word_count, words);
  end_program(!batch_job);
}

void end_program(bool interactive) {
  if (interactive) {
    clear_screen(-7);
    set_cursor(0, 0);
    platform::console_write("Wayline Operation Concluded\n");
  }
  delete_scratch_files();
  platform::platform_exit(0);
}
