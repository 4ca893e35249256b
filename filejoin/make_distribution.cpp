// make_distribution TREE DIST [DISKETTE_BYTES]
//
// Lays the installed tree TREE (the programs beside their data) out as the
// diskettes of a distribution in DIST, splitting the large data files into
// the 90000-byte parts that filejoin rebuilds. See distribution.h.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "filejoin/distribution.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: make_distribution TREE DIST [DISKETTE_BYTES]\n");
    return 2;
  }
  uint32_t diskette_bytes = kDisketteBytes;
  if (argc == 4) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(argv[3], &end, 10);
    if (*end != '\0' || value < 90000 || value > 100000000) {
      std::fprintf(stderr, "make_distribution: diskette size must be 90000-100000000 bytes\n");
      return 2;
    }
    diskette_bytes = static_cast<uint32_t>(value);
  }
  DistPlan plan;
  std::string error;
  if (plan_distribution(argv[1], diskette_bytes, &plan, &error) != 0 ||
      write_distribution(plan, argv[2], &error) != 0) {
    std::fprintf(stderr, "make_distribution: %s\n", error.c_str());
    return 1;
  }
  std::printf("%d diskettes, %zu files split into parts\n", plan.diskettes, plan.splits.size());
  return 0;
}
