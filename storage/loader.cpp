// Whole-file loading, record reads and large memory blocks.
#include "storage/loader.h"

#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "platform/dos_files.h"

namespace {

constexpr uint32_t kPiece = 4096;      // no single read crosses a 64 KiB transfer
constexpr uint32_t kMaxRead = 32767;   // one read returns a signed 16-bit count

std::string base_name(const std::string& path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Steps shared by load_file and reload_file: find the file under its path or
// along PATH (fatal 2), then open the composed path (fatal 3). A file found
// only along PATH therefore passes the search and fails to open.
int open_system_file(const std::string& path) {
  if (!platform::dos_exists(path) && platform::search_path_env(base_name(path)).empty())
    fatal_error(kFatalFileMissing);
  const int handle = platform::dos_open_read(path);
  if (handle < 0) fatal_error(kFatalFileNotOpened);
  return handle;
}

void read_pieces(int handle, uint8_t* block, uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    const uint32_t piece = length - done < kPiece ? length - done : kPiece;
    const int32_t got = platform::dos_read(handle, block + done, piece);
    if (got <= 0) break;   // a short file leaves the rest of the block as it was
    done += static_cast<uint32_t>(got);
  }
}

}  // namespace

uint8_t* far_alloc(uint32_t size) {
  if (size == 0) fatal_error(kFatalNoMemory);
  // Zeroed, so that the unread tail of a short file holds no stale bytes.
  void* block = std::calloc(size, 1);
  if (block == nullptr) fatal_error(kFatalNoMemory);
  return static_cast<uint8_t*>(block);
}

void far_free(void* block) { std::free(block); }

std::string compose_path(const char* drive, const char* directory, const char* name,
                         const char* extension) {
  std::string path;
  if (drive != nullptr && drive[0] != '\0') {
    path += drive[0];
    path += ':';
  }
  if (directory != nullptr && directory[0] != '\0') {
    path += directory;
    const char last = path.back();
    if (last != '\\' && last != '/') path += '\\';
  }
  if (name != nullptr) path += name;
  if (extension != nullptr) path += extension;
  return path;
}

uint8_t* load_file(const char* drive, const char* directory, const char* name,
                   const char* extension, uint32_t* size) {
  uint32_t unused = 0;
  if (size == nullptr) size = &unused;
  *size = 0;
  const std::string path = compose_path(drive, directory, name, extension);
  const int handle = open_system_file(path);
  const int32_t length = platform::dos_file_length(handle);
  *size = length > 0 ? static_cast<uint32_t>(length) : 0;
  uint8_t* block = far_alloc(*size);
  read_pieces(handle, block, *size);
  platform::dos_close(handle);
  return block;
}

void reload_file(const char* drive, const char* directory, const char* name,
                 const char* extension, uint32_t expected_size, uint8_t* block) {
  const std::string path = compose_path(drive, directory, name, extension);
  const int handle = open_system_file(path);
  const int32_t length = platform::dos_file_length(handle);
  if (length < 0 || static_cast<uint32_t>(length) != expected_size || block == nullptr) {
    platform::dos_close(handle);
    refuse_installation();
  }
  read_pieces(handle, block, expected_size);
  platform::dos_close(handle);
}

uint8_t* read_block(int handle, uint32_t offset, uint32_t size) {
  if (size == 0) return nullptr;
  // One read moves at most 32767 bytes, so a larger record never arrives whole.
  if (size > kMaxRead || offset > INT32_MAX) return nullptr;
  if (platform::dos_seek(handle, static_cast<int32_t>(offset)) < 0) return nullptr;
  uint8_t* block = far_alloc(size);
  if (platform::dos_read(handle, block, size) != static_cast<int32_t>(size)) {
    far_free(block);
    return nullptr;
  }
  return block;
}

int32_t read_at(int handle, uint32_t offset, void* buffer, uint32_t size) {
  if (size == 0) return 0;
  if (offset > INT32_MAX || platform::dos_seek(handle, static_cast<int32_t>(offset)) < 0)
    return -1;
  return platform::dos_read(handle, buffer, size);
}
