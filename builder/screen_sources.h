// Screen and menu files from their readable UTF-8 sources in data/screens/:
// "<name>.<ext>.txt" becomes "<name>.<ext>", one source line per record,
// padded with blanks to the record width and converted to code page 437.
#pragma once
#include <string>
#include <vector>

#include "builder/build_result.h"

struct ScreenSourceKind {
  int width;         // record width
  int min_records;   // at least this many lines
  int max_records;   // at most this many (0 = any)
};

// The width and line count an installed file name calls for; false for a
// name the program does not know.
bool screen_source_kind(const std::string& installed_name, ScreenSourceKind* kind);

// Converts one source. Fails, naming the line, on malformed UTF-8, a
// character without a code page 437 equivalent, an over-long line or a
// wrong number of lines.
BuildResult<std::vector<unsigned char>> convert_screen_source(const std::string& text,
                                                              const ScreenSourceKind& kind);
