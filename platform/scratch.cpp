// Scratch files and the signals of the run.
#include "platform/scratch.h"

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/layer.h"

namespace platform {

namespace {

constexpr int kMaxScratch = 4;

struct ScratchSlot {
  char name[16] = {};             // the bare DOS name, as guarded
  char path[PATH_MAX] = {};       // absolute host path to delete
  volatile sig_atomic_t ready = 0;
};

ScratchSlot slots[kMaxScratch];
int slot_count = 0;

constexpr int kMaxTemporaries = 16;
struct TemporarySlot {
  char path[PATH_MAX] = {};
  volatile sig_atomic_t ready = 0;
};
TemporarySlot temporaries[kMaxTemporaries];
bool temporaries_at_exit = false;

constexpr int kGuardedSignals[] = {SIGHUP, SIGTERM, SIGINT};

// Only async-signal-safe calls: unlink, the terminal reset, sigaction,
// sigprocmask, raise and _exit.
void on_ending_signal(int signal_number) {
  for (int i = 0; i < slot_count; ++i)
    if (slots[i].ready != 0) ::unlink(slots[i].path);
  for (TemporarySlot& temporary : temporaries)
    if (temporary.ready != 0) ::unlink(temporary.path);
  layer::terminal_reset_on_signal();
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal_number, &standard, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal_number);
  _exit(128 + signal_number);
}

bool same_name(const char* a, const std::string& b) {
  const size_t length = std::strlen(a);
  if (length != b.size()) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

void set_slot_path(ScratchSlot& slot, const std::string& host) {
  std::string absolute = host;
  if (absolute.empty() || absolute[0] != '/') {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr) return;   // keep the path it had
    absolute = std::string(here) + "/" + host;
  }
  if (absolute.size() >= sizeof slot.path) return;
  slot.ready = 0;
  std::memcpy(slot.path, absolute.c_str(), absolute.size() + 1);
  slot.ready = 1;
}

}  // namespace

namespace layer {

void catch_ending_signals() {
  for (int signal_number : kGuardedSignals) {
    struct sigaction current {};
    ::sigaction(signal_number, nullptr, &current);
    if (current.sa_handler == SIG_IGN) continue;   // started with it ignored: it stays so
    struct sigaction handler {};
    handler.sa_handler = on_ending_signal;
    sigemptyset(&handler.sa_mask);
    for (int other : kGuardedSignals) sigaddset(&handler.sa_mask, other);
    ::sigaction(signal_number, &handler, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ignore_file_size_signal();
}

}  // namespace layer

void ignore_file_size_signal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

int guard_temporary(const std::string& host_path) {
  std::string absolute = host_path;
  if (absolute.empty() || absolute[0] != '/') {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr) return -1;
    absolute = std::string(here) + "/" + host_path;
  }
  if (absolute.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kMaxTemporaries; ++i) {
    TemporarySlot& slot = temporaries[i];
    if (slot.ready != 0) continue;
    std::memcpy(slot.path, absolute.c_str(), absolute.size() + 1);
    slot.ready = 1;
    if (!temporaries_at_exit) {
      temporaries_at_exit = true;
      std::atexit(remove_temporaries);
    }
    return i;
  }
  return -1;
}

void release_temporary(int slot) {
  if (slot >= 0 && slot < kMaxTemporaries) temporaries[slot].ready = 0;
}

void remove_temporaries() {
  for (TemporarySlot& temporary : temporaries) {
    if (temporary.ready == 0) continue;
    ::unlink(temporary.path);
    temporary.ready = 0;
  }
}

void guard_scratch_files(std::initializer_list<const char*> names) {
  slot_count = 0;
  for (const char* name : names) {
    if (slot_count == kMaxScratch || name == nullptr || std::strlen(name) >= sizeof slots[0].name)
      continue;
    ScratchSlot& slot = slots[slot_count++];
    slot.ready = 0;
    std::strcpy(slot.name, name);
    set_slot_path(slot, name);
  }
  layer::catch_ending_signals();
}

int scratch_index(const std::string& dos_path) {
  if (dos_path.find_first_of("/\\:") != std::string::npos) return -1;
  for (int i = 0; i < slot_count; ++i)
    if (same_name(slots[i].name, dos_path)) return i;
  return -1;
}

void note_scratch_path(int index, const std::string& host_path) {
  if (index < 0 || index >= slot_count) return;
  set_slot_path(slots[index], host_path);
}

}  // namespace platform
