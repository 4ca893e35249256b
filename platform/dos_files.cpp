// DOS file services over the host file system.
#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/layer.h"
#include "platform/printer.h"
#include "platform/scratch.h"
#include "platform/system.h"

namespace platform {

namespace {

FileTrace* file_trace = nullptr;

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool has_drive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The host directory that is the root of every DOS drive.
std::string drive_root() {
  const char* setting = std::getenv("WAYLINE_DRIVE");
  if (setting != nullptr && *setting != '\0') return setting;
  const std::string directory = parent_of(program_path());
  if (equal_folded(base_of(directory), "wayline")) {
    std::string root = parent_of(directory);
    return root.empty() ? "/" : root;
  }
  return "/";
}

bool is_regular(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool exists_at_all(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

// "LPT1" or "LPT1:", in any case and in any directory, is the printer.
bool is_printer(const std::string& path) {
  std::string name = path;
  const size_t cut = name.find_last_of("/\\");
  if (cut != std::string::npos) name = name.substr(cut + 1);
  if (has_drive(name) && name.size() > 2) name = name.substr(2);
  if (!name.empty() && name.back() == ':') name.pop_back();
  return equal_folded(name, "LPT1");
}

namespace {

// Opens without ever waiting (a FIFO that nobody reads fails at once
// instead of blocking), keeps the handle only when what it opened is of a
// kind that keep accepts, and makes it blocking again, as every read and
// write expects. -1 on failure.
int open_without_waiting(const std::string& path, int flags, bool (*keep)(mode_t),
                         mode_t mode = 0644) {
  const int handle = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (handle < 0) return -1;
  struct stat info {};
  const int status = ::fcntl(handle, F_GETFL);
  if (::fstat(handle, &info) != 0 || !keep(info.st_mode) || status < 0 ||
      ::fcntl(handle, F_SETFL, status & ~O_NONBLOCK) < 0) {
    ::close(handle);
    return -1;
  }
  return handle;
}

// Output goes to an ordinary file, a FIFO that is being read, or a character
// device (a printer, a terminal, /dev/null).
bool takes_output(mode_t mode) { return S_ISREG(mode) || S_ISFIFO(mode) || S_ISCHR(mode); }
bool is_ordinary(mode_t mode) { return S_ISREG(mode); }


// Anything but a directory: an ordinary file, a FIFO, a socket, a device
// node or a symbolic link (which is removed, not what it points to).
bool is_removable(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// A name in a directory ("" the current one), matched without regard to
// case; "" if none.
std::string match_in_directory(const std::string& directory, const std::string& name) {
  const std::string exact = join(directory, name);
  if (exists_at_all(exact)) return exact;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return {};
  std::string found;
  while (dirent* entry = ::readdir(dir)) {
    if (equal_folded(entry->d_name, name)) {
      found = join(directory, entry->d_name);
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// DOS wild cards: '*' any run, '?' any one character; case-insensitive.
// "*.*" matches every name, with or without an extension.
bool match_pattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || std::toupper(static_cast<unsigned char>(pattern[p])) ==
                                         std::toupper(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::string host_path(const std::string& path) {
  const bool dos = has_drive(path) || path.find('\\') != std::string::npos;
  if (!dos) return path;
  std::string rest = has_drive(path) ? path.substr(2) : path;
  for (char& c : rest)
    if (c == '\\') c = '/';
  // A host directory with a file name joined by a backslash (the program's
  // own directory, say) stays a host path: DOS texts never start with '/'.
  if (path[0] == '/') return rest;
  if (!rest.empty() && rest[0] == '/') {
    std::string root = drive_root();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root == "/" ? rest : root + rest;
  }
  return rest;
}

std::string find_existing(const std::string& path, PathKind kind) {
  const std::string host = kind == PathKind::dos ? host_path(path) : path;
  if (host.empty()) return {};
  if (exists_at_all(host)) return host;
  // Walk the components, matching each without regard to case.
  std::string current = host[0] == '/' ? "/" : "";
  size_t start = 0;
  while (start <= host.size()) {
    size_t end = host.find('/', start);
    if (end == std::string::npos) end = host.size();
    const std::string part = host.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    current = part == "." || part == ".." ? join(current, part) : match_in_directory(current, part);
    if (current.empty() || !exists_at_all(current)) return {};
  }
  return current;
}

bool name_exists(const std::string& path, PathKind kind) {
  if (!find_existing(path, kind).empty()) return true;
  // A link that leads nowhere is a name all the same.
  const std::string host = kind == PathKind::dos ? host_path(path) : path;
  struct stat info {};
  return !host.empty() && ::lstat(host.c_str(), &info) == 0;
}

bool same_file(const std::string& a, const std::string& b, PathKind kind) {
  const std::string first = find_existing(a, kind), second = find_existing(b, kind);
  if (first.empty() || second.empty()) return false;
  struct stat one {}, two {};
  return ::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &two) == 0 &&
         one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

void trace_files(FileTrace* trace) { file_trace = trace; }

int open_for_writing(const std::string& host_path, int flags, int mode) {
  return open_without_waiting(host_path, flags | O_WRONLY, takes_output, static_cast<mode_t>(mode));
}

int dos_open_read(const std::string& path, PathKind kind) {
  const std::string found = find_existing(path, kind);
  if (found.empty() || !is_regular(found)) return -1;
  // Checked again on the handle: the name may have become a FIFO since.
  return open_without_waiting(found, O_RDONLY, is_ordinary);
}

int dos_create(const std::string& path, PathKind kind) {
  if (kind == PathKind::dos && is_printer(path)) {
    // A printer is never emptied: what each print step sends follows the last.
    return open_printer_device();
  }
  // An existing file of that name in another case is the same DOS file.
  std::string target = find_existing(path, kind);
  if (target.empty()) {
    // A new file keeps the case it was given, in its directory of any case.
    target = kind == PathKind::dos ? host_path(path) : path;
    const size_t slash = target.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
      const std::string directory = find_existing(target.substr(0, slash), PathKind::host);
      if (!directory.empty()) target = directory + target.substr(slash);
    }
  }
  if (target.empty()) return -1;
  // A scratch name taken by a FIFO, a device node or a socket is the
  // program's own name: that entry is replaced by a new ordinary file.
  const int scratch = scratch_index(path);
  if (scratch >= 0) {
    if (!is_regular(target) && is_removable(target)) ::unlink(target.c_str());
    note_scratch_path(scratch, target);
  }
  return open_for_writing(target, O_CREAT | O_TRUNC);
}

namespace {

// The host path a new output of that name takes: its directory matched in
// any case, as DOS would find it, the name itself as given.
std::string output_path(const std::string& path, PathKind kind) {
  std::string target = kind == PathKind::dos ? host_path(path) : path;
  const size_t slash = target.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    const std::string directory = find_existing(target.substr(0, slash), PathKind::host);
    if (!directory.empty()) target = directory + target.substr(slash);
  }
  return target;
}

mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Files in the directory of name whose names are name in another case, and
// which are ordinary files other than the one at keep.
void remove_other_cases(const std::string& name, const std::string& keep) {
  const std::string directory = parent_of(name);
  const std::string base = base_of(name);
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return;
  struct stat kept {};
  const bool have_kept = ::stat(keep.c_str(), &kept) == 0;
  std::vector<std::string> others;
  while (dirent* entry = ::readdir(dir)) {
    if (base == entry->d_name || !equal_folded(entry->d_name, base)) continue;
    const std::string other = join(directory, entry->d_name);
    struct stat info {};
    // A file system that folds case holds one file under both names.
    if (::lstat(other.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (have_kept && info.st_dev == kept.st_dev && info.st_ino == kept.st_ino) continue;
    others.push_back(other);
  }
  ::closedir(dir);
  for (const std::string& other : others) ::unlink(other.c_str());
}

}   // namespace

StagedOutput dos_create_staged(const std::string& path, PathKind kind) {
  StagedOutput staged;
  if (kind == PathKind::dos && is_printer(path)) {
    staged.handle = open_printer_device();
    return staged;
  }
  staged.name = output_path(path, kind);
  if (staged.name.empty()) return staged;
  std::string target = staged.name;
  struct stat info {};
  bool exists = ::lstat(target.c_str(), &info) == 0;
  if (exists && S_ISLNK(info.st_mode)) {
    char real[PATH_MAX];
    exists = ::realpath(target.c_str(), real) != nullptr && ::stat(real, &info) == 0;
    if (exists) target = real;
  }
  const bool replaceable = !exists || S_ISREG(info.st_mode);
  if (replaceable) {
    const std::string directory = parent_of(target);
    std::string pattern = join(directory, "." + base_of(target) + ".XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int handle = ::mkostemp(name.data(), O_CLOEXEC);
    if (handle >= 0) {
      ::fchmod(handle, exists ? (info.st_mode & 07777) : new_file_mode());
      staged.handle = handle;
      staged.target = target;
      staged.temporary = name.data();
      staged.guard = guard_temporary(staged.temporary);
      return staged;
    }
  }
  // Written where it stands: a FIFO or a device, or a file in a directory
  // that takes no new file.
  staged.handle = open_for_writing(staged.name, O_CREAT | O_TRUNC);
  return staged;
}

bool dos_commit_staged(StagedOutput& staged) {
  if (staged.temporary.empty()) return true;
  const bool renamed = ::rename(staged.temporary.c_str(), staged.target.c_str()) == 0;
  if (!renamed) ::unlink(staged.temporary.c_str());
  release_temporary(staged.guard);
  staged.temporary.clear();
  if (renamed) remove_other_cases(staged.name, staged.target);
  return renamed;
}

void dos_discard_staged(StagedOutput& staged) {
  if (staged.temporary.empty()) return;
  ::unlink(staged.temporary.c_str());
  release_temporary(staged.guard);
  staged.temporary.clear();
}

int32_t dos_read(int handle, void* buffer, uint32_t size) {
  layer::note_activity();
  if (file_trace != nullptr) file_trace->read_sizes.push_back(size);
  if (handle < 0 || (buffer == nullptr && size > 0)) return -1;
  if (size > INT32_MAX) size = INT32_MAX;
  uint32_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(handle, static_cast<char*>(buffer) + done, size - done);
    if (got < 0) return done > 0 ? static_cast<int32_t>(done) : -1;
    if (got == 0) break;
    done += static_cast<uint32_t>(got);
  }
  return static_cast<int32_t>(done);
}

int32_t dos_write(int handle, const void* buffer, uint32_t size) {
  layer::note_activity();
  if (handle < 0 || (buffer == nullptr && size > 0)) return -1;
  if (size > INT32_MAX) size = INT32_MAX;
  uint32_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(handle, static_cast<const char*>(buffer) + done, size - done);
    if (put <= 0) return done > 0 ? static_cast<int32_t>(done) : -1;
    done += static_cast<uint32_t>(put);
  }
  return static_cast<int32_t>(done);
}

int32_t dos_seek(int handle, int32_t offset) {
  if (file_trace != nullptr) ++file_trace->seeks;
  if (handle < 0 || offset < 0) return -1;
  const off_t position = ::lseek(handle, offset, SEEK_SET);
  return position < 0 ? -1 : static_cast<int32_t>(position);
}

int32_t dos_file_length(int handle) {
  struct stat info {};
  if (handle < 0 || ::fstat(handle, &info) != 0) return -1;
  return info.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(info.st_size);
}

void dos_close(int handle) {
  if (handle >= 0) ::close(handle);
}

void dos_delete(const std::string& path) {
  const std::string found = find_existing(path);
  if (found.empty()) return;
  // A scratch name is the program's own: whatever took it (a FIFO, a device
  // node, a link) goes too. Any other name is deleted only as a file.
  if (scratch_index(path) >= 0 ? is_removable(found) : is_regular(found)) ::unlink(found.c_str());
}

bool dos_exists(const std::string& path) {
  const std::string found = find_existing(path);
  return !found.empty() && is_regular(found);
}

std::string search_path_env(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty()) return {};
  std::string_view rest(path);
  while (true) {
    const size_t colon = rest.find(':');
    const std::string directory(rest.substr(0, colon));
    if (!directory.empty()) {
      const std::string found = match_in_directory(directory, name);
      if (!found.empty() && is_regular(found)) return found;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

namespace {

bool next_match(FindState* state, std::string* name) {
  DIR* dir = static_cast<DIR*>(state->dir);
  if (dir == nullptr) return false;
  while (dirent* entry = ::readdir(dir)) {
    const std::string entry_name = entry->d_name;
    if (entry_name.empty() || entry_name[0] == '.') continue;   // hidden
    if (!match_pattern(state->pattern, entry_name)) continue;
    if (!is_regular(join(state->directory, entry_name))) continue;
    if (name != nullptr) *name = entry_name;
    return true;
  }
  find_close(state);
  return false;
}

}  // namespace

bool find_first(const std::string& pattern, FindState* state, std::string* name) {
  if (state == nullptr) return false;
  find_close(state);
  std::string host = host_path(pattern);
  std::string directory;
  std::string names = host;
  const size_t slash = host.find_last_of('/');
  if (slash != std::string::npos) {
    directory = slash == 0 ? "/" : host.substr(0, slash);
    names = host.substr(slash + 1);
  } else if (has_drive(pattern)) {
    names = pattern.substr(2);   // "A:JOB?.IN": the current directory of that drive
  }
  if (!directory.empty()) {
    const std::string found = find_existing(directory);
    if (found.empty()) return false;
    directory = found;
  }
  state->directory = directory;
  state->pattern.clear();
  for (char c : names) state->pattern += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  state->dir = ::opendir(directory.empty() ? "." : directory.c_str());
  return next_match(state, name);
}

bool find_next(FindState* state, std::string* name) {
  if (state == nullptr) return false;
  return next_match(state, name);
}

void find_close(FindState* state) {
  if (state != nullptr && state->dir != nullptr) {
    ::closedir(static_cast<DIR*>(state->dir));
    state->dir = nullptr;
  }
}

}  // namespace platform
