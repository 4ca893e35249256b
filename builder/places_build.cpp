#include "builder/places_build.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "builder/access_network.h"
#include "places/place_names.h"
#include "builder/us_states.h"
#include "places/place_format.h"

namespace {

constexpr double kEarthRadiusMiles = 3958.8;
constexpr double kPi = 3.14159265358979323846;
constexpr double kMilesPerDegree = kEarthRadiusMiles * kPi / 180.0;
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
// A second or third access node is offered only up to twice the nearest
// one's distance plus 5 miles, and never more than 15 miles beyond it:
// farther ones would only invite detours over local roads.
constexpr double kAccessSpreadFactor = 2.0;
constexpr double kAccessSpreadMiles = 5.0;
constexpr double kAccessSpreadMostMiles = 15.0;
// Access nodes are chosen among this many nearest: after the nearest, a node
// on a road the chosen ones do not touch comes before a nearer node of the
// same roads, so that a downtown whose three nearest nodes lie on one
// street also reaches the freeway a driver would take.
constexpr size_t kAccessCandidates = 8;
// A place takes access nodes of another state only within this distance of
// a town of that state (it lies near the line), or where its own state has
// no node within this many miles beyond the nearest node.
constexpr double kAccessStateLineMiles = 5.0;
constexpr double kAccessOwnStateMostMiles = 30.0;
constexpr double kAccessOwnStateLineMiles = 10.0;
constexpr size_t kAccessPairs = 3;
constexpr int kZipCount = 100000;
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

double great_circle_miles(double lat1, double lon1, double lat2, double lon2) {
  const double p1 = lat1 * kPi / 180.0;
  const double p2 = lat2 * kPi / 180.0;
  const double dp = p2 - p1;
  const double dl = (lon2 - lon1) * kPi / 180.0;
  const double h = std::sin(dp / 2) * std::sin(dp / 2) +
                   std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  return 2.0 * kEarthRadiusMiles * std::asin(std::sqrt(std::min(1.0, h)));
}

std::string padded_name(const std::string& name) {
  std::string out = name.substr(0, std::min<size_t>(name.size(), kPlaceNameSize));
  out.resize(kPlaceNameSize, ' ');
  return out;
}

std::string printf_text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string printf_text(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

std::string zip_text(int zip) { return printf_text("%05d", zip); }

int state_index_of(const std::string& abbreviation) {
  for (int s = 0; s < kUsStateCount; ++s) {
    if (abbreviation == kUsStates[s].abbreviation) return s;
  }
  return -1;
}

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

// ---- A grid of points for nearest-point questions -------------------------

struct PointGrid {
  double lat0 = 0;
  double lon0 = 0;
  double cell = kPlaceGridDegrees;
  int rows = 0;
  int cols = 0;
  double max_abs_lat = 0;
  std::vector<int> first;  // rows * cols + 1
  std::vector<int> items;
};

template <typename LatOf, typename LonOf>
void build_grid(int count, LatOf lat_of, LonOf lon_of, PointGrid* g) {
  *g = PointGrid{};
  if (count <= 0) return;
  double lat_min = lat_of(0), lat_max = lat_of(0), lon_min = lon_of(0), lon_max = lon_of(0);
  for (int i = 1; i < count; ++i) {
    lat_min = std::min(lat_min, lat_of(i));
    lat_max = std::max(lat_max, lat_of(i));
    lon_min = std::min(lon_min, lon_of(i));
    lon_max = std::max(lon_max, lon_of(i));
  }
  g->lat0 = lat_min;
  g->lon0 = lon_min;
  g->rows = static_cast<int>((lat_max - lat_min) / g->cell) + 1;
  g->cols = static_cast<int>((lon_max - lon_min) / g->cell) + 1;
  g->max_abs_lat = std::max(std::fabs(lat_min), std::fabs(lat_max));
  const size_t cells = static_cast<size_t>(g->rows) * static_cast<size_t>(g->cols);
  std::vector<int> cell_of(static_cast<size_t>(count));
  std::vector<int> counts(cells + 1, 0);
  for (int i = 0; i < count; ++i) {
    const int r = std::clamp(static_cast<int>((lat_of(i) - g->lat0) / g->cell), 0, g->rows - 1);
    const int c = std::clamp(static_cast<int>((lon_of(i) - g->lon0) / g->cell), 0, g->cols - 1);
    cell_of[static_cast<size_t>(i)] = r * g->cols + c;
    ++counts[static_cast<size_t>(r * g->cols + c) + 1];
  }
  g->first.assign(cells + 1, 0);
  for (size_t k = 0; k < cells; ++k) g->first[k + 1] = g->first[k] + counts[k + 1];
  std::vector<int> fill(g->first.begin(), g->first.end() - 1);
  g->items.assign(static_cast<size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    g->items[static_cast<size_t>(fill[static_cast<size_t>(cell_of[static_cast<size_t>(i)])]++)] = i;
  }
}

struct GridView {
  double lat0;
  double lon0;
  double cell;
  int rows;
  int cols;
  double max_abs_lat;
  const int* first;
  const int* items;
};

GridView view_of(const PointGrid& g) {
  return {g.lat0, g.lon0, g.cell, g.rows, g.cols, g.max_abs_lat, g.first.data(), g.items.data()};
}

struct Near {
  double miles;
  int index;
  bool operator<(const Near& o) const {
    return miles < o.miles || (miles == o.miles && index < o.index);
  }
};

// The k nearest points (ascending distance, then index) that pass accept and
// lie within max_miles.
template <typename LatOf, typename LonOf, typename Accept>
std::vector<Near> nearest_points(const GridView& g, LatOf lat_of, LonOf lon_of, Accept accept,
                                 double lat, double lon, size_t k, double max_miles) {
  std::vector<Near> best;
  if (g.rows == 0 || k == 0) return best;
  const int r0 = static_cast<int>(std::floor((lat - g.lat0) / g.cell));
  const int c0 = static_cast<int>(std::floor((lon - g.lon0) / g.cell));
  const double cos_min = std::cos(std::min(89.0, std::max(g.max_abs_lat, std::fabs(lat))) * kPi / 180.0);
  const int last_ring = std::max({std::abs(r0), std::abs(g.rows - 1 - r0), std::abs(c0),
                                  std::abs(g.cols - 1 - c0)});
  auto visit = [&](int r, int c) {
    if (r < 0 || r >= g.rows || c < 0 || c >= g.cols) return;
    const size_t cell = static_cast<size_t>(r * g.cols + c);
    for (int j = g.first[cell]; j < g.first[cell + 1]; ++j) {
      const int i = g.items[j];
      if (!accept(i)) continue;
      const double d = great_circle_miles(lat, lon, lat_of(i), lon_of(i));
      if (d > max_miles) continue;
      best.push_back({d, i});
    }
  };
  for (int ring = 0; ring <= last_ring; ++ring) {
    if (ring == 0) {
      visit(r0, c0);
    } else {
      for (int c = c0 - ring; c <= c0 + ring; ++c) {
        visit(r0 - ring, c);
        visit(r0 + ring, c);
      }
      for (int r = r0 - ring + 1; r <= r0 + ring - 1; ++r) {
        visit(r, c0 - ring);
        visit(r, c0 + ring);
      }
    }
    std::sort(best.begin(), best.end());
    if (best.size() > k) best.resize(k);
    // Every point of the next ring is at least `ring` whole cells away.
    const double bound = ring * g.cell * kMilesPerDegree * cos_min;
    if (bound > max_miles) break;
    if (best.size() == k && bound > best.back().miles) break;
  }
  return best;
}

// An access leg of the given straight miles, in tenths of local road.
constexpr double kMostAccessTenths = 32767;
uint32_t access_tenths(double miles) {
  return static_cast<uint32_t>(std::min(std::round(miles * kLocalRoadFactor * 10.0), kMostAccessTenths));
}

// The access nodes of a place among its nearest (ascending distance): the
// nearest, then the nearest that touch a road not yet reached, then the
// nearest others, all within limit miles except the first; nearest first.
// A node the roads do not join closely to a node already chosen (water or
// a mountain between them) is left out. A chosen node that another chosen
// node reaches over the network for no more than its own access leg serves
// no trip: it gives its slot to the nearest node that does, if one lies no
// farther than it or than twice the nearest node (a long leg over local
// roads is a guess: it is not taken to fill a slot).
std::vector<Near> choose_access(const std::vector<Near>& near, const std::vector<NodePoint>& nodes,
                                double limit) {
  std::vector<Near> chosen{near.front()};
  std::vector<char> taken(near.size(), 0);
  taken[0] = 1;
  // skip: a chosen node not to compare with (its slot is offered), or -1.
  auto joined_to_chosen = [&](const Near& candidate, int skip = -1) {
    const NodePoint& c = nodes[static_cast<size_t>(candidate.index)];
    for (size_t i = 0; i < chosen.size(); ++i) {
      if (static_cast<int>(i) == skip) continue;
      const NodePoint& o = nodes[static_cast<size_t>(chosen[i].index)];
      if (!access_nodes_joined(nodes, chosen[i].index, candidate.index,
                               great_circle_miles(c.lat, c.lon, o.lat, o.lon))) {
        return false;
      }
    }
    return true;
  };
  auto dominated = [&](const Near& candidate, int skip) {
    for (size_t i = 0; i < chosen.size(); ++i) {
      if (static_cast<int>(i) == skip || chosen[i].index == candidate.index) continue;
      if (access_node_dominated(nodes, chosen[i].index, access_tenths(chosen[i].miles), candidate.index,
                                access_tenths(candidate.miles))) {
        return true;
      }
    }
    return false;
  };
  std::vector<uint16_t> reached = nodes[static_cast<size_t>(near[0].index)].routes;
  for (size_t k = 1; k < near.size() && chosen.size() < kAccessPairs; ++k) {
    if (near[k].miles > limit) break;
    const std::vector<uint16_t>& routes = nodes[static_cast<size_t>(near[k].index)].routes;
    bool new_road = false;
    for (uint16_t r : routes) {
      new_road = new_road || std::find(reached.begin(), reached.end(), r) == reached.end();
    }
    if (!new_road) continue;
    taken[k] = 1;
    if (!joined_to_chosen(near[k])) continue;
    chosen.push_back(near[k]);
    reached.insert(reached.end(), routes.begin(), routes.end());
  }
  for (size_t k = 1; k < near.size() && chosen.size() < kAccessPairs; ++k) {
    if (near[k].miles > limit) break;
    if (!taken[k] && joined_to_chosen(near[k])) {
      chosen.push_back(near[k]);
      taken[k] = 1;
    }
  }
  for (size_t i = 1; i < chosen.size(); ++i) {
    const int slot = static_cast<int>(i);
    if (!dominated(chosen[i], slot)) continue;
    const double reach = std::max(chosen[i].miles, 2.0 * near.front().miles);
    for (size_t k = 1; k < near.size() && near[k].miles < reach && near[k].miles <= limit; ++k) {
      if (taken[k] || !joined_to_chosen(near[k], slot) || dominated(near[k], slot)) continue;
      chosen[i] = near[k];
      taken[k] = 1;
      break;
    }
  }
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

// The candidates for a place's access: the nearest nodes of its own state.
// A place within kAccessStateLineMiles of a town of another state (near the
// line) whose own state's nearest node lies more than kAccessOwnStateLineMiles
// beyond the nearest of any state takes the nearest of any state as well; a
// place whose state has no node near enough takes the nearest of any state.
std::vector<Near> access_candidates(const PlaceBuild& places, const BuiltPlace& place, const PointGrid& node_grid,
                                    const std::vector<NodePoint>& nodes) {
  auto lat_of = [&](int n) { return nodes[static_cast<size_t>(n)].lat; };
  auto lon_of = [&](int n) { return nodes[static_cast<size_t>(n)].lon; };
  const GridView g = view_of(node_grid);
  std::vector<Near> any = nearest_points(g, lat_of, lon_of, [](int) { return true; }, place.lat, place.lon,
                                         kAccessCandidates, 1e9);
  std::vector<Near> own = nearest_points(
      g, lat_of, lon_of,
      [&](int n) {
        const NodePoint& node = nodes[static_cast<size_t>(n)];
        return node.state == place.state || node.line_state == place.state;
      },
      place.lat,
      place.lon, kAccessCandidates, any.empty() ? 1e9 : any.front().miles + kAccessOwnStateMostMiles);
  if (own.empty()) return any;
  if (own.front().miles <= any.front().miles + kAccessOwnStateLineMiles) return own;
  const std::vector<BuiltPlace>& p = places.places;
  const GridView pg{places.grid_lat0, places.grid_lon0, kPlaceGridDegrees, places.grid_rows, places.grid_cols,
                    places.grid_max_abs_lat, places.grid_first.data(), places.grid_places.data()};
  bool near_line = places.grid_rows > 0 &&
                   !nearest_points(
                        pg, [&](int i) { return p[static_cast<size_t>(i)].lat; },
                        [&](int i) { return p[static_cast<size_t>(i)].lon; },
                        [&](int i) { return p[static_cast<size_t>(i)].state != place.state; }, place.lat, place.lon,
                        1, kAccessStateLineMiles)
                        .empty();
  if (!near_line) return own;
  std::vector<Near> both = own;
  both.insert(both.end(), any.begin(), any.end());
  std::sort(both.begin(), both.end());
  both.erase(std::unique(both.begin(), both.end(),
                         [](const Near& a, const Near& b) { return a.index == b.index; }),
             both.end());
  if (both.size() > kAccessCandidates) both.resize(kAccessCandidates);
  return both;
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

// A place's downtown and the code nearest it.
struct Downtown {
  double lat;
  double lon;
  int zip;
};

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
  Downtown d{lat, lon, 0};
  double nearest = 1e300;
  for (int ci : grp) {
    const RawCode& c = codes[static_cast<size_t>(ci)];
    const double miles = great_circle_miles(lat, lon, c.lat, c.lon);
    if (miles < nearest) {
      nearest = miles;
      d.zip = c.zip;
    }
  }
  return d;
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

std::string place_text(const BuiltPlace& p) {
  return p.full_name + " " + kUsStates[p.state].abbreviation + " (" + zip_text(p.label_zip) + ")";
}

void add_examples(BuildLog* log, const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size() && i < kMaxReportedExamples; ++i) log->lines.push_back("  " + lines[i]);
  if (lines.size() > kMaxReportedExamples) {
    log->lines.push_back(printf_text("  ... and %zu more", lines.size() - kMaxReportedExamples));
  }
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
  add_examples(log, kept_apart);
  if (!shared.empty()) {
    log->lines.push_back(printf_text("towns kept apart but sharing a label (found by zip or prefix): %zu",
                                shared.size()));
    add_examples(log, shared);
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
  add_examples(log, enclaves);
}

// A zip code of a town whose own point (not an estimate, not shared) lies more than
// kFarZipMiles from the town's point becomes a place of its own: the town's
// name, its own zip as the label, access from its own point. It names no
// junction, and its record follows the town's, so the name finds the town.
void add_far_zip_places(PlaceBuild* out, BuildLog* log) {
  std::vector<BuiltPlace>& places = out->places;
  const size_t towns = places.size();
  std::vector<std::string> far;
  double farthest = 0;
  // A point several codes share is a post office's or a town's, not a
  // delivery area's: those codes stay with the town.
  PointCounts points;
  for (const PostalCode& c : out->codes) ++points[{c.lat, c.lon}];
  for (PostalCode& c : out->codes) {
    const BuiltPlace& town = places[static_cast<size_t>(c.place)];
    if (c.estimated || static_cast<size_t>(c.place) >= towns || c.zip == town.label_zip ||
        points[{c.lat, c.lon}] > 1) {
      continue;
    }
    const double miles = great_circle_miles(town.lat, town.lon, c.lat, c.lon);
    if (miles <= kFarZipMiles) continue;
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
    BuiltPlace& owner = places[static_cast<size_t>(c.place)];
    owner.zips.erase(std::remove(owner.zips.begin(), owner.zips.end(), c.zip), owner.zips.end());
    if (miles > farthest) farthest = miles;
    far.push_back(printf_text("%s %.1f miles from %s", zip_text(c.zip).c_str(), miles,
                              place_text(owner).c_str()));
    c.place = static_cast<int>(places.size());
    places.push_back(std::move(p));
  }
  log->lines.push_back(printf_text("zip codes more than %.0f miles from their town's point, routed from their "
                                   "own under the town's name: %zu (farthest %.1f miles)",
                                   kFarZipMiles, far.size(), farthest));
  add_examples(log, far);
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


// ---- Writing ----------------------------------------------------------------

void put_u16(std::string* bytes, unsigned v) {
  bytes->push_back(static_cast<char>(v & 0xFF));
  bytes->push_back(static_cast<char>((v >> 8) & 0xFF));
}

bool write_file(const std::string& dir, const char* name, const std::string& bytes, std::string* error) {
  const std::string path = dir + "/" + name;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (f) f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (f) f.close();
  if (!f) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

struct Record {
  int state;
  int bucket;
  std::string name;  // padded to 13
  int kind;          // 0 = the place's own label, 1 = other spelling
  int place;
};

}  // namespace

bool build_places_from_text(const std::string& text, PlaceBuild* out, BuildLog* log, std::string* error) {
  *out = PlaceBuild{};
  Dropped dropped;
  std::vector<RawCode> codes;
  std::vector<bool> seen(kZipCount, false);
  std::istringstream in(text);
  std::string line;
  int lines = 0;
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
  if (codes.empty()) {
    *error = "the postal table holds no usable code of the 48 states and DC";
    return false;
  }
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
  std::vector<std::string> split_names;
  std::vector<std::string> shared_labels;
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
    const auto groups = same_town_groups(codes, static_cast<int>(g_begin), static_cast<int>(located_end));
    const int first_place = static_cast<int>(out->places.size());
    for (const std::vector<int>& grp : groups) {
      BuiltPlace p{};
      p.state = codes[g_begin].state;
      p.full_name = codes[g_begin].name;
      const Downtown downtown = find_downtown(codes, grp);
      p.lat = downtown.lat;
      p.lon = downtown.lon;
      bool own_point = false;
      p.label_zip = label_zip_of(codes, grp, downtown, point_codes, &own_point);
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

  log->lines.push_back(printf_text("postal table: %d lines, %zu codes kept in %zu places", lines,
                              out->codes.size(), out->places.size()));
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
  add_examples(log, split_names);
  log->lines.push_back(printf_text("labels: the lowest code with a point of its own within %.0f miles of "
                                   "the downtown; towns of several codes with none (label on a shared "
                                   "point): %zu", kLabelMiles, shared_labels.size()));
  add_examples(log, shared_labels);
  assign_labels(out, log);
  assign_alternates(out, log);
  mark_enclaves(out, log);
  add_far_zip_places(out, log);
  build_place_grid(out);
  return true;
}

bool read_postal_table(const std::string& us_txt_path, PlaceBuild* out, BuildLog* log, std::string* error) {
  std::ifstream f(us_txt_path, std::ios::binary);
  if (!f) {
    *error = "cannot open the postal table " + us_txt_path;
    return false;
  }
  std::ostringstream text;
  text << f.rdbuf();
  if (f.bad()) {
    *error = "cannot read the postal table " + us_txt_path;
    return false;
  }
  return build_places_from_text(text.str(), out, log, error);
}

bool write_place_files(const PlaceBuild& places, const std::vector<NodePoint>& nodes,
                       const std::string& out_dir, BuildLog* log, std::string* error) {
  const std::vector<BuiltPlace>& pl = places.places;
  if (pl.empty()) {
    *error = "no places to write";
    return false;
  }
  if (nodes.empty()) {
    *error = "no network nodes to give the places access";
    return false;
  }
  for (size_t v = 0; v < nodes.size(); ++v) {
    const NodePoint& n = nodes[v];
    if (!std::isfinite(n.lat) || !std::isfinite(n.lon) || std::fabs(n.lat) > 90 || std::fabs(n.lon) > 180) {
      *error = printf_text("network node %zu has no valid coordinates", v);
      return false;
    }
  }
  if (nodes.size() > 65535) {
    *error = printf_text("%zu network nodes: access records hold at most 65535", nodes.size());
    return false;
  }
  // Records: every place under its label, and its other spellings.
  std::vector<Record> records;
  records.reserve(pl.size() + places.alternates.size());
  for (size_t i = 0; i < pl.size(); ++i) {
    if (pl[i].state < 0 || pl[i].state >= kUsStateCount || pl[i].name.empty()) {
      *error = "a place without a state or a name";
      return false;
    }
    records.push_back({pl[i].state, place_name_bucket(pl[i].name), padded_name(pl[i].name), 0,
                       static_cast<int>(i)});
  }
  for (const AlternateName& a : places.alternates) {
    if (a.place < 0 || static_cast<size_t>(a.place) >= pl.size() || a.name.empty()) continue;
    const BuiltPlace& p = pl[static_cast<size_t>(a.place)];
    records.push_back({p.state, place_name_bucket(a.name), padded_name(a.name), 1, a.place});
  }
  if (records.size() > 65535) {
    *error = printf_text("%zu place records: place numbers hold at most 65535", records.size());
    return false;
  }
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    if (a.state != b.state) return a.state < b.state;
    if (a.bucket != b.bucket) return a.bucket < b.bucket;
    if (a.name != b.name) return a.name < b.name;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.place < b.place;
  });

  // Bucket index, and the limit of one block read per bucket.
  std::vector<unsigned> bucket_first(kBucketsPerState * kUsStateCount + 1, 0);
  {
    size_t r = 0;
    for (int b = 0; b < kBucketsPerState * kUsStateCount; ++b) {
      bucket_first[static_cast<size_t>(b)] = static_cast<unsigned>(r);
      const int s = b / kBucketsPerState, j = b % kBucketsPerState;
      while (r < records.size() && records[r].state == s && records[r].bucket == j) ++r;
      const size_t size = r - bucket_first[static_cast<size_t>(b)];
      if (size > static_cast<size_t>(kMaxBucketRecords)) {
        *error = printf_text("%zu places in state %s under letter %c: one bucket holds at most %d", size,
                        kUsStates[s].abbreviation, j < 26 ? static_cast<char>('A' + j) : '*',
                        kMaxBucketRecords);
        return false;
      }
    }
    bucket_first.back() = static_cast<unsigned>(r);
  }

  // Access: the nearest nodes, by straight line stretched to local roads.
  PointGrid node_grid;
  build_grid(static_cast<int>(nodes.size()), [&](int i) { return nodes[static_cast<size_t>(i)].lat; },
             [&](int i) { return nodes[static_cast<size_t>(i)].lon; }, &node_grid);
  std::vector<std::string> access(pl.size());
  double farthest = -1;
  size_t farthest_place = 0;
  for (size_t i = 0; i < pl.size(); ++i) {
    const std::vector<Near> near = access_candidates(places, pl[i], node_grid, nodes);
    if (near.empty()) {
      *error = "no access node for " + place_text(pl[i]);
      return false;
    }
    const double limit = std::min(near[0].miles * kAccessSpreadFactor + kAccessSpreadMiles,
                                  near[0].miles + kAccessSpreadMostMiles);
    const std::vector<Near> chosen = choose_access(near, nodes, limit);
    std::string rec;
    size_t pairs = 0;
    for (const Near& n : chosen) {
      const double tenths = std::round(n.miles * kLocalRoadFactor * 10.0);
      if (tenths > kMostAccessTenths) {
        *error = printf_text("%s lies %.0f miles from the network", place_text(pl[i]).c_str(), n.miles);
        return false;
      }
      put_u16(&rec, static_cast<unsigned>(n.index + 1));
      put_u16(&rec, static_cast<unsigned>(tenths));
      ++pairs;
    }
    for (; pairs < kAccessPairs; ++pairs) {
      put_u16(&rec, 0);
      put_u16(&rec, 0);
    }
    access[i] = rec;
    if (near[0].miles > farthest) {
      farthest = near[0].miles;
      farthest_place = i;
    }
  }

  std::string alp, czn, zip, cpt, sta, stn;
  std::vector<unsigned> record_of_place(pl.size(), 0);
  for (size_t r = 0; r < records.size(); ++r) {
    const Record& rec = records[r];
    const BuiltPlace& p = pl[static_cast<size_t>(rec.place)];
    alp += zip_text(p.label_zip) + " " + rec.name + " " + kUsStates[rec.state].abbreviation;
    czn += access[static_cast<size_t>(rec.place)];
    if (rec.kind == 0) record_of_place[static_cast<size_t>(rec.place)] = static_cast<unsigned>(r + 1);
  }
  std::vector<unsigned> zip_place(kZipCount, 0);
  size_t zips = 0;
  for (const PostalCode& c : places.codes) {
    if (c.zip < 0 || c.zip >= kZipCount || c.place < 0 || static_cast<size_t>(c.place) >= pl.size()) continue;
    if (zip_place[static_cast<size_t>(c.zip)] == 0) ++zips;
    zip_place[static_cast<size_t>(c.zip)] = record_of_place[static_cast<size_t>(c.place)];
  }
  for (unsigned v : zip_place) put_u16(&zip, v);
  for (unsigned v : bucket_first) put_u16(&cpt, v);
  for (const UsState& s : kUsStates) sta += std::string(s.abbreviation) + " ";
  for (const UsState& s : kUsStates) {
    std::string name = s.name;
    if (name == "District of Columbia") name = "Dist. of Columbia";
    std::string line = std::string(s.abbreviation) + "  " + name;
    line.resize(kStateListLineSize - 1, ' ');
    stn += line + "\n";
  }

  if (!write_file(out_dir, "geocode.sta", sta, error) || !write_file(out_dir, "geocode.cpt", cpt, error) ||
      !write_file(out_dir, "geocode.alp", alp, error) || !write_file(out_dir, "geocode.czn", czn, error) ||
      !write_file(out_dir, "geocode.zip", zip, error) || !write_file(out_dir, "geocode.stn", stn, error)) {
    return false;
  }
  size_t largest = 0;
  int largest_bucket = 0;
  for (int b = 0; b < kBucketsPerState * kUsStateCount; ++b) {
    const size_t size = bucket_first[static_cast<size_t>(b) + 1] - bucket_first[static_cast<size_t>(b)];
    if (size > largest) {
      largest = size;
      largest_bucket = b;
    }
  }
  log->lines.push_back(printf_text("place records: %zu (%zu places, %zu other spellings); zip codes indexed: %zu",
                              records.size(), pl.size(), records.size() - pl.size(), zips));
  log->lines.push_back(printf_text("largest bucket: %s %c, %zu records (limit %d)",
                              kUsStates[largest_bucket / kBucketsPerState].abbreviation,
                              largest_bucket % kBucketsPerState < 26
                                  ? static_cast<char>('A' + largest_bucket % kBucketsPerState)
                                  : '*',
                              largest, kMaxBucketRecords));
  log->lines.push_back(printf_text("access: up to %zu of the %zu nearest nodes, nodes on roads not yet reached "
                              "first; local roads %.1f x the straight line; "
                              "farthest place from the network: %s, %.1f miles",
                              kAccessPairs, kAccessCandidates, kLocalRoadFactor,
                              place_text(pl[farthest_place]).c_str(), farthest));
  return true;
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
  const GridView g{places.grid_lat0, places.grid_lon0, kPlaceGridDegrees, places.grid_rows, places.grid_cols,
                   places.grid_max_abs_lat, places.grid_first.data(), places.grid_places.data()};
  const std::vector<BuiltPlace>& p = places.places;
  const std::vector<Near> near = nearest_points(
      g, [&](int i) { return p[static_cast<size_t>(i)].lat; }, [&](int i) { return p[static_cast<size_t>(i)].lon; },
      [&](int i) { return p[static_cast<size_t>(i)].state == state && p[static_cast<size_t>(i)].names_junctions; },
      lat, lon, 1, max_miles);
  if (near.empty()) return "";
  return padded_name(p[static_cast<size_t>(near[0].index)].name);
}
