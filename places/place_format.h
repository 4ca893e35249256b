// Layout of the place files, shared by the lookup and the data set builder.
//
// "geocode.sta"  49 entries of 3 bytes: state abbreviation and a blank, in
//                alphabetical order of the abbreviations (index 0 = "AL ").
// "geocode.rtn"  6-byte route names, name n (1-based) at 6 (n - 1).
// "geocode.cpt"  unsigned 16-bit record numbers: entry 27 s + j is the first
//                place record of state s whose name begins with letter j
//                (0 = A .. 25 = Z, 26 = any other); the next entry ends the
//                bucket. 27 x 49 + 1 entries.
// "geocode.stn"  the state list shown by F3: 24-byte lines.
// "geocode.alp"  22-byte place labels "ZZZZZ NAME_________ ST", ordered by
//                state index, bucket, name; no bucket over 1489 records.
// "geocode.czn"  12-byte access records: three (node + 1, offset) pairs of
//                unsigned 16-bit words; offset in tenths of a mile.
// "geocode.zip"  100000 unsigned 16-bit entries: place number of zip z, or 0.
// "geocode.nid"  15-byte junction records per network node: 13-byte name
//                (blank first byte = unnamed) and the 2-byte state.
#pragma once
#include <cstdint>

constexpr int kBucketsPerState = 27;
constexpr int kMaxBucketRecords = 1489;   // 1489 x 22 bytes fit one 32767-byte read
constexpr int kPlaceNameSize = 13;
