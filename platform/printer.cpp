// The printer device "LPT1" over the host: a setting, the print spooler, or
// a file in the current directory.
#include "platform/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos_files.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that lp inherits
// the environment.
extern char** environ;

namespace platform {

namespace {

constexpr const char* kSpooler = "lp";
constexpr const char* kPrinterFile = "LPT1.TXT";

// Keeps the exit handler to one registration, however often the printer is opened.
bool end_registered = false;

// An empty value counts as unset. The pointer belongs to the environment, so use it before the
// variable changes.
const char* setting() {
  const char* value = std::getenv("WAYLINE_LPT1");
  return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string temp_directory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// The output gathered for the spooler, one file per run of the program.
std::string spool_path() {
  // The process id keeps simultaneous runs apart, while each open within one run appends to the
  // same file.
  return temp_directory() + "/wayline-lpt1-" + std::to_string(::getpid()) + ".prn";
}

// A file that cannot be opened reads as empty, which the callers take as nothing printed.
std::string read_all(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

bool write_all(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that the file is closed even after a short write. It also flushes, so a
  // full disk may only show here.
  return std::fclose(file) == 0 && written;
}

// One job for the spooler: "lp -s FILE", quiet, with nothing of it on the
// terminal. True when lp took it.
bool submit(const std::string& bytes) {
  if (bytes.empty()) return true;
  const std::string job = temp_directory() + "/wayline-job-" + std::to_string(::getpid()) + ".prn";
  if (!write_all(job, bytes)) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // argv needs writable char pointers, hence local strings instead of literals.
  std::string name = kSpooler, quiet = "-s";
  char* argv[] = {name.data(), quiet.data(), const_cast<char*>(job.c_str()), nullptr};
  pid_t child = 0;
  // posix_spawn does not search PATH, so the full path is looked up first.
  const std::string spooler = search_path_env(kSpooler);
  bool taken = false;
  if (!spooler.empty() &&
      posix_spawn(&child, spooler.c_str(), &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    // The wait must precede the unlink below, because lp needs the job file while it runs.
    taken = ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
            WEXITSTATUS(status) == 0;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::unlink(job.c_str());
  return taken;
}

void end_at_exit() { printer_end_run(); }

}  // namespace

// Worked out afresh on each call; a setting wins over an installed spooler.
PrinterRoute printer_route() {
  if (setting() != nullptr) return PrinterRoute::setting;
  if (!search_path_env(kSpooler).empty()) return PrinterRoute::spooler;
  return PrinterRoute::file;
}

std::string printer_destination() {
  switch (printer_route()) {
    case PrinterRoute::setting: return setting();
    case PrinterRoute::spooler: return kSpooler;
    case PrinterRoute::file: break;
  }
  return kPrinterFile;
}

int open_printer_device() {
  switch (printer_route()) {
    case PrinterRoute::setting:
      // A device is never created; an ordinary file named by the setting is.
      return open_for_writing(setting(), O_CREAT | O_APPEND);
    case PrinterRoute::spooler:
      if (!end_registered) {
        end_registered = true;
        std::atexit(end_at_exit);
      }
      return open_for_writing(spool_path(), O_CREAT | O_APPEND, 0600);
    case PrinterRoute::file: break;
  }
  return open_for_writing(kPrinterFile, O_CREAT | O_APPEND);
}

bool printer_step_done() {
  const std::string path = spool_path();
  const std::string bytes = read_all(path);
  // Only finished pages go out: "A\fB" has its last form feed at 1, so "A\f" is submitted and "B"
  // stays for later. Without a form feed nothing is sent and the step succeeds.
  const size_t page_end = bytes.find_last_of('\f');
  if (page_end == std::string::npos) return true;
  const bool taken = submit(bytes.substr(0, page_end + 1));
  // What the spooler refused is not offered again.
  const std::string rest = bytes.substr(page_end + 1);
  if (rest.empty())
    ::unlink(path.c_str());
  else
    write_all(path, rest);
  return taken;
}

// Sends what is left, including a page without a form feed. The spool file is removed before
// submitting, so a second call, such as the one at exit, finds nothing and returns true without
// starting lp.
bool printer_end_run() {
  const std::string path = spool_path();
  const std::string bytes = read_all(path);
  ::unlink(path.c_str());
  return submit(bytes);
}

}  // namespace platform
