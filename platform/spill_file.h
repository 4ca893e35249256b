// A temporary file for what a batch run cannot keep in memory: it has no
// name, lives in the host's temporary directory and is gone when it is
// closed or the program ends. Bytes are appended by one thread at a time and
// read at any offset from any number of threads.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

struct SpillFile;   // opaque

// A new temporary file, or null when none can be made.
SpillFile* spill_open();
// Appends size bytes; false when they could not all be written.
bool spill_append(SpillFile* file, const void* bytes, size_t size);
// Bytes written so far.
uint64_t spill_size(const SpillFile* file);
// Reads size bytes at offset into buffer; false on a short read.
bool spill_read(const SpillFile* file, uint64_t offset, void* buffer, size_t size);
void spill_close(SpillFile* file);

}   // namespace platform
