// Shared pieces of the fuzz targets: a private copy of this build's
// installed tree, damage applied to one of its files, and runs of the
// routing program in-process over the test doubles (a fatal error or a key
// script that ran dry ends a run, never the fuzzer).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fuzz {

// Copies the installed tree once into a temporary drive root (WAYLINE_DRIVE
// then names it) and makes a fresh working directory the current one.
void prepare_tree();
// "<root>/wayline/", the program directory of the copy.
const std::string& tree_dir();
// The bytes of an installed file as shipped.
const std::string& original(const std::string& name);

// Damage to one installed file, decoded from a fuzz input:
//   byte 0     which file of the list (modulo its size)
//   byte 1     how: 0 overwrite at the offset, 1 cut at the offset,
//              2 append, 3 replace the whole file by the payload,
//              4 fill from the offset with 0xFF words
//   bytes 2-5  offset, little-endian (modulo the file's length + 1)
//   the rest   payload
// The damaged file is written into the copy; restore() puts it back.
struct Damage {
  std::string name;
  std::string bytes;
};
Damage decode_damage(const std::vector<std::string>& names, const uint8_t* data, size_t size);
void write_installed(const std::string& name, const std::string& bytes);
void restore(const std::string& name);

// Runs work, catching the end of the program under the test doubles.
// Returns the exit status, or -1 when work returned.
int until_exit(const std::function<void()>& work);

// The start of the program up to its mode: the program directory is the
// copy's, then the configuration and the place files. May end the program.
void start_up(bool batch_job);
// The place of a typed text, through the program's lookup (in batch mode
// no pick list opens).
uint16_t lookup(const char* text);

// The interactive program from the configuration file on: configuration,
// place files, interactive mode, end. Keys are the scripted keyboard; Esc
// keys, F2 and "y" follow them.
void run_interactive_program(const std::string& keys);
// The command-line batch job "wayline <route letter> <job name>" in the
// working directory.
void run_batch_program(const std::string& route_letter, const std::string& job_name);

// Frees whatever a run left loaded or open, so that the next run starts as
// a fresh program and memory does not pile up over the runs.
void unload_program();

// Writes a file into the working directory.
void write_work_file(const std::string& name, const std::string& bytes);

}  // namespace fuzz
