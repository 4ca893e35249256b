#include "platform/spill_file.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

struct SpillFile {
  std::FILE* file;
  uint64_t size;
};

SpillFile* spill_open() {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return nullptr;
  return new SpillFile{file, 0};
}

bool spill_append(SpillFile* file, const void* bytes, size_t size) {
  if (size == 0) return true;
  if (std::fwrite(bytes, 1, size, file->file) != size) return false;
  file->size += size;
  return true;
}

uint64_t spill_size(const SpillFile* file) { return file->size; }

bool spill_read(const SpillFile* file, uint64_t offset, void* buffer, size_t size) {
  // What is still in the stream's buffer is written first; the reads then
  // go to the file itself, at their own offsets, from any thread.
  if (std::fflush(file->file) != 0) return false;
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t got = ::pread(fileno(file->file), out, size, static_cast<off_t>(offset));
    if (got <= 0) return false;
    out += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<size_t>(got);
  }
  return true;
}

void spill_close(SpillFile* file) {
  if (file == nullptr) return;
  std::fclose(file->file);
  delete file;
}

}   // namespace platform
