// The program's scratch files in the current directory, and the signals
// that would otherwise end the program with them still on disk.
#pragma once
#include <initializer_list>
#include <string>

namespace platform {

// Names the scratch files (bare names, in the current directory) and
// installs the signal handling of the run: SIGHUP, SIGTERM and SIGINT, each
// unless the program was started with it ignored, delete every scratch file
// (async-signal-safe unlinks only) and end the program by that signal; SIGPIPE
// is ignored, so a write to a closed pipe fails like any other write. A
// second call replaces the names.
void guard_scratch_files(std::initializer_list<const char*> names);

// Index of a scratch name among the guarded ones (a bare name, matched
// without regard to case), or -1.
int scratch_index(const std::string& dos_path);
// The host path under which scratch file index was created, so that the
// signal handler deletes that very file.
void note_scratch_path(int index, const std::string& host_path);

}  // namespace platform
