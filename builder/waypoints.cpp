#include "builder/waypoints.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "builder/us_states.h"

namespace {

// Parses the number after key (such as "lat=") anywhere in the line.
bool number_after(const std::string& line, const char* key, double* value) {
  size_t at = line.find(key);
  if (at == std::string::npos) return false;
  const char* start = line.c_str() + at + std::strlen(key);
  char* end = nullptr;
  double v = std::strtod(start, &end);
  if (end == start || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t at = line.find(separator, start);
    if (at == std::string::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, at - start));
    start = at + 1;
  }
}

// "I-35E" -> kind suffixed, 35; "US19W" -> kind suffixed, 19; "US1" with
// the banner "Alt" -> kind suffixed, 1; "I-80" of the business Interstates ->
// kind Interstate banner, 80.
void classify(RouteFile* file) {
  const std::string& r = file->route;
  size_t digits_at;
  bool interstate = false;
  bool interstate_banner = false;
  bool state_route = false;
  if (is_state_secondary_system(file->system)) {
    file->kind = kStateSuffixed;
    file->number = 0;
    return;
  }
  if (is_state_system(file->system)) {
    // "CA99": the region's own route; a neighbour's route ("NY17" in PA) or
    // one without a number is shown by its name.
    state_route = true;
    digits_at = 2;
    if (r.size() < 3 || r.compare(0, 2, file->region) != 0) {
      file->kind = kStateSuffixed;
      file->number = 0;
      return;
    }
  } else if (file->system == "usai" && r.rfind("I-", 0) == 0) {
    interstate = true;
    digits_at = 2;
  } else if ((file->system == "usaib" || file->system == "usaif") && r.rfind("I-", 0) == 0) {
    interstate_banner = true;
    digits_at = 2;
  } else if ((file->system == "usaus" || file->system == "usausb") && r.rfind("US", 0) == 0) {
    digits_at = 2;
  } else {
    file->kind = kNamedRoad;
    file->number = 0;
    return;
  }
  size_t end = digits_at;
  int number = 0;
  while (end < r.size() && r[end] >= '0' && r[end] <= '9' && number < 100000) {
    number = number * 10 + (r[end] - '0');
    ++end;
  }
  if (end == digits_at || number <= 0 || number > 999) {
    file->kind = state_route ? kStateSuffixed : kNamedRoad;
    file->number = 0;
    return;
  }
  bool suffixed = end < r.size() || !file->banner.empty();
  file->number = number;
  if (state_route) {
    file->kind = suffixed ? kStateSuffixed : kStateRoute;
  } else if (interstate_banner) {
    file->kind = kInterstateBanner;
  } else if (interstate) {
    file->kind = suffixed ? kInterstateSuffixed : kInterstate;
  } else {
    file->kind = suffixed ? kUsSuffixed : kUsHighway;
  }
}

}  // namespace

std::vector<Waypoint> parse_waypoints(const std::string& text, int* bad_lines) {
  std::vector<Waypoint> points;
  int bad = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    line.erase(0, first);
    Waypoint point{};
    size_t blank = line.find_first_of(" \t");
    point.label = line.substr(0, blank);
    if (blank == std::string::npos || !number_after(line, "lat=", &point.lat) ||
        !number_after(line, "lon=", &point.lon) || std::fabs(point.lat) > 90.0 ||
        std::fabs(point.lon) > 180.0) {
      ++bad;
      continue;
    }
    point.shaping = point.label[0] == '+';
    size_t at = blank;
    while (at < line.size()) {
      size_t word = line.find_first_not_of(" \t", at);
      if (word == std::string::npos) break;
      size_t word_end = line.find_first_of(" \t", word);
      if (word_end == std::string::npos) word_end = line.size();
      std::string label = line.substr(word, word_end - word);
      if (label.find("://") == std::string::npos && label.find("lat=") == std::string::npos) {
        point.alternates.push_back(label);
      }
      at = word_end;
    }
    points.push_back(point);
  }
  if (bad_lines != nullptr) *bad_lines = bad;
  return points;
}

BuildResult<std::vector<RouteFile>> parse_system_list(const std::string& text, bool toll_system) {
  std::vector<RouteFile> out;
  std::vector<std::string> lines = split(text, '\n');
  bool header = true;
  int line_number = 0;
  for (std::string line : lines) {
    ++line_number;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (header) {
      header = false;
      if (line.rfind("systemName;", 0) == 0) continue;
      // A note above the rows ("last modified 8-6-20") has no fields at all.
      if (line.find(';') == std::string::npos) {
        header = true;
        continue;
      }
    }
    std::vector<std::string> f = split(line, ';');
    if (f.size() < 7) {
      return build_failure("system list line " + std::to_string(line_number) + ": fewer than 7 fields");
    }
    RouteFile file;
    file.system = f[0];
    file.region = f[1];
    file.route = f[2];
    file.banner = f[3];
    file.abbrev = f[4];
    file.city = f[5];
    file.root = f[6];
    file.state = state_index_of(file.region);
    if (file.state < 0) continue;
    if (file.root.empty() || file.root.find('/') != std::string::npos ||
        file.root.find("..") != std::string::npos) {
      return build_failure("system list line " + std::to_string(line_number) + ": bad file root");
    }
    file.toll = toll_system;
    file.state_system = is_state_system(file.system);
    classify(&file);
    out.push_back(file);
  }
  return out;
}

namespace {

// A banner's forms, longest first. The one-letter forms differ from each
// other and from the letters of lettered routes (E, W, N, S).
struct BannerForms {
  const char* field;   // as the system lists write it
  const char* forms[3];
};
constexpr BannerForms kBannerForms[] = {
    {"Alt", {"Alt", "Al", "A"}}, {"Bus", {"Bus", "Bs", "B"}}, {"BL", {"Bus", "Bs", "B"}},
    {"BS", {"Bus", "Bs", "B"}},  {"Byp", {"Byp", "By", "Y"}}, {"Trk", {"Trk", "Tk", "T"}},
    {"Spr", {"Spr", "Sp", "P"}}, {"Con", {"Con", "Cn", "C"}}, {"Fut", {"Fut", "Ft", "F"}},
    {"Sce", {"Sce", "Sc", "K"}}, {"Lp", {"Lp", "Lp", "L"}},
};

// The banner field read as its parts ("AltBus" -> Alt, Bus); an unknown
// part stands for itself at every length.
std::vector<std::vector<std::string>> banner_parts(const std::string& banner) {
  std::vector<std::vector<std::string>> parts;
  size_t at = 0;
  while (at < banner.size()) {
    const BannerForms* found = nullptr;
    for (const BannerForms& b : kBannerForms) {
      if (banner.compare(at, std::strlen(b.field), b.field) == 0 &&
          (found == nullptr || std::strlen(b.field) > std::strlen(found->field))) {
        found = &b;
      }
    }
    if (found == nullptr) {
      std::string rest = banner.substr(at);
      parts.push_back({rest, rest.substr(0, 2), rest.substr(0, 1)});
      break;
    }
    parts.push_back({found->forms[0], found->forms[1], found->forms[2]});
    at += std::strlen(found->field);
  }
  return parts;
}

// The banner in at most room characters (at least one): the longest form of
// every part that fits, else the parts' initials, as many as fit.
std::string fitted_banner(const std::string& banner, size_t room) {
  const std::vector<std::vector<std::string>> parts = banner_parts(banner);
  for (int form = 0; form < 3; ++form) {
    std::string text;
    for (const std::vector<std::string>& part : parts) text += part[form];
    if (text.size() <= room) return text;
  }
  std::string text;
  for (const std::vector<std::string>& part : parts) {
    if (text.size() < std::max<size_t>(room, 1)) text += part[2];
  }
  return text;
}

}   // namespace

std::string banner_route_name(const std::string& base_designation, const std::string& banner) {
  const std::string base = base_designation.substr(0, 5);
  return base + fitted_banner(banner, 6 - base.size());
}

std::string default_route_name(const RouteFile& file) {
  std::string name;
  if (is_state_secondary_system(file.system)) {
    // "TXLp1604" -> "Lp1604", "TXSpr330" -> "Spr330"; a name too long keeps
    // its number whole and shortens the kind of route before it.
    name = file.route;
    if (name.compare(0, 2, file.region) == 0 && name.size() > 2) name.erase(0, 2);
    const size_t digits = name.find_first_of("0123456789");
    if (name.size() > 6 && digits != std::string::npos && digits > 0 && name.size() - digits < 6) {
      const std::string number = name.substr(digits);
      name = fitted_banner(name.substr(0, digits), 6 - number.size()) + number;
    }
  } else if (!file.banner.empty() &&
             (file.kind == kInterstateSuffixed || file.kind == kUsSuffixed ||
              file.kind == kInterstateBanner || file.kind == kStateSuffixed)) {
    std::string base;
    for (char c : file.route) {
      if (c != '-') base.push_back(c);
    }
    name = banner_route_name(base, file.banner);
  } else if (file.kind == kInterstateSuffixed || file.kind == kUsSuffixed ||
             file.kind == kStateSuffixed) {
    // Lettered routes: "US-19W", "NY-9A", "I-35E".
    name = file.route;
    bool dash = file.kind == kUsSuffixed || file.kind == kStateSuffixed;
    if (dash && name.size() < 6) name.insert(2, "-");
  } else {
    name = file.route;
  }
  if (name.size() > 6) name.resize(6);
  return name;
}

bool route_precedes(const RouteFile& a, const RouteFile& b) {
  if (a.kind != b.kind) return a.kind < b.kind;
  if (a.number != b.number) return a.number < b.number;
  if (a.route != b.route) return a.route < b.route;
  if (a.banner != b.banner) return a.banner < b.banner;
  return a.root < b.root;
}

double great_circle_miles(double lat1, double lon1, double lat2, double lon2) {
  constexpr double kRad = 3.14159265358979323846 / 180.0;
  double p1 = lat1 * kRad, p2 = lat2 * kRad;
  double dp = (lat2 - lat1) * kRad, dl = (lon2 - lon1) * kRad;
  double h = std::sin(dp / 2) * std::sin(dp / 2) +
             std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  if (h > 1.0) h = 1.0;
  return 2.0 * kEarthRadiusMiles * std::asin(std::sqrt(h));
}

bool is_state_secondary_system(const std::string& system) {
  return system == "usatxl" || system == "usatxs" || system == "usanes" || system == "usamts";
}

bool is_state_system(const std::string& system) {
  if (system.size() != 5 || system.compare(0, 3, "usa") != 0) return false;
  std::string upper = system.substr(3);
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return state_index_of(upper) >= 0;
}

int state_index_of(const std::string& abbreviation) {
  for (int i = 0; i < kUsStateCount; ++i) {
    if (abbreviation == kUsStates[i].abbreviation) return i;
  }
  return -1;
}
