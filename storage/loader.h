// Whole-file loading, record reads and large memory blocks.
#pragma once
#include <cstdint>
#include <string>

// A new block of size bytes; fatal error 1 when it cannot be had (a request
// for 0 bytes included). Never returns without a block.
uint8_t* far_alloc(uint32_t size);
// Frees a block; null is ignored.
void far_free(void* block);

// drive (first character used, a colon added), directory (a separator added
// unless empty or already ending in one), name and extension run together.
std::string compose_path(const char* drive, const char* directory, const char* name,
                         const char* extension);

// Loads a whole file into a new block, in 4096-byte pieces. Fatal error 2
// when it is found neither under its path nor along PATH, 3 when it cannot be
// opened, 1 when memory is short (a file of length 0 included).
uint8_t* load_file(const char* drive, const char* directory, const char* name,
                   const char* extension, uint32_t* size);
// Reads a file into an existing block whose size is expected; fatal error 9
// when the file's length differs.
void reload_file(const char* drive, const char* directory, const char* name,
                 const char* extension, uint32_t expected_size, uint8_t* block);
// size bytes from offset in a new block, or null (size 0, a short read, or a
// size above 32767).
uint8_t* read_block(int handle, uint32_t offset, uint32_t size);
// Reads size bytes at offset into buffer; the count read, -1 on an error.
int32_t read_at(int handle, uint32_t offset, void* buffer, uint32_t size);
