#include "builder/places_build.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "builder/access_network.h"
#include "builder/place_files.h"
#include "builder/point_grid.h"
#include "builder/report_text.h"
#include "builder/town_centres.h"
#include "builder/us_states.h"
#include "builder/waypoints.h"
#include "places/place_format.h"
#include "places/place_names.h"

namespace {

// Codes of one name in one state this close (chained) are one town.
constexpr double kSameTownMiles = 25.0;
// A place is measured from its downtown: where its codes lie densest. A
// city's codes are small and close together downtown and large in the
// suburbs, and many post-office-box codes share one point, so the mean of
// the codes is pulled miles off by outlying codes. The density of a point is
// a Gaussian kernel of this width over the distinct points of the codes.
constexpr double kDowntownKernelMiles = 1.5;
// Mean shift stops where a step moves the point less than this.
constexpr double kDowntownSettledMiles = 0.001;
constexpr int kDowntownMostSteps = 500;
// The postal table says nothing of a code's kind, but two facts of its data
// tell the codes of the delivery areas from the others. A post-office-box,
// firm or military code has no area: the table puts it on a point another
// code has too (the post office, the town's point), while a delivery area
// has a centre of its own. And the Postal Service numbers a town's delivery
// areas from its main office (xxx01) up, adding box sections, firms,
// universities and bases later under higher numbers. So a town's label is
// the lowest code with a point of its own within this distance of the
// downtown; where it has none, the code nearest the downtown.
constexpr double kLabelMiles = 3.0;
// A place whose every code lies this close to a code of a bigger town of its
// state is part of that town, and the town names its junctions.
constexpr double kEnclaveMiles = 1.0;
constexpr size_t kMaxReportedExamples = 40;

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t end = line.find(sep, start);
    if (end == std::string::npos) {
      out.push_back(line.substr(start));
      return out;
    }
    out.push_back(line.substr(start, end - start));
    start = end + 1;
  }
}

bool parse_degrees(const std::string& text, double limit, double* out) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  if (b == e) return false;
  double v = 0;
  const auto r = std::from_chars(text.data() + b, text.data() + e, v);
  if (r.ec != std::errc() || r.ptr != text.data() + e) return false;
  if (!std::isfinite(v) || v < -limit || v > limit) return false;
  *out = v;
  return true;
}

// ---- Forming the places ---------------------------------------------------

struct RawCode {
  int zip;
  int state;
  std::string name;
  bool located;
  double lat;
  double lon;
  int accuracy;   // GeoNames: 1 estimated, 4 a named place's point, 6 the centre of its addresses; 0 unknown
};

// A place put at its town's centre, for the report.
struct CentreMove {
  double miles;        // from the point its codes give to the centre
  std::string place;   // place_text
};

struct Dropped {
  int malformed = 0;
  int unnamed = 0;
  int duplicate = 0;
  int unlocated = 0;
  std::map<std::string, int> outside;  // abbreviation (or "none") -> codes
};

// Single-link groups of the codes [begin, end) (all one name and state).
std::vector<std::vector<int>> same_town_groups(const std::vector<RawCode>& codes, int begin, int end) {
  const int n = end - begin;
  std::vector<int> parent(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) parent[static_cast<size_t>(i)] = i;
  auto root = [&](int i) {
    while (parent[static_cast<size_t>(i)] != i) {
      parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
      i = parent[static_cast<size_t>(i)];
    }
    return i;
  };
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const RawCode& a = codes[static_cast<size_t>(begin + i)];
      const RawCode& b = codes[static_cast<size_t>(begin + j)];
      if (great_circle_miles(a.lat, a.lon, b.lat, b.lon) <= kSameTownMiles) {
        const int ra = root(i), rb = root(j);
        if (ra != rb) parent[static_cast<size_t>(std::max(ra, rb))] = std::min(ra, rb);
      }
    }
  }
  std::map<int, std::vector<int>> by_root;
  for (int i = 0; i < n; ++i) by_root[root(i)].push_back(begin + i);
  std::vector<std::vector<int>> groups;
  for (auto& [r, members] : by_root) groups.push_back(std::move(members));
  // The biggest town first: it keeps the name for the exact lookup.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const std::vector<int>& a, const std::vector<int>& b) { return a.size() > b.size(); });
  return groups;
}

// A town whose codes' points are all estimates is no evidence of a second
// town of the name (the estimate of a post-office-box code can lie out in a
// lake): its codes join the biggest town of the name with a point that is
// no estimate, as the codes without coordinates do.
std::vector<std::vector<int>> fold_estimated_towns(const std::vector<RawCode>& codes,
                                                   std::vector<std::vector<int>> groups) {
  auto estimated = [&](const std::vector<int>& grp) {
    return std::all_of(grp.begin(), grp.end(),
                       [&](int ci) { return codes[static_cast<size_t>(ci)].accuracy == 1; });
  };
  const auto keeper = std::find_if(groups.begin(), groups.end(),
                                   [&](const auto& g) { return !estimated(g); });
  if (keeper == groups.end()) return groups;
  std::vector<int>& town = *keeper;
  std::vector<std::vector<int>> out;
  for (std::vector<int>& grp : groups) {
    if (&grp != &town && estimated(grp)) town.insert(town.end(), grp.begin(), grp.end());
  }
  std::sort(town.begin(), town.end());
  for (std::vector<int>& grp : groups) {
    if (&grp == &town || !estimated(grp)) out.push_back(std::move(grp));
  }
  return out;
}

// A place's downtown and the code nearest it.
struct Downtown {
  double lat;
  double lon;
  int zip;
};

// The code of grp (code indices in ascending zip order) nearest (lat, lon);
// the lowest zip among equals.
int nearest_code(const std::vector<RawCode>& codes, const std::vector<int>& grp, double lat,
                 double lon) {
  int zip = 0;
  double nearest = 1e300;
  for (int ci : grp) {
    const RawCode& c = codes[static_cast<size_t>(ci)];
    const double miles = great_circle_miles(lat, lon, c.lat, c.lon);
    if (miles < nearest) {
      nearest = miles;
      zip = c.zip;
    }
  }
  return zip;
}

// The densest point of the distinct points of the codes located best (an
// estimated point only counts where a town has nothing better): the mode of
// their kernel density, climbed to by mean shift from the densest of the
// points (ties: the lowest zip). grp holds code indices in ascending zip
// order; the nearest code wins, the lowest zip among equals.
Downtown find_downtown(const std::vector<RawCode>& codes, const std::vector<int>& grp) {
  int best_accuracy = 0;
  for (int ci : grp) best_accuracy = std::max(best_accuracy, codes[static_cast<size_t>(ci)].accuracy);
  std::vector<int> points;   // first code of each distinct point
  for (int ci : grp) {
    const RawCode& c = codes[static_cast<size_t>(ci)];
    if (c.accuracy != best_accuracy) continue;
    bool seen_point = false;
    for (int pi : points) {
      const RawCode& q = codes[static_cast<size_t>(pi)];
      seen_point = seen_point || (q.lat == c.lat && q.lon == c.lon);
    }
    if (!seen_point) points.push_back(ci);
  }
  auto weight = [](double lat1, double lon1, double lat2, double lon2) {
    const double d = great_circle_miles(lat1, lon1, lat2, lon2) / kDowntownKernelMiles;
    return std::exp(-0.5 * d * d);
  };
  int best = points.front();
  double best_density = -1;
  for (int pi : points) {
    const RawCode& c = codes[static_cast<size_t>(pi)];
    double density = 0;
    for (int qi : points) {
      const RawCode& q = codes[static_cast<size_t>(qi)];
      density += weight(c.lat, c.lon, q.lat, q.lon);
    }
    if (density > best_density) {
      best_density = density;
      best = pi;
    }
  }
  double lat = codes[static_cast<size_t>(best)].lat, lon = codes[static_cast<size_t>(best)].lon;
  for (int step = 0; step < kDowntownMostSteps; ++step) {
    double w_sum = 0, lat_sum = 0, lon_sum = 0;
    for (int qi : points) {
      const RawCode& q = codes[static_cast<size_t>(qi)];
      const double w = weight(lat, lon, q.lat, q.lon);
      w_sum += w;
      lat_sum += w * q.lat;
      lon_sum += w * q.lon;
    }
    const double moved = great_circle_miles(lat, lon, lat_sum / w_sum, lon_sum / w_sum);
    lat = lat_sum / w_sum;
    lon = lon_sum / w_sum;
    if (moved < kDowntownSettledMiles) break;
  }
  return Downtown{lat, lon, nearest_code(codes, grp, lat, lon)};
}

using PointCounts = std::map<std::pair<double, double>, int>;

// The label of a town (see kLabelMiles); own_point tells whether it is a
// code with a point of its own.
int label_zip_of(const std::vector<RawCode>& codes, const std::vector<int>& grp, const Downtown& downtown,
                 const PointCounts& points, bool* own_point) {
  int label = -1;
  int nearest_own = -1;
  double nearest_own_miles = 1e300;
  for (int ci : grp) {
    const RawCode& c = codes[static_cast<size_t>(ci)];
    if (points.at({c.lat, c.lon}) > 1) continue;
    const double miles = great_circle_miles(downtown.lat, downtown.lon, c.lat, c.lon);
    if (miles <= kLabelMiles && (label < 0 || c.zip < label)) label = c.zip;
    if (miles < nearest_own_miles) {
      nearest_own_miles = miles;
      nearest_own = c.zip;
    }
  }
  if (label < 0) label = nearest_own;
  *own_point = label >= 0;
  return label >= 0 ? label : downtown.zip;
}

// Gives every place a label name; a shortened name that another town of the
// state would share is squeezed until it is its own.
void assign_labels(PlaceBuild* out, BuildLog* log) {
  std::vector<BuiltPlace>& places = out->places;
  for (BuiltPlace& p : places) p.name = shorten_place_name(p.full_name);
  std::vector<std::string> kept_apart;
  std::vector<std::string> shared;
  size_t s_begin = 0;
  while (s_begin < places.size()) {
    size_t s_end = s_begin;
    while (s_end < places.size() && places[s_end].state == places[s_begin].state) ++s_end;
    std::map<std::string, std::vector<size_t>> by_label;
    for (size_t i = s_begin; i < s_end; ++i) by_label[places[i].name].push_back(i);
    std::set<std::string> used;
    for (const auto& entry : by_label) used.insert(entry.first);
    for (const auto& [label, members] : by_label) {
      bool distinct = false;
      for (size_t m : members) distinct = distinct || places[m].full_name != places[members[0]].full_name;
      if (!distinct) continue;
      // The town whose name is cut least keeps the label (ties: the first).
      size_t keeper = members[0];
      for (size_t m : members) {
        if (places[m].full_name.size() < places[keeper].full_name.size()) keeper = m;
      }
      const std::string keeper_text = place_text(places[keeper]);
      for (size_t m : members) {
        BuiltPlace& p = places[m];
        if (p.full_name == places[keeper].full_name) continue;
        const std::string squeezed = squeeze_place_name(p.full_name);
        if (!squeezed.empty() && used.count(squeezed) == 0) {
          p.name = squeezed;
          used.insert(squeezed);
          kept_apart.push_back(place_text(p) + " as " + squeezed + ", apart from " + keeper_text);
        } else {
          shared.push_back(place_text(p) + " shares " + label + " with " + keeper_text);
        }
      }
    }
    s_begin = s_end;
  }
  log->lines.push_back(printf_text("towns kept apart under names of their own: %zu", kept_apart.size()));
  add_log_examples(log, kept_apart);
  if (!shared.empty()) {
    log->lines.push_back(printf_text("towns kept apart but sharing a label (found by zip or prefix): %zu",
                                shared.size()));
    add_log_examples(log, shared);
  }
}

// Other spellings as extra records. A spelling that is some town's label
// stays that town's; one wanted by two towns goes to the one whose full
// name it cuts least, or to neither when that does not decide.
void assign_alternates(PlaceBuild* out, BuildLog* log) {
  const std::vector<BuiltPlace>& places = out->places;
  out->alternates.clear();
  int ambiguous = 0;
  size_t s_begin = 0;
  while (s_begin < places.size()) {
    size_t s_end = s_begin;
    while (s_end < places.size() && places[s_end].state == places[s_begin].state) ++s_end;
    std::set<std::string> labels;
    for (size_t i = s_begin; i < s_end; ++i) labels.insert(places[i].name);
    struct Claim {
      size_t loss;
      size_t place;
    };
    std::map<std::string, std::vector<Claim>> claims;
    for (size_t i = s_begin; i < s_end; ++i) {
      for (const std::string& s : place_name_spellings(places[i].full_name)) {
        if (labels.count(s)) continue;
        const size_t loss = places[i].full_name.size() > s.size() ? places[i].full_name.size() - s.size() : 0;
        claims[s].push_back({loss, i});
      }
    }
    for (auto& [spelling, list] : claims) {
      std::stable_sort(list.begin(), list.end(), [](const Claim& a, const Claim& b) {
        return a.loss < b.loss || (a.loss == b.loss && a.place < b.place);
      });
      bool tie = false;
      for (size_t k = 1; k < list.size(); ++k) {
        if (list[k].loss == list[0].loss &&
            places[list[k].place].full_name != places[list[0].place].full_name) {
          tie = true;
        }
      }
      if (tie) {
        ++ambiguous;
        continue;
      }
      out->alternates.push_back({static_cast<int>(list[0].place), spelling});
    }
    s_begin = s_end;
  }
  std::stable_sort(out->alternates.begin(), out->alternates.end(),
                   [](const AlternateName& a, const AlternateName& b) {
                     return a.place < b.place || (a.place == b.place && a.name < b.name);
                   });
  log->lines.push_back(printf_text("alternate-spelling records: %zu (%d spellings two towns share left out)",
                              out->alternates.size(), ambiguous));
}

// Places inside a bigger town of their state name no junction (kEnclaveMiles).
void mark_enclaves(PlaceBuild* out, BuildLog* log) {
  std::vector<BuiltPlace>& places = out->places;
  const std::vector<PostalCode>& codes = out->codes;
  PointGrid grid;
  build_grid(static_cast<int>(codes.size()), [&](int i) { return codes[static_cast<size_t>(i)].lat; },
             [&](int i) { return codes[static_cast<size_t>(i)].lon; }, &grid);
  std::vector<std::vector<int>> codes_of(places.size());
  for (size_t i = 0; i < codes.size(); ++i) codes_of[static_cast<size_t>(codes[i].place)].push_back(static_cast<int>(i));
  std::vector<std::string> enclaves;
  for (size_t p = 0; p < places.size(); ++p) {
    const size_t size = places[p].zips.size();
    bool inside = !codes_of[p].empty();
    std::string town;
    for (int ci : codes_of[p]) {
      const PostalCode& c = codes[static_cast<size_t>(ci)];
      const std::vector<Near> near = nearest_points(
          view_of(grid), [&](int i) { return codes[static_cast<size_t>(i)].lat; },
          [&](int i) { return codes[static_cast<size_t>(i)].lon; },
          [&](int i) {
            const PostalCode& q = codes[static_cast<size_t>(i)];
            return q.state == c.state && places[static_cast<size_t>(q.place)].zips.size() > size;
          },
          c.lat, c.lon, 1, kEnclaveMiles);
      if (near.empty()) {
        inside = false;
        break;
      }
      town = places[static_cast<size_t>(codes[static_cast<size_t>(near[0].index)].place)].name;
    }
    if (!inside) continue;
    places[p].names_junctions = false;
    enclaves.push_back(place_text(places[p]) + " in " + town);
  }
  log->lines.push_back(printf_text("places inside a bigger town, which names their junctions: %zu",
                                   enclaves.size()));
  add_log_examples(log, enclaves);
}

// A zip code far from its town routes from where it is: a delivery area's
// code (a point of its own, not an estimate, not shared) whose point lies
// more than kFarZipMiles from the town's point, of a town with another
// delivery area's code nearer that point, becomes a place of its own: the
// town's name, its own zip as the label, access from its own point. It names
// no junction, and its record follows the town's, so the name finds the
// town. A town's label, its lowest delivery code (its main office's) and a
// town's only code never leave it: they are the town.
void add_far_zip_places(PlaceBuild* out, BuildLog* log) {
  std::vector<BuiltPlace>& places = out->places;
  const size_t towns = places.size();
  std::vector<std::string> far;
  double farthest = 0;
  // A point several codes share is a post office's or a town's, not a
  // delivery area's: those codes stay with the town.
  PointCounts points;
  for (const PostalCode& c : out->codes) ++points[{c.lat, c.lon}];
  auto delivery = [&](const PostalCode& c) { return !c.estimated && points[{c.lat, c.lon}] == 1; };
  auto miles_from_town = [&](const PostalCode& c) {
    const BuiltPlace& town = places[static_cast<size_t>(c.place)];
    return great_circle_miles(town.lat, town.lon, c.lat, c.lon);
  };
  // By town: its lowest delivery code, the distance of its delivery code
  // nearest its point, and how many codes it has.
  std::vector<int> lowest_delivery(towns, -1);
  std::vector<double> nearest_delivery(towns, 1e300);
  std::vector<size_t> code_count(towns, 0);
  for (const PostalCode& c : out->codes) {
    const size_t t = static_cast<size_t>(c.place);
    ++code_count[t];
    if (!delivery(c)) continue;
    if (lowest_delivery[t] < 0 || c.zip < lowest_delivery[t]) lowest_delivery[t] = c.zip;
    nearest_delivery[t] = std::min(nearest_delivery[t], miles_from_town(c));
  }
  for (PostalCode& c : out->codes) {
    const size_t t = static_cast<size_t>(c.place);
    if (t >= towns || !delivery(c) || c.zip == places[t].label_zip || c.zip == lowest_delivery[t] ||
        code_count[t] < 2) {
      continue;
    }
    const double miles = miles_from_town(c);
    if (miles <= kFarZipMiles || nearest_delivery[t] >= miles) continue;
    const BuiltPlace& town = places[t];
    BuiltPlace p{};
    p.state = town.state;
    p.name = town.name;
    p.full_name = town.full_name;
    p.label_zip = c.zip;
    p.lat = c.lat;
    p.lon = c.lon;
    p.zips = {c.zip};
    p.names_junctions = false;
    p.town = c.place;
    BuiltPlace& owner = places[t];
    owner.zips.erase(std::remove(owner.zips.begin(), owner.zips.end(), c.zip), owner.zips.end());
    if (miles > farthest) farthest = miles;
    far.push_back(printf_text("%s %.1f miles from %s", zip_text(c.zip).c_str(), miles,
                              place_text(owner).c_str()));
    c.place = static_cast<int>(places.size());
    places.push_back(std::move(p));
  }
  log->lines.push_back(
      printf_text("zip codes more than %.0f miles from their town's point, of a town with "
                  "a delivery code nearer it (never its label, its lowest delivery code or "
                  "its only code), routed from their own under the town's name: %zu "
                  "(farthest %.1f miles)",
                  kFarZipMiles, far.size(), farthest));
  add_log_examples(log, far);
}

// How far the places put at their towns' centres moved: how many, the
// median and the largest, and the farthest moves.
void report_centre_moves(std::vector<CentreMove> moves, const TownTable* towns, size_t places,
                         BuildLog* log) {
  if (towns == nullptr) {
    log->lines.push_back("town table: none given; every place at the point its codes give");
    return;
  }
  log->lines.push_back(
      printf_text("town table: %d lines, %zu towns of the 48 states and DC (%d of other places "
                  "or gone, %d malformed)",
                  towns->rows, towns->towns.size(), towns->outside, towns->malformed));
  std::stable_sort(moves.begin(), moves.end(),
                   [](const CentreMove& a, const CentreMove& b) { return a.miles > b.miles; });
  size_t over_one = 0;
  for (const CentreMove& m : moves) over_one += m.miles > 1.0;
  const double median = moves.empty() ? 0 : moves[moves.size() / 2].miles;
  log->lines.push_back(
      printf_text("places at their town's centre: %zu of %zu; moved from the point their codes "
                  "give by %.1f miles at the median, more than 1 mile %zu, largest %.1f (%s)",
                  moves.size(), places, median, over_one, moves.empty() ? 0.0 : moves[0].miles,
                  moves.empty() ? "none" : moves[0].place.c_str()));
  std::vector<std::string> farthest;
  for (size_t i = 0; i < moves.size() && i < 10; ++i) {
    farthest.push_back(printf_text("%s moved %.1f miles", moves[i].place.c_str(), moves[i].miles));
  }
  add_log_examples(log, farthest);
}

void build_place_grid(PlaceBuild* out) {
  PointGrid g;
  const std::vector<BuiltPlace>& p = out->places;
  build_grid(static_cast<int>(p.size()), [&](int i) { return p[static_cast<size_t>(i)].lat; },
             [&](int i) { return p[static_cast<size_t>(i)].lon; }, &g);
  out->grid_lat0 = g.lat0;
  out->grid_lon0 = g.lon0;
  out->grid_rows = g.rows;
  out->grid_cols = g.cols;
  out->grid_max_abs_lat = g.max_abs_lat;
  out->grid_first = std::move(g.first);
  out->grid_places = std::move(g.items);
}

// The rows of the table that are codes of the 49 states with a name, each
// zip code once; the others counted by why they were dropped.
struct PostalRows {
  std::vector<RawCode> codes;
  Dropped dropped;
  int lines = 0;
};

BuildResult<PostalRows> read_postal_rows(const std::string& text) {
  PostalRows rows;
  Dropped& dropped = rows.dropped;
  std::vector<RawCode>& codes = rows.codes;
  int& lines = rows.lines;
  std::vector<bool> seen(kZipIndexEntries, false);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    ++lines;
    const std::vector<std::string> f = split(line, '\t');
    if (f.size() < 11 || f[1].size() != 5 ||
        !std::all_of(f[1].begin(), f[1].end(), [](char c) { return c >= '0' && c <= '9'; })) {
      ++dropped.malformed;
      continue;
    }
    const int zip = std::stoi(f[1]);
    const int state = state_index_of(f[4]);
    if (state < 0) {
      ++dropped.outside[f[4].empty() ? std::string("none") : f[4].substr(0, 8)];
      continue;
    }
    RawCode c{zip, state, clean_place_name(f[2]), false, 0, 0, 0};
    if (c.name.empty()) {
      ++dropped.unnamed;
      continue;
    }
    if (seen[static_cast<size_t>(zip)]) {
      ++dropped.duplicate;
      continue;
    }
    seen[static_cast<size_t>(zip)] = true;
    c.located = parse_degrees(f[9], 90, &c.lat) && parse_degrees(f[10], 180, &c.lon) &&
                !(c.lat == 0 && c.lon == 0);
    if (f.size() > 11) {
      std::from_chars(f[11].data(), f[11].data() + f[11].size(), c.accuracy);
    }
    codes.push_back(std::move(c));
  }
  if (codes.empty()) return build_failure("the postal table holds no usable code of the 48 states and DC");
  return rows;
}

// What forming the towns saw, for the report.
struct TownNotes {
  std::vector<std::string> split_names;     // names of several towns in one state
  std::vector<std::string> shared_labels;   // towns labelled on a shared point
  std::vector<CentreMove> moves;            // places at their town's centre
};

// Towns: the located codes of one name in one state that lie close together,
// each at its town's centre where the town table has the town, else at its
// downtown, and labelled; codes without coordinates go to the biggest town
// of their name. Fills out's places and codes.
TownNotes form_towns(PostalRows* rows, const TownTable* towns, PlaceBuild* out) {
  std::vector<RawCode>& codes = rows->codes;
  Dropped& dropped = rows->dropped;
  TownNotes notes;
  std::vector<std::string>& split_names = notes.split_names;
  std::vector<std::string>& shared_labels = notes.shared_labels;
  // Group by state and name; within a group the located codes form towns.
  std::stable_sort(codes.begin(), codes.end(), [](const RawCode& a, const RawCode& b) {
    if (a.state != b.state) return a.state < b.state;
    if (a.name != b.name) return a.name < b.name;
    return a.zip < b.zip;
  });
  struct Member {
    int code;
    int place;
  };
  std::vector<Member> members;
  PointCounts point_codes;
  for (const RawCode& c : codes) {
    if (c.located) ++point_codes[{c.lat, c.lon}];
  }
  size_t g_begin = 0;
  while (g_begin < codes.size()) {
    size_t g_end = g_begin;
    while (g_end < codes.size() && codes[g_end].state == codes[g_begin].state &&
           codes[g_end].name == codes[g_begin].name) {
      ++g_end;
    }
    // Located codes first within the group (stable: zip order kept).
    std::stable_partition(codes.begin() + static_cast<std::ptrdiff_t>(g_begin),
                          codes.begin() + static_cast<std::ptrdiff_t>(g_end),
                          [](const RawCode& c) { return c.located; });
    size_t located_end = g_begin;
    while (located_end < g_end && codes[located_end].located) ++located_end;
    if (located_end == g_begin) {
      dropped.unlocated += static_cast<int>(g_end - g_begin);
      g_begin = g_end;
      continue;
    }
    const auto groups = fold_estimated_towns(
        codes, same_town_groups(codes, static_cast<int>(g_begin), static_cast<int>(located_end)));
    const int first_place = static_cast<int>(out->places.size());
    for (const std::vector<int>& grp : groups) {
      BuiltPlace p{};
      p.state = codes[g_begin].state;
      p.full_name = codes[g_begin].name;
      // The label is read from the codes' own downtown (the rule of their
      // numbering); the point is the town's centre where the table has it.
      const Downtown downtown = find_downtown(codes, grp);
      bool own_point = false;
      p.label_zip = label_zip_of(codes, grp, downtown, point_codes, &own_point);
      p.lat = downtown.lat;
      p.lon = downtown.lon;
      std::vector<std::pair<double, double>> code_points;
      for (int ci : grp)
        code_points.emplace_back(codes[static_cast<size_t>(ci)].lat,
                                 codes[static_cast<size_t>(ci)].lon);
      if (const TownCentre* centre = towns == nullptr
                                         ? nullptr
                                         : match_town(*towns, p.state, p.full_name, code_points)) {
        p.lat = centre->lat;
        p.lon = centre->lon;
        p.population = centre->population;
        notes.moves.push_back(
            {great_circle_miles(downtown.lat, downtown.lon, p.lat, p.lon), place_text(p)});
      }
      const int place = static_cast<int>(out->places.size());
      if (!own_point && grp.size() > 1) shared_labels.push_back(place_text(p));
      for (int ci : grp) members.push_back({ci, place});
      out->places.push_back(std::move(p));
    }
    if (groups.size() > 1) {
      split_names.push_back(printf_text("%s %s: %zu towns of %zu codes", codes[g_begin].name.c_str(),
                                   kUsStates[codes[g_begin].state].abbreviation, groups.size(),
                                   located_end - g_begin));
    }
    // Codes without coordinates go to the biggest town of their name.
    for (size_t ci = located_end; ci < g_end; ++ci) members.push_back({static_cast<int>(ci), first_place});
    g_begin = g_end;
  }
  for (const Member& m : members) {
    const RawCode& c = codes[static_cast<size_t>(m.code)];
    out->places[static_cast<size_t>(m.place)].zips.push_back(c.zip);
    PostalCode pc{c.zip, c.state, c.lat, c.lon, c.name, m.place, c.accuracy == 1 || !c.located};
    if (!c.located) {
      pc.lat = out->places[static_cast<size_t>(m.place)].lat;
      pc.lon = out->places[static_cast<size_t>(m.place)].lon;
    }
    out->codes.push_back(std::move(pc));
  }
  std::sort(out->codes.begin(), out->codes.end(),
            [](const PostalCode& a, const PostalCode& b) { return a.zip < b.zip; });
  for (BuiltPlace& p : out->places) std::sort(p.zips.begin(), p.zips.end());
  return notes;
}

}  // namespace

void add_log_examples(BuildLog* log, const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size() && i < kMaxReportedExamples; ++i)
    log->lines.push_back("  " + lines[i]);
  if (lines.size() > kMaxReportedExamples) {
    log->lines.push_back(printf_text("  ... and %zu more", lines.size() - kMaxReportedExamples));
  }
}

std::string padded_place_name(const std::string& name) {
  std::string out = name.substr(0, std::min<size_t>(name.size(), kPlaceNameSize));
  out.resize(kPlaceNameSize, ' ');
  return out;
}

std::string zip_text(int zip) { return printf_text("%05d", zip); }

std::string place_text(const BuiltPlace& p) {
  return p.full_name + " " + kUsStates[p.state].abbreviation + " (" + zip_text(p.label_zip) + ")";
}

BuildResult<PlaceBuild> build_places_from_text(const std::string& text, BuildLog* log,
                                               const TownTable* town_table) {
  BuildResult<PostalRows> rows = read_postal_rows(text);
  if (!rows) return rows.status();
  PlaceBuild built;
  const TownNotes towns = form_towns(&*rows, town_table, &built);
  const Dropped& dropped = rows->dropped;
  const std::vector<std::string>& split_names = towns.split_names;
  const std::vector<std::string>& shared_labels = towns.shared_labels;
  log->lines.push_back(printf_text("postal table: %d lines, %zu codes kept in %zu places", rows->lines,
                              built.codes.size(), built.places.size()));
  int outside = 0;
  std::string outside_list;
  for (const auto& [ab, n] : dropped.outside) {
    outside += n;
    outside_list += printf_text(", %s %d", ab.c_str(), n);
  }
  log->lines.push_back(printf_text("codes dropped: %d outside the 48 states and DC (%s), %d malformed lines, "
                              "%d without a name, %d repeated zip codes, %d without coordinates "
                              "and no town of their name",
                              outside, outside_list.empty() ? "" : outside_list.c_str() + 2,
                              dropped.malformed, dropped.unnamed, dropped.duplicate, dropped.unlocated));
  log->lines.push_back(printf_text("names of distant towns in one state (kept as separate places): %zu",
                              split_names.size()));
  add_log_examples(log, split_names);
  log->lines.push_back(printf_text("labels: the lowest code with a point of its own within %.0f miles of "
                                   "the downtown; towns of several codes with none (label on a shared "
                                   "point): %zu", kLabelMiles, shared_labels.size()));
  add_log_examples(log, shared_labels);
  report_centre_moves(towns.moves, town_table, built.places.size(), log);
  assign_labels(&built, log);
  assign_alternates(&built, log);
  mark_enclaves(&built, log);
  add_far_zip_places(&built, log);
  build_place_grid(&built);
  return built;
}

BuildResult<PlaceBuild> read_postal_table(const std::string& us_txt_path, BuildLog* log,
                                          const TownTable* towns) {
  std::ifstream f(us_txt_path, std::ios::binary);
  if (!f) return build_failure("cannot open the postal table " + us_txt_path);
  std::ostringstream text;
  text << f.rdbuf();
  if (f.bad()) return build_failure("cannot read the postal table " + us_txt_path);
  return build_places_from_text(text.str(), log, towns);
}

std::string junction_name_near(const PlaceBuild& places, double lat, double lon, int state,
                               double max_miles) {
  if (places.places.empty() || places.grid_rows == 0 || !std::isfinite(lat) || !std::isfinite(lon) ||
      std::fabs(lat) > 90 || std::fabs(lon) > 180 || !(max_miles >= 0)) {
    return "";
  }
  if (places.grid_first.size() != static_cast<size_t>(places.grid_rows) * static_cast<size_t>(places.grid_cols) + 1 ||
      places.grid_places.size() != places.places.size()) {
    return "";
  }
  const GridView g = place_grid_view(places);
  const std::vector<BuiltPlace>& p = places.places;
  const std::vector<Near> near = nearest_points(
      g, [&](int i) { return p[static_cast<size_t>(i)].lat; }, [&](int i) { return p[static_cast<size_t>(i)].lon; },
      [&](int i) { return p[static_cast<size_t>(i)].state == state && p[static_cast<size_t>(i)].names_junctions; },
      lat, lon, 1, max_miles);
  if (near.empty()) return "";
  return padded_place_name(p[static_cast<size_t>(near[0].index)].name);
}
