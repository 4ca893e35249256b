// Process-level services: the program's own path, the end of the program,
// free memory.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// The executable's real path (no drive part), e.g. /x/build/drive/wayline/wayline.
std::string program_path();
// Records argv[0] as a fallback for program_path.
void set_program_argv0(const char* argv0);

// Ends the program: presents the last picture, leaves the terminal as it is
// (no alternate screen), flushes output and exits with the status. Under
// the test doubles (platform/test_doubles.h) it throws ProgramExit instead,
// so that tests can catch the end of the program (fatal errors, a keyboard
// script that ran dry).
[[noreturn]] void platform_exit(int status);
struct ProgramExit {
  int status;
};

// The command-line batch job: the terminal is never taken over. Video
// memory and the BIOS then work in memory only, standard output stays the
// host's (line feeds as they are) and no key is ever waiting.
void use_host_console();

// Keeps every thread's allocations in at most `heaps` heaps of the process
// (1: the one heap): threads then hold no heap of their own, each keeping
// the peak of its own work, so memory does not grow with their number. Call
// before the threads start.
void share_heaps(int heaps);

// Gives the memory the heap holds free back to the host (after a large
// piece of work, so that a long-running process does not keep its peak).
void return_free_memory();

// What the host reports as available memory, in bytes.
uint32_t free_memory();

}  // namespace platform
