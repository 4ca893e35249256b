// Job file formats: the column format, input records, parsing of stops and
// the output lines of the .OUT, .MIL, .STA and .TOT files.
#pragma once
#include <cstdint>
#include <string>

constexpr int kMaxRecordText = 254;
constexpr int kMaxBatchStops = 64;

struct ColumnFormat {
  int16_t origin_start;   // 0-based in memory
  int16_t origin_length;
  int16_t dest_start;     // 0-based in memory
  int16_t dest_length;
};

enum class FormatResult { none, proper, improper };

struct BatchTotals {
  int32_t miles[98];
};
extern BatchTotals batch_totals;
