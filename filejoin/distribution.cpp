#include "filejoin/distribution.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "filejoin/filejoin.h"
#include "platform/checksum.h"

namespace fs = std::filesystem;

namespace {

constexpr char kManifest[] = "MANIFEST";

bool read_whole(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string diskette_dir(const std::string& dist_dir, int diskette) {
  char name[16];
  std::snprintf(name, sizeof name, "disk%02d", diskette);
  return dist_dir + "/" + name;
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string split_part_base(const std::string& file_name) {
  const size_t dot = file_name.find('.');
  const std::string stem = file_name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : file_name.substr(dot + 1);
  return stem.substr(0, 5) + extension.substr(0, 3);
}

int plan_distribution(const std::string& tree, uint32_t diskette_bytes, DistPlan* plan,
                      std::string* error) {
  *plan = DistPlan{};
  std::error_code failure;
  if (!fs::is_directory(tree, failure)) {
    *error = "not a directory: " + tree;
    return 1;
  }
  struct Entry {
    std::string name;
    uint64_t size;
    bool program;
  };
  std::vector<Entry> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(tree, failure)) {
    if (!entry.is_regular_file(failure)) continue;
    const fs::perms mode = entry.status(failure).permissions();
    entries.push_back({entry.path().filename().string(), entry.file_size(failure),
                       (mode & fs::perms::owner_exec) != fs::perms::none});
  }
  if (failure) {
    *error = "cannot list " + tree + ": " + failure.message();
    return 1;
  }
  if (entries.empty()) {
    *error = "nothing to distribute in " + tree;
    return 1;
  }
  // Programs first (the first diskette), then the data files, each by name.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.program != b.program ? a.program : a.name < b.name;
  });

  std::set<std::string> names;   // every name on the diskettes, folded (DOS names)
  for (const Entry& entry : entries) names.insert(lower(entry.name));

  int diskette = 1;
  uint64_t used = 0;
  auto place = [&](const Entry& entry, const std::string& name, uint32_t offset, uint32_t size) {
    if (used > 0 && used + size > diskette_bytes && !entry.program) {
      ++diskette;
      used = 0;
    }
    used += size;
    plan->pieces.push_back({tree + "/" + entry.name, name, offset, size, diskette});
  };

  for (const Entry& entry : entries) {
    if (entry.program || entry.size <= static_cast<uint64_t>(kPartBytes)) {
      if (entry.size > UINT32_MAX) {
        *error = entry.name + " is too large";
        return 1;
      }
      place(entry, entry.name, 0, static_cast<uint32_t>(entry.size));
      continue;
    }
    // Full parts, then a shorter last one (empty for an exact multiple).
    const uint64_t parts = entry.size / kPartBytes + 1;
    if (parts > static_cast<uint64_t>(kMaxParts)) {
      *error = entry.name + " needs more than 99 parts";
      return 1;
    }
    const std::string base = split_part_base(entry.name);
    std::string bytes;
    if (!read_whole(tree + "/" + entry.name, &bytes) || bytes.size() != entry.size) {
      *error = "cannot read " + entry.name;
      return 1;
    }
    for (int k = 1; k <= static_cast<int>(parts); ++k) {
      const std::string name = part_name(base, k);
      if (!names.insert(lower(name)).second) {
        *error = "part " + name + " of " + entry.name + " clashes with another file";
        return 1;
      }
      const uint64_t offset = static_cast<uint64_t>(k - 1) * kPartBytes;
      const uint64_t size = std::min<uint64_t>(kPartBytes, entry.size - offset);
      place(entry, name, static_cast<uint32_t>(offset), static_cast<uint32_t>(size));
    }
    plan->splits.push_back(
        {entry.name, base, static_cast<int>(parts), static_cast<uint32_t>(entry.size),
         platform::posix_cksum(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())});
  }
  plan->diskettes = diskette;
  return 0;
}

int write_distribution(const DistPlan& plan, const std::string& dist_dir, std::string* error) {
  std::error_code failure;
  // Only a directory that is new, empty or an earlier distribution is reused.
  if (fs::exists(dist_dir, failure)) {
    if (!fs::is_directory(dist_dir, failure) ||
        (!fs::is_empty(dist_dir, failure) && !fs::exists(dist_dir + "/" + kManifest, failure))) {
      *error = dist_dir + " exists and is not a distribution";
      return 1;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(dist_dir, failure)) {
      const std::string name = entry.path().filename().string();
      if (name == kManifest || name.rfind("disk", 0) == 0) fs::remove_all(entry.path(), failure);
    }
  }
  fs::create_directories(dist_dir, failure);
  for (int d = 1; d <= plan.diskettes; ++d) fs::create_directories(diskette_dir(dist_dir, d), failure);
  if (failure) {
    *error = "cannot make " + dist_dir + ": " + failure.message();
    return 1;
  }

  std::string source_name;
  std::string source_bytes;
  for (const DistPiece& piece : plan.pieces) {
    if (piece.source != source_name) {
      source_name = piece.source;
      if (!read_whole(source_name, &source_bytes)) {
        *error = "cannot read " + source_name;
        return 1;
      }
    }
    if (static_cast<uint64_t>(piece.offset) + piece.size > source_bytes.size()) {
      *error = source_name + " changed while the distribution was made";
      return 1;
    }
    const std::string target = diskette_dir(dist_dir, piece.diskette) + "/" + piece.name;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(source_bytes.data() + piece.offset, piece.size);
    out.close();
    if (!out) {
      *error = "cannot write " + target;
      return 1;
    }
    fs::permissions(target, fs::status(source_name, failure).permissions(), failure);
  }

  std::ofstream manifest(dist_dir + "/" + kManifest, std::ios::trunc);
  manifest << "diskettes " << plan.diskettes << "\n";
  for (const DistSplit& split : plan.splits) {
    manifest << "join " << split.file << " " << split.part_base << " " << split.parts << " "
             << split.size << " " << split.cksum << "\n";
  }
  manifest.close();
  if (!manifest) {
    *error = "cannot write the manifest";
    return 1;
  }
  return 0;
}
