// DOS file services over the host file system.
//
// A path written with backslashes (or a drive letter and a colon) is a DOS
// path: a leading backslash is the root of the current drive, each backslash
// becomes a slash. The drive root is WAYLINE_DRIVE when set, else the parent
// of the program's directory when that directory is named "wayline", else "/".
// Every other path is a host path and used as it is; one that starts with
// '/' stays a host path even when a backslash joins a name to it. Opening an existing file
// for reading, and pattern searches, match names without regard to case.
// The name "LPT1" (any case, optional colon) is the printer device
// (platform/printer.h); writing to it appends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// How a path text is read: the program's own paths are DOS paths; the words
// of the command line are host paths, used as they are (a backslash or a
// colon is part of a name). Both match existing names without regard to case.
enum class PathKind { dos, host };

// Whether a DOS path names the printer "LPT1".
bool is_printer(const std::string& path);
// Host path for a DOS or host path text (no case folding).
std::string host_path(const std::string& path);
// Host path of an existing file, matched without regard to case; "" if none.
std::string find_existing(const std::string& path, PathKind kind = PathKind::dos);
// Whether anything at all stands under the name (a directory, a link that
// leads nowhere, a file that cannot be read).
bool name_exists(const std::string& path, PathKind kind = PathKind::dos);
// Whether two names are one existing file (device and inode, links followed).
bool same_file(const std::string& a, const std::string& b, PathKind kind = PathKind::dos);

// Binary handles; -1 on failure.
int dos_open_read(const std::string& path, PathKind kind = PathKind::dos);
// Write, create or truncate.
int dos_create(const std::string& path, PathKind kind = PathKind::dos);
// Opens a host path for writing (flags such as O_CREAT, O_APPEND, O_TRUNC)
// without ever waiting: -1 at once for a FIFO that nobody reads, and for
// anything but an ordinary file, a FIFO or a character device. dos_create
// and the printer open through it.
int open_for_writing(const std::string& host_path, int flags, int mode = 0644);
// An output written under a temporary name in the directory of its own
// name (".NAME.XXXXXX"), put in place by dos_commit_staged only when it is
// complete, so that the file under its name is either the one that was
// there before or the whole new one. The name is taken exactly as given:
// a file of the same name in another case is not written into, and the
// commit removes it (an ordinary file only) so that one file of the name
// remains. A link to an ordinary file is followed: the file it leads to is
// replaced and the link stays. A name that holds no ordinary file to replace
// (a FIFO, a device, a link to one), or a directory where no temporary file
// can be made while the file itself can be written, is written directly, as
// dos_create does. The temporary file is deleted at the end of the program
// and by the ending signals unless it was committed (platform/scratch.h).
struct StagedOutput {
  int handle = -1;      // -1: the file could not be created
  std::string name;     // the host path given
  std::string target;   // what the temporary file becomes ("" when written directly)
  std::string temporary;
  int guard = -1;   // its slot in the signal handling
};
StagedOutput dos_create_staged(const std::string& path, PathKind kind = PathKind::dos);
// After the handle is closed: the temporary file becomes the file. False,
// with the temporary file deleted, when that fails. A file written directly
// is in place already.
bool dos_commit_staged(StagedOutput& staged);
// After the handle is closed: the temporary file is deleted.
void dos_discard_staged(StagedOutput& staged);

int32_t dos_read(int handle, void* buffer, uint32_t size);   // -1 on error
int32_t dos_write(int handle, const void* buffer, uint32_t size);
int32_t dos_seek(int handle, int32_t offset);   // from the start; new position or -1
int32_t dos_file_length(int handle);            // keeps the position
void dos_close(int handle);
void dos_delete(const std::string& path);       // a missing file is no error; a scratch
                                                // name (scratch.h) goes whatever it is
bool dos_exists(const std::string& path);

// The search of a file along the directories of PATH: the first directory
// holding a file of that name (case-insensitive), as "<dir>/<name>", or "".
std::string search_path_env(const std::string& name);

// Find-first / find-next of ordinary files matching a DOS pattern ("*.IN",
// "A:JOB?.IN", "sub/x*.in"); case-insensitive; hidden files excluded.
// Results are file names only (no directory), in directory order.
struct FindState {
  std::string directory;   // host directory searched
  std::string pattern;     // name pattern, upper case
  void* dir = nullptr;     // DIR* while a search is open
};
bool find_first(const std::string& pattern, FindState* state, std::string* name);
bool find_next(FindState* state, std::string* name);
void find_close(FindState* state);

// A seam for tests: while set, every seek is counted and every read's
// requested size recorded.
struct FileTrace {
  int seeks = 0;
  std::vector<uint32_t> read_sizes;
};
void trace_files(FileTrace* trace);   // nullptr stops tracing

}  // namespace platform
