#include "platform/system.h"

#include <malloc.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/layer.h"
#include "platform/scratch.h"

namespace platform {

namespace {
std::string program_argv0;
}

std::string program_path() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0) return std::string(buffer, static_cast<size_t>(length));
  if (!program_argv0.empty()) {
    char resolved[PATH_MAX];
    if (::realpath(program_argv0.c_str(), resolved) != nullptr) return resolved;
    return program_argv0;
  }
  return {};
}

void set_program_argv0(const char* argv0) { program_argv0 = argv0 != nullptr ? argv0 : ""; }

void share_heaps(int heaps) {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, heaps);
#else
  (void)heaps;
#endif
}

void return_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void use_host_console() {
  layer::LayerState& s = layer::state();
  if (s.mode == layer::Mode::unset) s.mode = layer::Mode::host_only;
}

void platform_exit(int status) {
  layer::LayerState& s = layer::state();
  if (s.mode == layer::Mode::doubles) {
    // As at the real end: outputs not put in place leave nothing behind.
    remove_temporaries();
    throw ProgramExit{status};
  }
  if (s.mode == layer::Mode::terminal) {
    layer::present();
    layer::terminal_end(layer::shown_memory());
  }
  std::fflush(stdout);
  std::exit(status);
}

uint32_t free_memory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  unsigned long long value = 0;
  std::string unit;
  while (meminfo >> key >> value >> unit) {
    if (key == "MemAvailable:") {
      const unsigned long long bytes = value * 1024ULL;
      return bytes > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<uint32_t>(bytes);
    }
  }
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) {
    const unsigned long long bytes =
        static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(page_size);
    return bytes > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<uint32_t>(bytes);
  }
  return 0;
}

}  // namespace platform
