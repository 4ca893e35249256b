// The place files of the installed tree, from the places and the network's
// nodes: a record for every place under its label and for each of its other
// spellings (geocode.alp), their access to the network (geocode.czn), the
// bucket index (geocode.cpt), the zip index (geocode.zip) and the two state
// files (geocode.sta, geocode.stn). Layout in places/place_format.h.
//
// Two stages: place_access finds each place's access nodes; the encoder
// turns records into the files' bytes. The test fixture's trees use the
// same encoder with records of their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/build_result.h"
#include "builder/land_outline.h"
#include "builder/places_build.h"

// Entries of the zip index: one per five-digit code.
constexpr int kZipIndexEntries = 100000;

// Three (node + 1, offset in tenths) pairs; node 0 = no node.
struct PlaceAccessPairs {
  uint16_t node[3];
  uint16_t offset[3];
};

// One record of the place file and its access record.
struct PlaceRecord {
  int state;                    // state index
  std::string name;             // the name, blank-padded to 13 characters
  int label_zip;                // 0..99999
  PlaceAccessPairs access{};         // (node + 1, tenths) pairs; node 0 = no node
  bool other_spelling = false;  // false: the place's own label
  int place = 0;                // the place it names: orders the records of one name
};

// Sorts records into the order of the place file: state, the bucket of the
// name's initial, name, labels before other spellings, place.
void sort_place_records(std::vector<PlaceRecord>* records);

// The bytes of the six place files.
struct PlaceFileBytes {
  std::vector<unsigned char> sta, cpt, alp, czn, zip, stn;
  std::vector<unsigned> bucket_first;   // the bucket index as numbers (27 per state + 1)
};

// Encodes records (sorted, at most 65535) and the zip index (kZipIndexEntries
// record numbers, 1-based, 0 for none). Fails on a record without a state
// and on a bucket over kMaxBucketRecords.
BuildResult<PlaceFileBytes> encode_place_files(const std::vector<PlaceRecord>& records,
                                               const std::vector<uint16_t>& zip_index);

// Writes geocode.sta, .cpt, .alp, .czn, .zip and .stn into dir.
BuildStatus write_place_file_bytes(const std::string& dir, const PlaceFileBytes& files);

// The access of every place: up to three of the nearest nodes, by straight
// line stretched to local roads, of the group of nodes joined on the network
// that serves most of the place's codes. A place no road of the network
// reaches (land) gets no node: the lookup refuses it. farthest_place lies
// farthest from its nearest node.
struct PlaceAccessChoice {
  std::vector<PlaceAccessPairs> access;   // by place
  std::vector<size_t> unreached;          // places no road reaches, ascending
  size_t farthest_place = 0;
  double farthest_miles = -1;
};
BuildResult<PlaceAccessChoice> place_access(const PlaceBuild& places,
                                            const std::vector<NodePoint>& nodes,
                                            const RoadLand* land = nullptr);

// The places' records in file order, with their access, and the zip index
// of the codes. nodes are the nodes of the final network; every place that
// a road reaches (land; null: every place) gets at least one of them. log
// gets the counts, the places no road reaches and the farthest place.
BuildResult<PlaceFileBytes> encode_places(const PlaceBuild& places,
                                          const std::vector<NodePoint>& nodes, BuildLog* log,
                                          const RoadLand* land = nullptr);

// encode_places, written into out_dir; the bytes written.
BuildResult<PlaceFileBytes> write_place_files(const PlaceBuild& places,
                                              const std::vector<NodePoint>& nodes,
                                              const std::string& out_dir, BuildLog* log,
                                              const RoadLand* land = nullptr);
