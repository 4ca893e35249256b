/*
 * Turns the text of the data tables into typed records, and reads files whole. The parsers take
 * text, not a path: table_lines cuts it into numbered lines of words, then the parser checks the
 * count, form and range of the words and stores one entry per line. The first line that breaks a
 * rule ends the parse with a failure naming the table and line, so a caller gets a complete table
 * or none. The parsers share no state and can run in any order.
 */
#include "builder/data_tables.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "builder/report_text.h"

namespace {

// One line of a table: its words, and its line number in the table text.
struct TableLine {
  std::vector<std::string> words;
  int number;
};

// The lines of a table, comments and blank lines removed.
std::vector<TableLine> table_lines(const std::string& text) {
  std::vector<TableLine> lines;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so the number in a message is the one an
    // editor shows.
    ++number;
    size_t hash = line.find('#');
    // The cut is made wherever the mark stands, even inside a word: "ab#c d" leaves "ab". No field
    // can therefore contain a "#".
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> fields;
    std::string word;
    while (words >> word) fields.push_back(word);
    if (fields.empty()) continue;
    lines.push_back(TableLine{fields, number});
  }
  return lines;
}

std::string at_line(const char* table, int number) {
  return std::string(table) + " line " + std::to_string(number) + ": ";
}

}  // namespace

BuildResult<TollRoads> parse_toll_roads(const std::string& text) {
  TollRoads roads;
  for (const TableLine& line : table_lines(text)) {
    const std::vector<std::string>& f = line.words;
    if (f.size() == 1) {
      roads.whole_files.push_back(f[0]);
    } else if (f.size() == 3) {
      roads.stretches.push_back(TollStretch{f[0], f[1], f[2]});
    } else {
      return build_failure(at_line("toll roads", line.number) + "expected a route file and two labels");
    }
  }
  return roads;
}

BuildResult<std::vector<JoinedJunction>> parse_junctions(const std::string& text) {
  std::vector<JoinedJunction> junctions;
  for (const TableLine& line : table_lines(text)) {
    const std::vector<std::string>& f = line.words;
    if (f.size() != 4) {
      return build_failure(at_line("junctions", line.number) + "expected two route files, each with a label");
    }
    junctions.push_back(JoinedJunction{f[0], f[1], f[2], f[3]});
  }
  return junctions;
}

BuildResult<std::vector<RouteNameOverride>> parse_route_names(const std::string& text) {
  std::vector<RouteNameOverride> names;
  for (const TableLine& line : table_lines(text)) {
    const std::vector<std::string>& f = line.words;
    if (f.size() != 2 || f[1].size() > 6) {
      return build_failure(at_line("route names", line.number) +
                           "expected a route and a name of 1-6 characters");
    }
    names.push_back(RouteNameOverride{f[0], f[1]});
  }
  return names;
}

BuildResult<std::vector<OfficialLength>> parse_official_lengths(const std::string& text) {
  std::vector<OfficialLength> lengths;
  for (const TableLine& line : table_lines(text)) {
    const std::vector<std::string>& f = line.words;
    char* end = nullptr;
    // With the number missing, strtod is not called and end stays null; the test below looks at
    // the word count first, so that null is not read.
    double miles = f.size() >= 2 ? std::strtod(f[1].c_str(), &end) : 0.0;
    // Written as !(miles > 0) to refuse "nan" too, which strtod accepts; the length check of the
    // build divides by these miles.
    if (f.size() < 2 || end == f[1].c_str() || *end != '\0' || !(miles > 0)) {
      return build_failure(at_line("official lengths", line.number) + "expected a route and its miles");
    }
    // A line "A 100 B C" gives route A, 100 miles, measured over A, B and C.
    OfficialLength length{f[0], miles, {f[0]}};
    for (size_t k = 2; k < f.size(); ++k) length.measured_routes.push_back(f[k]);
    lengths.push_back(length);
  }
  return lengths;
}

namespace {

// The line's first words as numbers, each within [least, most]; false if
// one is not a number or out of its range, or no word is left for a name.
bool leading_numbers(const std::vector<std::string>& f, const std::vector<std::pair<double, double>>& ranges,
                     double* out) {
  // The count must exceed the ranges: two ranges need at least three words. out must have room for
  // one number per range, and may be partly filled when the answer is false.
  if (f.size() <= ranges.size()) return false;
  for (size_t k = 0; k < ranges.size(); ++k) {
    char* end = nullptr;
    // strtod sets errno on overflow but does not clear it on success, so a leftover value would
    // refuse a good number.
    errno = 0;
    out[k] = std::strtod(f[k].c_str(), &end);
    // The negated comparisons refuse "nan", which compares false with both limits; the end test
    // refuses a number with text behind it, such as "12x".
    if (end == f[k].c_str() || *end != '\0' || errno != 0 || !(out[k] >= ranges[k].first) ||
        !(out[k] <= ranges[k].second))
      return false;
  }
  return true;
}

// Joins with single blanks, whatever spacing the line had. Needs first < f.size(), which
// leading_numbers has made certain when first is its count of ranges.
std::string words_from(const std::vector<std::string>& f, size_t first) {
  std::string text = f[first];
  for (size_t k = first + 1; k < f.size(); ++k) text += " " + f[k];
  return text;
}

}  // namespace

BuildResult<std::vector<BridgedIsland>> parse_bridged_islands(const std::string& text) {
  std::vector<BridgedIsland> islands;
  for (const TableLine& line : table_lines(text)) {
    double at[2] = {0, 0};
    if (!leading_numbers(line.words, {{-90.0, 90.0}, {-180.0, 180.0}}, at))
      return build_failure(at_line("bridged islands", line.number) +
                           "expected a latitude, a longitude and a name");
    islands.push_back(BridgedIsland{at[0], at[1], words_from(line.words, 2)});
  }
  return islands;
}

BuildResult<std::vector<RoadlessIslandEntry>> parse_roadless_islands(const std::string& text) {
  std::vector<RoadlessIslandEntry> islands;
  for (const TableLine& line : table_lines(text)) {
    double at[3] = {0, 0, 0};
    // The range includes 0, so 0 miles passes leading_numbers and the second test has to refuse
    // it.
    if (!leading_numbers(line.words, {{-90.0, 90.0}, {-180.0, 180.0}, {0.0, kMostRoadlessIslandMiles}}, at) ||
        !(at[2] > 0))
      return build_failure(at_line("roadless islands", line.number) +
                           printf_text("expected a latitude, a longitude, miles (more than 0, at most %.0f) and "
                                       "a name",
                                       kMostRoadlessIslandMiles));
    islands.push_back(RoadlessIslandEntry{at[0], at[1], at[2], words_from(line.words, 3)});
  }
  return islands;
}

BuildResult<ConfigSettings> parse_settings(const std::string& text) {
  ConfigSettings parsed{};
  struct Field {
    const char* name;
    int16_t* value;
    bool seen;
  };
  Field fields[] = {
      {"edition", &parsed.edition, false},
      {"route_type_setting", &parsed.route_type_setting, false},
      {"normal", &parsed.normal, false},
      {"highlight", &parsed.highlight, false},
      {"highlight_back", &parsed.highlight_back, false},
      {"frame", &parsed.frame, false},
      {"screen_back", &parsed.screen_back, false},
      {"title_fore", &parsed.title_fore, false},
      {"logo_back", &parsed.logo_back, false},
      {"message_fore", &parsed.message_fore, false},
      {"printer_choice", &parsed.printer_choice, false},
      {"emphasis", &parsed.emphasis, false},
      {"beep_pitch", &parsed.beep_pitch, false},
      {"beep_length", &parsed.beep_length, false},
  };
  for (const TableLine& line : table_lines(text)) {
    const std::vector<std::string>& f = line.words;
    if (f.size() != 3 || f[1] != "=") {
      return build_failure(at_line("settings", line.number) + "expected <setting> = <number>");
    }
    Field* field = nullptr;
    for (Field& candidate : fields) {
      if (f[0] == candidate.name) field = &candidate;
    }
    if (field == nullptr) {
      return build_failure(at_line("settings", line.number) + "unknown setting " + f[0]);
    }
    if (field->seen) {
      return build_failure(at_line("settings", line.number) + f[0] + " given twice");
    }
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(f[2].c_str(), &end, 10);
    // long can be wider than 16 bits, so the limits are tested before the cast: 32767 is kept,
    // 32768 refused.
    if (end == f[2].c_str() || *end != '\0' || errno != 0 || value < -32768 || value > 32767) {
      return build_failure(at_line("settings", line.number) + "not a 16-bit number: " + f[2]);
    }
    *field->value = static_cast<int16_t>(value);
    field->seen = true;
  }
  // A setting left out would otherwise stay 0 from the initialisation and pass for a chosen value.
  for (const Field& field : fields) {
    if (!field.seen) {
      return build_failure(std::string("settings: ") + field.name + " is missing");
    }
  }
  if (parsed.edition != 1 && parsed.edition != 2) {
    return build_failure("settings: edition must be 1 or 2");
  }
  return parsed;
}

BuildResult<std::string> read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  if (in) buffer << in.rdbuf();
  // The test is on in, not on buffer: an empty file inserts nothing, which marks only buffer as
  // failed, and the result is "".
  if (!in || in.bad()) return build_failure("cannot read " + path);
  return buffer.str();
}
