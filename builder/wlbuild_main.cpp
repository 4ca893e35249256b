// wlbuild: builds the installed data set.
//   wlbuild [--towns <town table>] [--land <outline>] [--more <more highways dir>] <highways dir>
//           <state highways dir> <postal table> <data dir> <out dir> [<report file>]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builder/dataset_build.h"

int main(int argc, char** argv) {
  DatasetPaths paths;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const bool towns = std::strcmp(argv[i], "--towns") == 0,
               land = std::strcmp(argv[i], "--land") == 0;
    if ((towns || land) && i + 1 < argc) {
      (towns ? paths.town_table : paths.land_outline) = argv[++i];
    } else if (std::strcmp(argv[i], "--more") == 0 && i + 1 < argc) {
      paths.more_highways_dir = argv[++i];
    } else {
      words.emplace_back(argv[i]);
    }
  }
  if (words.size() < 5) {
    std::fprintf(
        stderr,
        "usage: wlbuild [--towns <town table>] [--land <outline>] [--more <more highways dir>] "
        "<highways dir> <state highways dir> "
        "<postal table> <data dir> <out dir> [<report>]\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  paths.highways_dir = words[0];
  paths.state_highways_dir = words[1];
  paths.postal_table = words[2];
  paths.data_dir = words[3];
  paths.out_dir = words[4];
  std::vector<std::string> report;
  BuildStatus built = build_dataset(paths, &report);
  const bool ok = built.ok();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::string text;
  for (const std::string& line : report) text += line + "\n";
  if (!ok) text += "wlbuild: " + built.error() + "\n";
  std::fputs(text.c_str(), stdout);
  std::printf("wlbuild: %s in %.1f seconds\n", ok ? "done" : "FAILED", seconds);
  if (words.size() > 5) {
    if (std::FILE* file = std::fopen(words[5].c_str(), "w")) {
      std::fputs(text.c_str(), file);
      std::fclose(file);
    }
  }
  if (!ok) std::fprintf(stderr, "wlbuild: %s\n", built.error().c_str());
  return ok ? 0 : 1;
}
