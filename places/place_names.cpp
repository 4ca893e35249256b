#include "places/place_names.h"

#include <algorithm>
#include <cstddef>

#include "platform/cp437.h"

namespace {

constexpr size_t kLabelName = 13;

// Base letters of U+00C0..U+00FF; '.' stands for a character that is no letter.
constexpr char kLatin1Letters[65] =
    "AAAAAAACEEEEIIIIDNOOOOO.OUUUUYTSAAAAAAACEEEEIIIIDNOOOOO.OUUUUYTY";

struct WordRule {
  const char* from;  // one or more words, single blanks
  const char* to;
};

// In the order they are tried: the abbreviations users know best first, so
// a name that fits after them keeps its other words whole; the compass
// words and PORT only when nothing else is left.
constexpr WordRule kAbbreviations[] = {
    {"SAINT", "ST"},          {"SAINTE", "STE"},       {"FORT", "FT"},
    {"MOUNT", "MT"},          {"AIR FORCE BASE", "AFB"}, {"AIR FORCE STATION", "AFS"},
    {"NAVAL AIR STATION", "NAS"}, {"SPRINGS", "SPGS"},  {"HEIGHTS", "HTS"},
    {"JUNCTION", "JCT"},      {"BEACH", "BCH"},        {"CENTER", "CTR"},
    {"FALLS", "FLS"},         {"MOUNTAIN", "MTN"},     {"VALLEY", "VLY"},
    {"ISLAND", "IS"},         {"STATION", "STA"},      {"VILLAGE", "VLG"},
    {"MILLS", "MLS"},         {"HARBOR", "HBR"},       {"HILLS", "HLS"},
    {"LAKE", "LK"},           {"LAKES", "LKS"},        {"POINT", "PT"},
    {"GROVE", "GRV"},         {"SPRING", "SPG"},       {"CREEK", "CRK"},
    {"CROSSING", "XING"},     {"CANYON", "CYN"},       {"LANDING", "LNDG"},
    {"BRIDGE", "BRG"},        {"CORNERS", "CORS"},     {"CORNER", "COR"},
    {"PRAIRIE", "PR"},        {"TOWNSHIP", "TWP"},     {"RIVER", "RIV"},
    {"NATIONAL", "NATL"},     {"PARK", "PK"},          {"UNIVERSITY", "UNIV"},
    {"PLAINS", "PLNS"},       {"ESTATES", "ESTS"},     {"SQUARE", "SQ"},
    {"RIDGE", "RDG"},         {"FORKS", "FRKS"},       {"FORK", "FRK"},
    {"MEADOWS", "MDWS"},      {"MANOR", "MNR"},        {"FOREST", "FRST"},
    {"GARDENS", "GDNS"},      {"GARDEN", "GDN"},       {"BRANCH", "BR"},
    {"HILL", "HL"},           {"MILL", "ML"},          {"PORT", "PRT"},
    {"NORTH", "N"},           {"SOUTH", "S"},          {"EAST", "E"},
    {"WEST", "W"},
};

// Word endings for the harder shortening.
constexpr WordRule kEndings[] = {
    {"VILLE", "VL"}, {"BURG", "BG"}, {"BOROUGH", "BORO"}, {"FIELD", "FLD"},
    {"TOWN", "TN"},  {"WOOD", "WD"},  {"LAND", "LD"},
};

// The spellings users swap.
constexpr WordRule kSwaps[] = {
    {"SAINT", "ST"}, {"SAINTE", "STE"}, {"FORT", "FT"}, {"MOUNT", "MT"},
};

std::vector<std::string> split_words(const std::string& name) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < name.size()) {
    while (i < name.size() && name[i] == ' ') ++i;
    size_t j = i;
    while (j < name.size() && name[j] != ' ') ++j;
    if (j > i) words.push_back(name.substr(i, j - i));
    i = j;
  }
  return words;
}

std::string join_words(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

size_t joined_length(const std::vector<std::string>& words) {
  size_t n = words.empty() ? 0 : words.size() - 1;
  for (const std::string& w : words) n += w.size();
  return n;
}

// Replaces every occurrence of the rule's word sequence.
void apply_rule(std::vector<std::string>* words, const WordRule& rule) {
  const std::vector<std::string> from = split_words(rule.from);
  if (from.empty() || words->size() < from.size()) return;
  std::vector<std::string> out;
  size_t i = 0;
  while (i < words->size()) {
    bool match = i + from.size() <= words->size() &&
                 std::equal(from.begin(), from.end(), words->begin() + static_cast<std::ptrdiff_t>(i));
    if (match) {
      out.emplace_back(rule.to);
      i += from.size();
    } else {
      out.push_back((*words)[i]);
      ++i;
    }
  }
  *words = std::move(out);
}

// The length of the UTF-8 character at text (its bytes all there), or 0.
size_t utf8_length(const unsigned char* text) {
  const unsigned char c = text[0];
  const size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
  for (size_t i = 1; i < length; ++i)
    if ((text[i] & 0xC0) != 0x80) return 0;
  return length;
}

char latin1_base(unsigned char low_six_bits) {
  const char base = kLatin1Letters[low_six_bits & 0x3F];
  return base == '.' ? ' ' : base;
}

}  // namespace

size_t fold_accented_letters(char* text) {
  auto* bytes = reinterpret_cast<unsigned char*>(text);
  size_t out = 0;
  size_t i = 0;
  for (; bytes[i] != 0 && bytes[i] < 0x80; ++i) {
  }
  if (bytes[i] == 0) return i;   // nothing to fold: the common case
  out = i;
  while (bytes[i] != 0) {
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      bytes[out++] = c;
      ++i;
      continue;
    }
    const size_t length = utf8_length(bytes + i);
    if (length > 0) {
      bytes[out++] = static_cast<unsigned char>(c == 0xC3 ? latin1_base(bytes[i + 1]) : ' ');
      i += length;
      continue;
    }
    const char dos = cp437_base_letter(c);
    bytes[out++] = static_cast<unsigned char>(c >= 0xC0 ? latin1_base(c) : dos != 0 ? dos : c);
    ++i;
  }
  bytes[out] = 0;
  return out;
}

std::string clean_place_name(const std::string& raw) {
  std::string out;
  out.reserve(raw.size());
  bool blank = false;
  auto put = [&](char c) {
    if (c == ' ') {
      blank = !out.empty();
      return;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  };
  for (size_t i = 0; i < raw.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c >= 'a' && c <= 'z') {
      put(static_cast<char>(c - 'a' + 'A'));
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      put(static_cast<char>(c));
    } else if (c == 0xC3 && i + 1 < raw.size() &&
               (static_cast<unsigned char>(raw[i + 1]) & 0xC0) == 0x80) {
      // U+00C0..U+00FF in UTF-8: fold to the base letter.
      const char base = kLatin1Letters[(static_cast<unsigned char>(raw[i + 1]) & 0x3F)];
      put(base == '.' ? ' ' : base);
      ++i;
    } else if (c >= 0xC0) {
      // Any other multi-byte character is one blank.
      while (i + 1 < raw.size() && (static_cast<unsigned char>(raw[i + 1]) & 0xC0) == 0x80) ++i;
      put(' ');
    } else {
      put(' ');
    }
  }
  return out;
}

std::string cut_place_name(const std::string& name) {
  std::string out = name.substr(0, std::min(name.size(), kLabelName));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string abbreviate_place_name(const std::string& name) {
  if (name.size() <= kLabelName) return name;
  std::vector<std::string> words = split_words(name);
  for (const WordRule& rule : kAbbreviations) {
    apply_rule(&words, rule);
    if (joined_length(words) <= kLabelName) break;
  }
  return join_words(words);
}

std::string shorten_place_name(const std::string& name) {
  return cut_place_name(abbreviate_place_name(name));
}

std::string squeeze_place_name(const std::string& name) {
  std::vector<std::string> words = split_words(name);
  for (const WordRule& rule : kAbbreviations) apply_rule(&words, rule);
  if (joined_length(words) <= kLabelName) return join_words(words);
  for (const WordRule& ending : kEndings) {
    const std::string from = ending.from;
    for (std::string& w : words) {
      if (w.size() > from.size() + 1 && w.compare(w.size() - from.size(), from.size(), from) == 0) {
        w = w.substr(0, w.size() - from.size()) + ending.to;
        if (joined_length(words) <= kLabelName) return join_words(words);
      }
    }
  }
  // Then the longest word loses its last letter, down to three: word
  // beginnings stay, so a prefix search still finds the town.
  while (joined_length(words) > kLabelName) {
    size_t longest = 0;
    for (size_t i = 1; i < words.size(); ++i) {
      if (words[i].size() > words[longest].size()) longest = i;
    }
    if (words[longest].size() <= 3) return "";
    words[longest].pop_back();
  }
  return join_words(words);
}

std::vector<std::string> place_name_spellings(const std::string& name) {
  const std::vector<std::string> words = split_words(name);
  // Positions of swappable words and their other spelling.
  std::vector<size_t> at;
  std::vector<std::string> other;
  for (size_t i = 0; i < words.size() && at.size() < 4; ++i) {
    for (const WordRule& s : kSwaps) {
      if (words[i] == s.from) {
        at.push_back(i);
        other.emplace_back(s.to);
        break;
      }
      if (words[i] == s.to) {
        at.push_back(i);
        other.emplace_back(s.from);
        break;
      }
    }
  }
  std::vector<std::string> out;
  const unsigned combos = 1u << at.size();
  for (unsigned m = 0; m < combos; ++m) {
    std::vector<std::string> w = words;
    for (size_t k = 0; k < at.size(); ++k) {
      if (m & (1u << k)) w[at[k]] = other[k];
    }
    const std::string s = join_words(w);
    out.push_back(shorten_place_name(s));
    out.push_back(cut_place_name(s));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  out.erase(std::remove(out.begin(), out.end(), std::string()), out.end());
  return out;
}

std::string place_name_match_key(const std::string& name) {
  std::vector<std::string> words = split_words(name);
  for (const WordRule& swap : kSwaps) apply_rule(&words, swap);
  std::string key;
  for (const std::string& w : words) key += w;
  return key;
}

int place_name_bucket(const std::string& name) {
  if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') return name[0] - 'A';
  return 26;
}
