// Accounting of a path: leg mileage, miles per state, leg records.
#pragma once
#include <cstdint>

#include "routing/network.h"

// Tenths of a mile driven per state: toll-free of state s at s, toll at 49 + s.
// Held in 32 bits: a trip of many stops drives far more than 6553.5 miles.
struct StateMileage {
  uint32_t miles[98];
};
extern StateMileage state_mileage;
void clear_state_mileage();

enum class PathVariant { leg, tree };

// One edge of a path in travel order and the node where it begins.
struct PathStep {
  uint16_t edge;
  uint16_t node;
};

// The arguments of one account_path call, as a path's receiver sees them.
struct AccountedPath {
  const PathStep* steps;
  int count;
  uint16_t last_node;
  uint16_t start_place;
  uint16_t start_access;
  uint16_t destination_place;
  uint16_t end_access;
  int32_t base;
  PathVariant variant;
};

// A leg record: one stretch of road of the route report, in its layout.
constexpr int kLegRecordSize = 64;

// The part of its path that one leg record's stretch covers: the steps
// first_step .. end_step - 1 and access tenths of the places' local access
// (the start place's in a leg's first stretch, the destination's in its
// last). A stretch's miles are its edges' lengths and its access.
struct StretchSpan {
  int first_step = 0;
  int end_step = 0;
  uint16_t access = 0;
};

// A receiver of what account_path does besides the miles. records (when
// set) gets each leg record (kLegRecordSize bytes) with its miles and the
// part of the path it covers: the route report's stretches of road,
// composed only for a sink that takes them. path (when set) gets each path
// before it is accounted (steps[i].node is where edge i begins, last_node
// where the path ends). Either may be null.
struct LegRecordSink {
  void (*records)(void* self, const char* record, uint16_t miles, const StretchSpan& span);
  void (*path)(void* self, const AccountedPath& path);
  void* self;
};
// The path's miles, in tenths; its miles per state are added to mileage,
// its leg records and the path itself go to sink. tables is the network the
// path runs on (its route numbers name the stretches).
int32_t account_path(const PathStep* steps, int count, uint16_t last_node, uint16_t start_place,
                     uint16_t start_access, uint16_t destination_place, uint16_t end_access,
                     int32_t base, PathVariant variant,
                     StateMileage& mileage = state_mileage,
                     const NetworkTables& tables = network,
                     LegRecordSink* sink = nullptr);
// Composes one leg record of a path on tables and hands it to sink's
// records with span, the part of the path it covers.
void write_leg_record(const LegRecordSink& sink, const NetworkTables& tables, uint16_t route,
                      int16_t state, uint16_t junction, uint16_t miles, int32_t leg_total,
                      int32_t trip_total, uint16_t place, uint16_t route2, uint16_t state_code2,
                      uint16_t toll_part, const StretchSpan& span = {});
// The route designation, at most 7 characters, into out (at least 9 bytes).
void route_text(uint16_t route, int16_t state, char* out);
// Tenths of a mile as the whole miles right-aligned in width places, a point
// and the tenth ("%8ld.%1ld" for width 8), with a terminating zero; returns
// the number of characters printed (cut to size - 1).
int format_tenths(char* out, int size, int width, int64_t tenths);
