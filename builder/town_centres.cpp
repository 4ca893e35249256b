#include "builder/town_centres.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <tuple>

#include "builder/data_tables.h"
#include "builder/waypoints.h"
#include "places/place_names.h"

namespace {

constexpr size_t kTownColumns = 15;   // population is the 15th

std::vector<std::string> tab_fields(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t end = line.find('\t', start);
    out.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

bool parse_number(const std::string& text, double limit, double* out) {
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  if (!std::isfinite(v) || v < -limit || v > limit) return false;
  *out = v;
  return true;
}

// Populated places that are gone or only historical are no town to put a
// place at.
bool living_town(const std::string& feature_class, const std::string& code) {
  return feature_class == "P" && code != "PPLQ" && code != "PPLH" && code != "PPLW";
}

auto town_order(const TownCentre& t) { return std::tie(t.state, t.key); }

}   // namespace

BuildResult<TownTable> parse_town_table(const std::string& text) {
  TownTable table;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    ++table.rows;
    const std::vector<std::string> f = tab_fields(line);
    if (f.size() < kTownColumns) {
      ++table.malformed;
      continue;
    }
    const int state = state_index_of(f[10]);
    if (f[8] != "US" || state < 0 || !living_town(f[6], f[7])) {
      ++table.outside;
      continue;
    }
    TownCentre t{state, "", clean_place_name(f[2].empty() ? f[1] : f[2]), 0, 0, 0};
    t.key = place_name_match_key(t.name);
    int64_t population = 0;
    const auto r = std::from_chars(f[14].data(), f[14].data() + f[14].size(), population);
    if (t.key.empty() || !parse_number(f[4], 90, &t.lat) || !parse_number(f[5], 180, &t.lon) ||
        r.ec != std::errc() || population < 0) {
      ++table.malformed;
      continue;
    }
    t.population = population;
    table.towns.push_back(std::move(t));
  }
  if (table.towns.empty())
    return build_failure("the town table holds no town of the 48 states and DC");
  std::stable_sort(
      table.towns.begin(), table.towns.end(),
      [](const TownCentre& a, const TownCentre& b) { return town_order(a) < town_order(b); });
  return table;
}

BuildResult<TownTable> read_town_table(const std::string& path) {
  BuildResult<std::string> text = read_text_file(path);
  if (!text) return build_failure("cannot read the town table " + path);
  BuildResult<TownTable> table = parse_town_table(*text);
  if (!table) return build_failure(path + ": " + table.error());
  return table;
}

const TownCentre* match_town(const TownTable& table, int state, const std::string& name,
                             const std::vector<std::pair<double, double>>& code_points) {
  const TownCentre probe{state, place_name_match_key(name), "", 0, 0, 0};
  auto [first, last] = std::equal_range(
      table.towns.begin(), table.towns.end(), probe,
      [](const TownCentre& a, const TownCentre& b) { return town_order(a) < town_order(b); });
  const TownCentre* best = nullptr;
  double best_miles = kTownMatchMiles;
  for (auto t = first; t != last; ++t) {
    for (const auto& [lat, lon] : code_points) {
      const double miles = great_circle_miles(t->lat, t->lon, lat, lon);
      if (miles <= best_miles && (best == nullptr || miles < best_miles)) {
        best = &*t;
        best_miles = miles;
      }
    }
  }
  return best;
}
