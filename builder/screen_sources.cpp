#include "builder/screen_sources.h"

#include "platform/cp437.h"
#include "screen/screen_file.h"

namespace {

// Decodes one UTF-8 character at text[*at]; -1 when malformed.
long next_code_point(const std::string& text, size_t* at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char first = byte(*at);
  int extra;
  long value;
  if (first < 0x80) {
    ++*at;
    return first;
  } else if ((first & 0xE0) == 0xC0) {
    extra = 1;
    value = first & 0x1F;
  } else if ((first & 0xF0) == 0xE0) {
    extra = 2;
    value = first & 0x0F;
  } else if ((first & 0xF8) == 0xF0) {
    extra = 3;
    value = first & 0x07;
  } else {
    return -1;
  }
  if (*at + static_cast<size_t>(extra) >= text.size()) return -1;
  for (int k = 1; k <= extra; ++k) {
    unsigned char c = byte(*at + k);
    if ((c & 0xC0) != 0x80) return -1;
    value = value << 6 | (c & 0x3F);
  }
  static const long kSmallest[4] = {0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return -1;
  }
  *at += static_cast<size_t>(extra) + 1;
  return value;
}

}  // namespace

bool screen_source_kind(const std::string& installed_name, ScreenSourceKind* kind) {
  struct Known {
    const char* name;
    ScreenSourceKind kind;
  };
  static const Known kKnown[] = {
      {"wyllogo1.scr", {80, 25, 25}}, {"wyllogo2.scr", {80, 25, 25}},
      {"wayline0.scr", {80, 25, 25}}, {"wayline1.scr", {80, 25, 25}},
      {"wayline2.scr", {80, 25, 25}}, {"wylkey.mnu", {kKeyHelpWidth, 20, 0}},
      {"wylhlp2.mnu", {kHelp2Width, 0, 0}}, {"wylhlp1.mnu", {kHelp1Width, 0, 0}},
      {"batch.mnu", {kBatchHelpWidth, 0, 0}},
  };
  for (const Known& k : kKnown) {
    if (installed_name == k.name) {
      *kind = k.kind;
      return true;
    }
  }
  // Every screen file is a whole 80 x 25 picture; a menu's width is the program's.
  if (installed_name.size() > 4 && installed_name.ends_with(".scr")) {
    *kind = ScreenSourceKind{80, 25, 25};
    return true;
  }
  return false;
}

BuildResult<std::vector<unsigned char>> convert_screen_source(const std::string& text,
                                                              const ScreenSourceKind& kind) {
  std::vector<unsigned char> bytes;
  int line_number = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++line_number;
    std::vector<unsigned char> record;
    size_t pos = 0;
    while (pos < line.size()) {
      long code = next_code_point(line, &pos);
      if (code < 0) {
        return build_failure("line " + std::to_string(line_number) + ": malformed UTF-8");
      }
      int cp = unicode_to_cp437(static_cast<char32_t>(code));
      if (cp < 0 || (code < 0x20 && code != 0) || code == 0x7F) {
        return build_failure("line " + std::to_string(line_number) + ": character U+" +
                             std::to_string(code) + " has no code page 437 cell");
      }
      record.push_back(static_cast<unsigned char>(cp));
    }
    if (static_cast<int>(record.size()) > kind.width) {
      return build_failure("line " + std::to_string(line_number) + ": " + std::to_string(record.size()) +
                           " characters, the record holds " + std::to_string(kind.width));
    }
    record.resize(static_cast<size_t>(kind.width), ' ');
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  if (line_number < kind.min_records || (kind.max_records > 0 && line_number > kind.max_records)) {
    return build_failure(std::to_string(line_number) + " lines, expected " +
                         (kind.min_records == kind.max_records
                              ? std::to_string(kind.min_records)
                              : "at least " + std::to_string(kind.min_records)));
  }
  return bytes;
}
