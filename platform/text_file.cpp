// DOS text mode streams over host files.
#include "platform/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/dos_files.h"
#include "platform/layer.h"
#include "platform/printer.h"

namespace platform {

struct TextFile {
  FILE* stream = nullptr;
  bool ended = false;    // a Ctrl-Z byte was read: the file ends there
  bool failed = false;   // a write failed
  int pending = EOF;     // a character looked at and left to be read next
  bool printer = false;  // a print step: its end hands pages to the spooler
  StagedOutput staged;   // an output written under a temporary name
};

namespace {

constexpr int kCtrlZ = 0x1A;
constexpr size_t kWriteBufferSize = 64 * 1024;

TextFile* wrap(int handle, const char* mode) {
  if (handle < 0) return nullptr;
  FILE* stream = ::fdopen(handle, mode);
  if (stream == nullptr) {
    ::close(handle);
    return nullptr;
  }
  TextFile* file = new TextFile;
  file->stream = stream;
  return file;
}

// One character in text mode: CR LF reads as LF, Ctrl-Z ends the file.
int text_getc(TextFile* file) {
  if (file->pending != EOF) {
    const int c = file->pending;
    file->pending = EOF;
    return c;
  }
  if (file->ended) return EOF;
  // A stream is read by one thread only: its lock is not needed.
  const int c = getc_unlocked(file->stream);
  if (c == kCtrlZ) {
    file->ended = true;
    return EOF;
  }
  if (c == '\r') {
    const int next = getc_unlocked(file->stream);
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, file->stream);
  }
  return c;
}

}  // namespace

TextFile* text_open_read(const std::string& path, PathKind kind) {
  return wrap(dos_open_read(path, kind), "rb");
}

TextFile* text_open_bytes(std::string_view bytes) {
  // fmemopen reads every byte, zeros included, and takes an empty text
  // (given some address: a null one asks it for a buffer of its own).
  static char nothing = 0;
  char* data = bytes.empty() ? &nothing : const_cast<char*>(bytes.data());
  FILE* stream = ::fmemopen(data, bytes.size(), "rb");
  if (stream == nullptr) return nullptr;
  TextFile* file = new TextFile;
  file->stream = stream;
  return file;
}

TextFile* text_create(const std::string& path, PathKind kind) {
  TextFile* file = wrap(dos_create(path, kind), "wb");
  if (file == nullptr) return file;
  std::setvbuf(file->stream, nullptr, _IOFBF, kWriteBufferSize);
  file->printer = kind == PathKind::dos && is_printer(path);
  return file;
}

TextFile* text_create_staged(const std::string& path, PathKind kind) {
  StagedOutput staged = dos_create_staged(path, kind);
  TextFile* file = wrap(staged.handle, "wb");
  if (file == nullptr) {
    dos_discard_staged(staged);
    return file;
  }
  std::setvbuf(file->stream, nullptr, _IOFBF, kWriteBufferSize);
  file->printer = kind == PathKind::dos && is_printer(path);
  file->staged = std::move(staged);
  return file;
}

bool text_flush(TextFile* file) {
  if (file == nullptr) return false;
  if (std::fflush(file->stream) != 0) file->failed = true;
  return !file->failed;
}

bool text_commit(TextFile* file) {
  if (file == nullptr) return false;
  StagedOutput staged = std::move(file->staged);
  const bool whole = text_close(file);
  if (!whole) {
    dos_discard_staged(staged);
    return false;
  }
  return dos_commit_staged(staged);
}

void text_discard(TextFile* file) {
  if (file == nullptr) return;
  StagedOutput staged = std::move(file->staged);
  text_close(file);
  dos_discard_staged(staged);
}

bool text_read_line(TextFile* file, char* buffer, int limit, int* read) {
  if (read != nullptr) *read = 0;
  if (file == nullptr || buffer == nullptr || limit < 1) return false;
  layer::note_activity();
  int count = 0;
  bool any = false;
  while (count < limit - 1) {
    const int c = text_getc(file);
    if (c == EOF) break;
    any = true;
    buffer[count++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[count] = '\0';
  if (read != nullptr) *read = count;
  return any;
}

bool text_take_line_end(TextFile* file) {
  if (file == nullptr) return false;
  const int c = text_getc(file);
  if (c == '\n') return true;
  file->pending = c;
  return false;
}

void text_rewind(TextFile* file) {
  if (file == nullptr) return;
  std::rewind(file->stream);
  file->ended = false;
  file->pending = EOF;
}

bool text_write(TextFile* file, std::string_view text) {
  if (file == nullptr) return false;
  layer::note_activity();
  // A short text (a batch line) made into one piece, each line feed as CR
  // LF, and written at once.
  char piece[4096];
  if (text.size() <= sizeof piece / 2) {
    size_t length = 0;
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
      const char* feed = static_cast<const char*>(
          std::memchr(at, '\n', static_cast<size_t>(end - at)));
      const char* stop = feed == nullptr ? end : feed;
      std::memcpy(piece + length, at, static_cast<size_t>(stop - at));
      length += static_cast<size_t>(stop - at);
      if (feed == nullptr) break;
      piece[length++] = '\r';
      piece[length++] = '\n';
      at = feed + 1;
    }
    if (!file->failed && std::fwrite(piece, 1, length, file->stream) != length) file->failed = true;
    return !file->failed;
  }
  // A longer one: the text between line feeds in one piece.
  size_t at = 0;
  while (at < text.size() && !file->failed) {
    const size_t feed = text.find('\n', at);
    const size_t end = feed == std::string_view::npos ? text.size() : feed;
    if (end > at && std::fwrite(text.data() + at, 1, end - at, file->stream) != end - at)
      file->failed = true;
    if (feed == std::string_view::npos) break;
    if (std::fwrite("\r\n", 1, 2, file->stream) != 2) file->failed = true;
    at = feed + 1;
  }
  return !file->failed;
}

bool text_close(TextFile* file) {
  if (file == nullptr) return false;
  const bool closed = std::fclose(file->stream) == 0;
  const bool printed =
      !file->printer || printer_route() != PrinterRoute::spooler || printer_step_done();
  const bool whole = closed && !file->failed && printed;
  delete file;
  return whole;
}

}  // namespace platform
