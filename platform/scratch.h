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
// and SIGXFSZ are ignored, so a write to a closed pipe or past the file size
// limit fails like any other write. A second call replaces the names.
void guard_scratch_files(std::initializer_list<const char*> names);

// The temporary files of outputs being written (text_create_staged,
// platform/text_file.h): each is deleted by those signals too, and at the
// end of the program unless it was put in place first. guard_temporary
// returns its slot (-1 when every slot is taken: it is then deleted only by
// its writer); release_temporary forgets it; remove_temporaries deletes
// every one not released.
int guard_temporary(const std::string& host_path);
void release_temporary(int slot);
void remove_temporaries();

// SIGXFSZ ignored: a write past the file size limit (ulimit -f) then fails
// like any other failed write, and the program says so, instead of being
// ended by the signal. guard_scratch_files does this too.
void ignore_file_size_signal();

// Index of a scratch name among the guarded ones (a bare name, matched
// without regard to case), or -1.
int scratch_index(const std::string& dos_path);
// The host path under which scratch file index was created, so that the
// signal handler deletes that very file.
void note_scratch_path(int index, const std::string& host_path);

}  // namespace platform
