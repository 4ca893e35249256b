// Screen files (".scr": 2000 bytes, 25 rows of 80 code page 437 characters,
// no header, no colours; bytes after 2000 ignored) and menu files (".mnu":
// records of a fixed width per file, no separators).
#pragma once
#include <cstdint>

constexpr uint32_t kScreenFileSize = 2000;
// Record widths of the menu files.
constexpr int16_t kKeyHelpWidth = 76;     // "wylkey"
constexpr int16_t kHelp2Width = 70;       // "wylhlp2"
constexpr int16_t kHelp1Width = 25;       // "wylhlp1"
constexpr int16_t kBatchHelpWidth = 64;   // "batch"
constexpr int16_t kStateListWidth = 24;   // "geocode.stn"

// Loads "\wayline\<name><extension>" and draws it over the whole screen in fg on bg.
void show_screen_file(int16_t fg, int16_t bg, const char* name, const char* extension);
