// DOS text mode streams: a line feed written becomes carriage return + line
// feed; reading turns CR LF into LF (a lone LF is read as it is) and a Ctrl-Z
// byte ends the file.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dos_files.h"

namespace platform {

struct TextFile;   // opaque, buffered

TextFile* text_open_read(const std::string& path, PathKind kind = PathKind::dos);
// Reads bytes held in memory as a text file is read (the bytes must outlive
// the stream): a text that came some other way than from a file.
TextFile* text_open_bytes(std::string_view bytes);
// Create or truncate (LPT1 appends).
TextFile* text_create(const std::string& path, PathKind kind = PathKind::dos);
// An output put in place only when it is whole (dos_create_staged): it is
// written under a temporary name beside its own, and text_commit gives it
// its name; until then (and when the job is ended or fails) the file of that
// name stays as it was.
TextFile* text_create_staged(const std::string& path, PathKind kind = PathKind::dos);
// Writes out what is buffered; false when this or an earlier write failed.
bool text_flush(TextFile* file);
// Closes the file and puts it in place under its name (a file not created
// staged is only closed); false when a write, the flush or the renaming
// failed, and the temporary file is gone then.
bool text_commit(TextFile* file);
// Closes the file; a staged one's temporary file is deleted.
void text_discard(TextFile* file);
// fgets semantics: reads at most limit - 1 characters, stopping after a line
// feed; stores a terminating zero. Returns false at the end of the file when
// nothing was read. count, when given, gets the number of characters read.
bool text_read_line(TextFile* file, char* buffer, int limit, int* count = nullptr);
// When the next character is a line end, reads it and returns true; else
// leaves it to be read next. Tells a line of exactly limit - 1 characters
// from the first piece of a longer one.
bool text_take_line_end(TextFile* file);
void text_rewind(TextFile* file);
// Writes text, each line feed as CR LF, through the stream's buffer. False
// when this or an earlier write to the file failed (the failure stays).
bool text_write(TextFile* file, std::string_view text);
// Closes the file; false when a write, or the flush of the buffer, failed.
bool text_close(TextFile* file);

}  // namespace platform
