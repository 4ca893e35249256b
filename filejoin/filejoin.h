// filejoin: rebuilds a data file shipped as numbered parts.
//
// The parts of one file share a base (the part-name argument up to its first
// full stop) and carry the extensions 01 ... 99. Every part but the last holds
// exactly kPartBytes; the last holds fewer (possibly none). The built file is
// the first kPartBytes of each full part followed by all of the last part,
// byte for byte.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t kPartBytes = 90000;
constexpr int32_t kChunkBytes = 30000;   // one read; a full part is three
constexpr int kMaxParts = 99;            // the names have two digits
constexpr int kOutputNameLimit = 29;     // characters of output-name used

// The part-name argument up to, not including, its first full stop.
std::string part_base(const std::string& part_arg);
// base + "." + k as "%2d" with every non-digit turned into "0".
std::string part_name(const std::string& base, int k);

// The whole program: argv[1] the file to build, argv[2] the part name.
// Paints its progress, one row per part (part 20 on, below the screen, reuse
// its last row), and returns the exit code: 0 when the file is joined, 1
// when it is not, 2 (kExitUsage) for a wrong number of arguments. An output
// that cannot be created ("File not found"), a part that cannot be opened
// ("Invalid file name": also the part after a full part 99), read ("Bad
// read": nothing of that read is written) or written ("No space") ends the
// join with an error line on the part's row, and, where standard output is
// not a terminal, the whole message and the name on standard error.
int filejoin_main(int argc, const char* const* argv);
