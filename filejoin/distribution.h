// The split distribution: the installed tree laid out on diskettes.
//
// Every regular file of the installed tree goes onto the diskettes
// disk01, disk02 ... of the distribution directory, filled in order, each up
// to a diskette's capacity. Programs (executable files) go whole onto the
// first diskette, which the installation procedure runs them from. A data
// file larger than kPartBytes is split into parts <part base>.01, .02 ...,
// every part but the last exactly kPartBytes and the last shorter (empty when
// the size is a multiple), which is what filejoin expects. The part base is
// the first five characters of the file's name and its extension, so that
// "service.lks" and "service.nds" do not share parts ("servilks",
// "servinds").
//
// The distribution directory also gets MANIFEST, a text file of lines
//   diskettes <count>
//   join <file name> <part base> <part count> <bytes> <cksum>
// (cksum: the POSIX cksum CRC of the whole file, platform/checksum.h), one join line per split
// file, for the installation procedure.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kDisketteBytes = 362496;   // a 360 KB diskette

// One piece of a diskette: bytes [offset, offset + size) of a file of the
// installed tree, stored under name.
struct DistPiece {
  std::string source;
  std::string name;
  uint32_t offset;
  uint32_t size;
  int diskette;   // from 1
};

struct DistSplit {
  std::string file;
  std::string part_base;
  int parts;
  uint32_t size;
  uint32_t cksum;
};

struct DistPlan {
  std::vector<DistPiece> pieces;
  std::vector<DistSplit> splits;
  int diskettes = 0;
};

std::string split_part_base(const std::string& file_name);

// Plans the distribution of the installed tree; 0, or 1 with a message.
int plan_distribution(const std::string& tree, uint32_t diskette_bytes, DistPlan* plan,
                      std::string* error);
// Writes the planned diskettes and the manifest into dist_dir, which is
// emptied first; 0, or 1 with a message.
int write_distribution(const DistPlan& plan, const std::string& dist_dir, std::string* error);
