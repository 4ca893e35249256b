// Layout of the place files, shared by the lookup and the data set builder.
// All words are unsigned 16-bit little-endian.
//
// "geocode.sta"  49 entries of 3 bytes: state abbreviation and a blank, in
//                alphabetical order of the abbreviations (index 0 = "AL ").
// "geocode.rtn"  6-byte route names, name n (1-based) at 6 (n - 1).
// "geocode.cpt"  record numbers: entry 27 s + j is the first place record of
//                state s whose name begins with letter j (0 = A .. 25 = Z,
//                26 = any other); the next entry ends the bucket.
//                27 x 49 + 1 entries; the last one is the record count.
// "geocode.stn"  the state list shown by F3: 49 lines of 24 bytes, the
//                abbreviation, two blanks, the state's name, blanks up to
//                23 bytes and a line feed ("PA  Pennsylvania       \n").
// "geocode.alp"  22-byte place labels "ZZZZZ NAME_________ ST", ordered by
//                state index, bucket, name (blank-padded, byte order); no
//                bucket over 1489 records. A place spelt two ways (SAINT /
//                ST ...) has an extra record per other spelling with the
//                same zip and access; its own record comes first among
//                equal names. A zip code far from its town's point has a
//                record of its own under the town's name, with its own zip
//                and access, after the town's.
// "geocode.czn"  12-byte access records, one per place record: three
//                (node + 1, offset) pairs in that byte order, nearest node
//                first; node + 1 = 0 ends the list; offset in tenths of a
//                mile along local roads.
// "geocode.zip"  100000 entries: place number (record + 1) of zip z, or 0;
//                always the place's own record (or the far zip code's),
//                never another spelling.
// "geocode.nid"  15-byte junction records per network node: 13-byte name
//                (blank first byte = unnamed) and the 2-byte state.
#pragma once
#include <cstdint>

constexpr int kBucketsPerState = 27;
constexpr int kMaxBucketRecords = 1489;   // 1489 x 22 bytes fit one 32767-byte read
constexpr int kPlaceNameSize = 13;
constexpr int kStateListLineSize = 24;
