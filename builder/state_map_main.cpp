// wlmap: builds the web page's state map from the us-atlas topology.
//   wlmap <states-10m.json> <out file>
// The map is written under a temporary name beside the out file and renamed
// when complete, so a failed run leaves the previous map or none.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "builder/state_map.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: wlmap <states-10m.json> <out file>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "wlmap: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string topology((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  std::string map;
  std::string error;
  if (!build_state_map(topology, &map, &error)) {
    std::fprintf(stderr, "wlmap: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const std::string out = argv[2];
  const std::string part = out + ".part";
  {
    std::ofstream file(part, std::ios::binary | std::ios::trunc);
    file << map;
    file.close();
    if (!file) {
      std::remove(part.c_str());
      std::fprintf(stderr, "wlmap: cannot write %s\n", part.c_str());
      return 1;
    }
  }
  if (std::rename(part.c_str(), out.c_str()) != 0) {
    std::remove(part.c_str());
    std::fprintf(stderr, "wlmap: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("wlmap: %s (%zu bytes)\n", out.c_str(), map.size());
  return 0;
}
