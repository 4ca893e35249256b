#include "builder/network_select.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <queue>
#include <unordered_map>

#include "builder/point_key.h"

namespace {

constexpr double kMilesPerDegreeLat = 69.09;
// The place grid is filled and searched with the same cell size; both must use this constant.
constexpr double kPlaceCellDegrees = 0.25;
// Points of a piece closer together than this are not all asked for the
// places near them: the places' distances are wanted to about a mile.
constexpr double kSampleMiles = 1.0;

// Distance in miles, flat-earth: ample for distances of a few tens of miles.
double flat_miles(double lat1, double lon1, double lat2, double lon2) {
  double dy = (lat2 - lat1) * kMilesPerDegreeLat;
  // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it is about 34.5
  // miles.
  double dx = (lon2 - lon1) * kMilesPerDegreeLat * std::cos((lat1 + lat2) * 0.5 * 3.14159265358979 / 180.0);
  return std::sqrt(dx * dx + dy * dy);
}

// Neighbouring pieces of a file share their cut point: one's last is the next one's first. pts and
// cum run in parallel, and a piece has at least two points.
struct Piece {
  int file;                 // index into state
  int first;                // index of its first point in the file
  int last;                 // of its last point
  std::vector<int> pts;     // point ids, in file order
  std::vector<double> cum;  // miles along the piece at each point
  bool freeway = false;
  int kind = 0;             // route and state of the file: a change is a node
  bool taken = false;
  std::vector<std::pair<int, float>> near;   // place, miles (within reach)
};

// The network taken so far, as a graph over point ids. All points must be registered through
// point_of before degree, forced and adjacency are sized, and those must be sized before take is
// called.
struct Selector {
  std::vector<double> lat, lon;
  std::vector<int> degree;         // taken segments at each point
  std::vector<char> forced;        // a route end: a node whatever its degree
  struct Step {
    int to;
    float miles;
    int kind;
  };
  std::vector<std::vector<Step>> adjacency;   // taken segments
  std::unordered_map<uint64_t, char> taken_segments;
  std::vector<float> place_miles;  // nearest taken point, capped at the reach

  // Scratch of the detour search.
  std::vector<float> dist;
  std::vector<int> touched;

  // The next free index is offered as the id; when the key is known already, the old id comes back
  // and nothing is added. Routes that meet at a point thereby share it.
  int point_of(double la, double lo, std::unordered_map<PointKey, int, PointKeyHash>* ids) {
    auto [it, added] = ids->emplace(point_key(la, lo), static_cast<int>(lat.size()));
    if (added) {
      lat.push_back(la);
      lon.push_back(lo);
    }
    return it->second;
  }

  // The smaller id goes into the high half, so a segment has one key in both directions: 7 to 3
  // and 3 to 7 both give 3 above 7.
  static uint64_t segment_key(int a, int b) {
    if (a > b) std::swap(a, b);
    return static_cast<uint64_t>(a) << 32 | static_cast<uint32_t>(b);
  }

  // Edge ends a point adds to the compacted network. Unforced points of degree 2 vanish into an
  // edge, and the others end deg edges, so the sum over the points is twice the edge count. A
  // chain of five points gives 1 + 0 + 0 + 0 + 1 = 2, one edge.
  static int contribution(int deg, bool is_forced) {
    if (deg == 0) return 0;
    return (deg != 2 || is_forced) ? deg : 0;
  }

  // A point of degree 2 whose two roads differ is a node.
  bool kinds_differ(int p) const {
    const std::vector<Step>& a = adjacency[p];
    return a.size() == 2 && a[0].kind != a[1].kind;
  }

  // Twice the edges the compacted network grows by when the steps between
  // consecutive points of pts are taken with the given kind, ends forced.
  int64_t twice_edge_growth(const std::vector<int>& pts, int kind, bool first_is_end,
                            bool last_is_end) const {
    // New segments at each point. Those already taken are left out, since they raise no degree.
    std::map<int, int> added;
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
      if (pts[k] == pts[k + 1] || taken_segments.count(segment_key(pts[k], pts[k + 1]))) continue;
      ++added[pts[k]];
      ++added[pts[k + 1]];
    }
    int64_t growth = 0;
    // Compares each point before and after. A piece between two unforced mid-road points lifts
    // both from degree 2 to 3, so growth is 3 + 3 = 6, three edges: one for the piece and one for
    // each road it splits.
    for (auto [p, inc] : added) {
      bool end = (p == pts.front() && first_is_end) || (p == pts.back() && last_is_end);
      int deg = degree[p], after = deg + inc;
      // Applies the rule of kinds_differ ahead of time: the one segment already there against the
      // new one. With deg 0 both segments would be of this piece's kind.
      bool differ_after = after == 2 && deg == 1 && adjacency[p][0].kind != kind;
      growth += contribution(after, forced[p] || end || differ_after) -
                contribution(deg, forced[p] || kinds_differ(p));
    }
    return growth;
  }

  // Adds the steps to the graph and forces the ends asked for. A segment shared by several routes
  // counts once and keeps the kind of the first to take it. Growth has to be worked out before
  // this call, because it compares against the old degrees.
  void take(const std::vector<int>& pts, int kind, bool first_is_end, bool last_is_end) {
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
      int a = pts[k], b = pts[k + 1];
      if (a == b) continue;
      auto [it, added] = taken_segments.emplace(segment_key(a, b), 1);
      if (!added) continue;
      ++degree[a];
      ++degree[b];
      float miles = static_cast<float>(flat_miles(lat[a], lon[a], lat[b], lon[b]));
      adjacency[a].push_back({b, miles, kind});
      adjacency[b].push_back({a, miles, kind});
    }
    if (first_is_end) forced[pts.front()] = 1;
    if (last_is_end) forced[pts.back()] = 1;
  }

  // Miles of the taken network's way from a to b, or limit when longer.
  double way_miles(int a, int b, double limit) {
    if (a == b) return 0;
    // A negative distance means not seen. The array is filled once and then kept that way by the
    // cleanup at the end.
    if (dist.size() < lat.size()) dist.assign(lat.size(), -1.0f);
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    dist[a] = 0;
    touched.push_back(a);
    heap.push({0.0f, a});
    double result = limit;
    while (!heap.empty()) {
      auto [d, u] = heap.top();
      heap.pop();
      if (d != dist[u]) continue;
      if (u == b) {
        result = d;
        break;
      }
      for (const Step& step : adjacency[u]) {
        int v = step.to;
        float nd = d + step.miles;
        // Ways beyond the limit are not followed, which keeps the search local; b then stays
        // unreached and the limit itself is returned.
        if (nd > limit) continue;
        if (dist[v] < 0 || nd < dist[v]) {
          if (dist[v] < 0) touched.push_back(v);
          dist[v] = nd;
          heap.push({nd, v});
        }
      }
    }
    for (int v : touched) dist[v] = -1.0f;
    touched.clear();
    return result;
  }
};

// Finds the places within reach of a line of points, with the least miles to any point sampled.
// scratch needs an entry for each place, all negative on entry, and is left so again; the caller
// reuses it from call to call.
std::vector<std::pair<int, float>> places_near(const std::vector<int>& pts,
                                               const Selector& sel,
                                               const std::map<std::pair<int, int>, std::vector<int>>& grid,
                                               const std::vector<PlacePoint>& places,
                                               std::vector<float>* scratch) {
  std::vector<int> seen;
  // Starts at the full spacing so that the first point is sampled; the test below lets the last
  // one through as well.
  double since = kSampleMiles;
  for (size_t k = 0; k < pts.size(); ++k) {
    int p = pts[k];
    if (k > 0) since += flat_miles(sel.lat[pts[k - 1]], sel.lon[pts[k - 1]], sel.lat[p], sel.lon[p]);
    if (since < kSampleMiles && k + 1 < pts.size()) continue;
    since = 0;
    int row = static_cast<int>(std::floor(sel.lat[p] / kPlaceCellDegrees));
    int col = static_cast<int>(std::floor(sel.lon[p] / kPlaceCellDegrees));
    double cos_lat = std::cos(sel.lat[p] * 3.14159265358979 / 180.0);
    // Enough cells to cover the reach from anywhere in the middle cell: 20 / (0.25 * 69.09) is
    // about 1.16, cut to 1, plus 1 gives 2 rows each way. Columns are narrower away from the
    // equator, so at 60 degrees it takes 3.
    int reach_rows = static_cast<int>(kSelectReachMiles / (kPlaceCellDegrees * kMilesPerDegreeLat)) + 1;
    int reach_cols =
        static_cast<int>(kSelectReachMiles / (kPlaceCellDegrees * kMilesPerDegreeLat * cos_lat)) + 1;
    for (int dr = -reach_rows; dr <= reach_rows; ++dr) {
      for (int dc = -reach_cols; dc <= reach_cols; ++dc) {
        auto found = grid.find({row + dr, col + dc});
        if (found == grid.end()) continue;
        for (int i : found->second) {
          double miles = flat_miles(sel.lat[p], sel.lon[p], places[i].lat, places[i].lon);
          if (miles >= kSelectReachMiles) continue;
          float& best = (*scratch)[i];
          // Still negative means first sight, so a place is listed once however many samples reach
          // it.
          if (best < 0) seen.push_back(i);
          if (best < 0 || miles < best) best = static_cast<float>(miles);
        }
      }
    }
  }
  std::sort(seen.begin(), seen.end());
  std::vector<std::pair<int, float>> near;
  for (int i : seen) {
    near.push_back({i, (*scratch)[i]});
    (*scratch)[i] = -1.0f;
  }
  return near;
}

}  // namespace

std::vector<SourceRoute> select_highways(const std::vector<SourceRoute>& base,
                                         const std::vector<SourceRoute>& candidates,
                                         const std::vector<std::vector<char>>& freeway_steps,
                                         const std::vector<PlacePoint>& places, int32_t edge_target,
                                         int max_names, SelectionReport* report) {
  *report = SelectionReport{};
  Selector sel;
  std::unordered_map<PointKey, int, PointKeyHash> ids;
  std::vector<std::vector<int>> base_pts(base.size()), file_pts(candidates.size());
  for (size_t r = 0; r < base.size(); ++r) {
    for (const Waypoint& w : base[r].points) base_pts[r].push_back(sel.point_of(w.lat, w.lon, &ids));
  }
  for (size_t r = 0; r < candidates.size(); ++r) {
    for (const Waypoint& w : candidates[r].points)
      file_pts[r].push_back(sel.point_of(w.lat, w.lon, &ids));
  }
  size_t n = sel.lat.size();
  sel.degree.assign(n, 0);
  sel.forced.assign(n, 0);
  sel.adjacency.assign(n, {});

  // Route and state of a file, as a number: where it changes, a node.
  std::map<std::string, int> kinds;
  auto kind_of = [&](const RouteFile& f) {
    return kinds.emplace(f.route + "|" + f.banner + "|" + f.region, static_cast<int>(kinds.size()))
        .first->second;
  };
  std::vector<char> on_base(n, 0);
  for (size_t r = 0; r < base.size(); ++r) {
    if (base_pts[r].size() < 2) continue;
    sel.take(base_pts[r], kind_of(base[r].file), true, true);
    for (int p : base_pts[r]) on_base[p] = 1;
  }
  auto twice_edges = [&]() {
    int64_t twice = 0;
    for (size_t p = 0; p < n; ++p) {
      twice += Selector::contribution(sel.degree[p], sel.forced[p] || sel.kinds_differ(static_cast<int>(p)));
    }
    return twice;
  };
  int64_t twice_total = twice_edges();
  report->base_edges = static_cast<int32_t>(twice_total / 2);

  // Places near the roads always taken.
  std::map<std::pair<int, int>, std::vector<int>> grid;
  for (size_t i = 0; i < places.size(); ++i) {
    grid[{static_cast<int>(std::floor(places[i].lat / kPlaceCellDegrees)),
          static_cast<int>(std::floor(places[i].lon / kPlaceCellDegrees))}]
        .push_back(static_cast<int>(i));
  }
  std::vector<float> scratch(places.size(), -1.0f);
  sel.place_miles.assign(places.size(), static_cast<float>(kSelectReachMiles));
  for (size_t r = 0; r < base.size(); ++r) {
    for (auto [i, miles] : places_near(base_pts[r], sel, grid, places, &scratch)) {
      sel.place_miles[i] = std::min(sel.place_miles[i], miles);
    }
  }

  // Pieces: each file cut where it meets the roads always taken. The state
  // highways' own banner routes (business loops, spurs) are left out.
  std::vector<Piece> pieces;
  std::vector<std::vector<int>> pieces_at(n);
  std::map<std::string, int> system_index;
  for (size_t r = 0; r < candidates.size(); ++r) {
    const SourceRoute& route = candidates[r];
    system_index.emplace(route.file.system, 0);
    if ((!route.file.banner.empty() && route.file.state_system) || file_pts[r].size() < 2) continue;
    const bool file_freeway = file_is_freeway(route);
    const std::vector<char>* marked = r < freeway_steps.size() ? &freeway_steps[r] : nullptr;
    int kind = kind_of(route.file);
    const std::vector<int>& pts = file_pts[r];
    size_t start = 0;
    for (size_t k = 1; k < pts.size(); ++k) {
      if (k + 1 < pts.size() && !on_base[pts[k]]) continue;
      Piece piece;
      piece.file = static_cast<int>(r);
      piece.first = static_cast<int>(start);
      piece.last = static_cast<int>(k);
      piece.kind = kind;
      double miles = 0, freeway_miles = 0;
      for (size_t j = start; j <= k; ++j) {
        if (j > start) {
          const Waypoint& a = route.points[j - 1];
          const Waypoint& b = route.points[j];
          const double step = great_circle_miles(a.lat, a.lon, b.lat, b.lon);
          miles += step;
          if (marked != nullptr && j - 1 < marked->size() && (*marked)[j - 1])
            freeway_miles += step;
        }
        piece.pts.push_back(pts[j]);
        piece.cum.push_back(miles);
      }
      piece.freeway = file_freeway || freeway_miles * 2 >= miles;
      start = k;
      bool all_taken = true;
      for (size_t j = 0; j + 1 < piece.pts.size() && all_taken; ++j) {
        all_taken = piece.pts[j] == piece.pts[j + 1] ||
                    sel.taken_segments.count(Selector::segment_key(piece.pts[j], piece.pts[j + 1]));
      }
      if (all_taken) continue;   // runs with a road always taken
      int index = static_cast<int>(pieces.size());
      for (int p : piece.pts) {
        if (pieces_at[p].empty() || pieces_at[p].back() != index) pieces_at[p].push_back(index);
      }
      pieces.push_back(std::move(piece));
    }
  }
  int s = 0;
  for (auto& [name, index] : system_index) {
    index = s++;
    report->systems.push_back(SelectionSystem{name});
  }
  report->pieces_total = static_cast<int>(pieces.size());
  for (Piece& piece : pieces) piece.near = places_near(piece.pts, sel, grid, places, &scratch);

  auto is_end = [&](const Piece& piece, bool front) {
    return front ? piece.first == 0
                 : piece.last + 1 == static_cast<int>(candidates[piece.file].points.size());
  };

  // Units: the pieces chosen together. A route whose files meet at a state
  // line away from the roads always taken (a bridge between states, a road
  // crossing the line between two towns) is one unit across the line: its
  // half on either side serves nothing without the other.
  std::vector<int> unit_of(pieces.size());
  std::iota(unit_of.begin(), unit_of.end(), 0);
  auto unit_root = [&](int i) {
    while (unit_of[i] != i) i = unit_of[i] = unit_of[unit_of[i]];
    return i;
  };
  for (size_t i = 0; i < pieces.size(); ++i) {
    for (bool front : {true, false}) {
      if (!is_end(pieces[i], front)) continue;
      const int p = front ? pieces[i].pts.front() : pieces[i].pts.back();
      if (on_base[p]) continue;
      const RouteFile& fi = candidates[pieces[i].file].file;
      for (int j : pieces_at[p]) {
        const Piece& other = pieces[j];
        const RouteFile& fj = candidates[other.file].file;
        const bool at_end = (other.pts.front() == p && is_end(other, true)) ||
                            (other.pts.back() == p && is_end(other, false));
        if (j == static_cast<int>(i) || !at_end || fj.route != fi.route || fj.banner != fi.banner ||
            fj.region == fi.region) {
          continue;
        }
        const int a = unit_root(static_cast<int>(i)), b = unit_root(j);
        if (a != b) unit_of[std::max(a, b)] = std::min(a, b);
      }
    }
  }
  // A unit's pieces in the order they join, each forwards or backwards.
  struct Unit {
    std::vector<int> pieces;
    std::vector<char> reversed;
  };
  std::vector<Unit> units;
  std::vector<int> unit_index(pieces.size(), -1);
  {
    std::map<int, std::vector<int>> members;
    for (size_t i = 0; i < pieces.size(); ++i)
      members[unit_root(static_cast<int>(i))].push_back(static_cast<int>(i));
    // Named, not a structured binding: clang 14's lambdas capture none.
    for (const auto& member : members) {
      const std::vector<int>& list = member.second;
      Unit unit;
      if (list.size() == 1) {
        unit.pieces = list;
        unit.reversed = {0};
      } else {
        // Walk from a piece with an end no other member shares.
        auto shares = [&](int i, int p) {
          for (int j : list) {
            if (j != i && (pieces[j].pts.front() == p || pieces[j].pts.back() == p)) return true;
          }
          return false;
        };
        int at = list.front();
        for (int i : list) {
          if (!shares(i, pieces[i].pts.front()) || !shares(i, pieces[i].pts.back())) {
            at = i;
            break;
          }
        }
        bool reversed = shares(at, pieces[at].pts.front()) && !shares(at, pieces[at].pts.back());
        std::vector<char> used(pieces.size(), 0);
        while (at >= 0 && !used[at]) {
          used[at] = 1;
          unit.pieces.push_back(at);
          unit.reversed.push_back(reversed ? 1 : 0);
          const int tail = reversed ? pieces[at].pts.front() : pieces[at].pts.back();
          int next = -1;
          for (int j : list) {
            if (used[j]) continue;
            if (pieces[j].pts.front() == tail) {
              next = j;
              reversed = false;
              break;
            }
            if (pieces[j].pts.back() == tail) {
              next = j;
              reversed = true;
              break;
            }
          }
          at = next;
        }
        for (int i : list) {   // a member the walk missed stays a unit of its own
          if (!used[i]) {
            units.push_back(Unit{{i}, {0}});
            unit_index[i] = static_cast<int>(units.size()) - 1;
          }
        }
      }
      for (int i : unit.pieces) unit_index[i] = static_cast<int>(units.size());
      units.push_back(std::move(unit));
    }
  }

  // A unit as one line of points: its pieces in their order, each
  // forwards or backwards, with the miles along the line at each point.
  struct Line {
    std::vector<int> pts;
    std::vector<double> cum;
    std::vector<int> pieces;
  };
  auto line_of = [&](const Unit& unit) {
    Line line;
    double miles = 0;
    for (size_t u = 0; u < unit.pieces.size(); ++u) {
      const Piece& piece = pieces[unit.pieces[u]];
      const size_t count = piece.pts.size();
      for (size_t k = 0; k < count; ++k) {
        const size_t j = unit.reversed[u] ? count - 1 - k : k;
        const double along = unit.reversed[u] ? piece.cum.back() - piece.cum[j] : piece.cum[j];
        if (k == 0 && !line.pts.empty()) continue;   // the point it shares with the piece before
        line.pts.push_back(piece.pts[j]);
        line.cum.push_back(miles + along);
      }
      miles += piece.cum.back();
      line.pieces.push_back(unit.pieces[u]);
    }
    return line;
  };
  struct Value {
    double score = 0;
    double benefit = 0;
    int64_t twice_growth = 0;
  };
  auto value_of = [&](const Line& line) {
    Value v;
    std::map<int, float> near;   // place, nearest miles of the line
    double freeway_miles = 0;
    for (int i : line.pieces) {
      const Piece& piece = pieces[i];
      for (auto [place, m] : piece.near) {
        auto [it, added] = near.emplace(place, m);
        if (!added) it->second = std::min(it->second, m);
      }
      if (piece.freeway) freeway_miles += piece.cum.back();
      v.twice_growth += sel.twice_edge_growth(piece.pts, piece.kind, is_end(piece, true),
                                              is_end(piece, false));
    }
    for (auto [place, m] : near) v.benefit += std::max(0.0f, sel.place_miles[place] - m);
    // The detour it removes: the largest between its first and last points
    // on the network and between any two of them in a row, so that a line
    // joining a dead end of the network in its middle to the roads at its
    // ends (a business loop to a state highway's end downtown) counts it.
    std::vector<int> on_network;
    for (size_t k = 0; k < line.pts.size(); ++k) {
      if (sel.degree[line.pts[k]] > 0) on_network.push_back(static_cast<int>(k));
    }
    auto detour = [&](int a, int b) {
      const double along = line.cum[b] - line.cum[a];
      const double way = sel.way_miles(line.pts[a], line.pts[b], along + kSelectDetourMostMiles);
      return std::max(0.0, way - along);
    };
    double removed = 0;
    if (on_network.size() >= 2) removed = detour(on_network.front(), on_network.back());
    for (size_t j = 0; on_network.size() > 2 && j + 1 < on_network.size(); ++j)
      removed = std::max(removed, detour(on_network[j], on_network[j + 1]));
    v.benefit += removed * kSelectDetourWeight;
    const double miles = line.cum.back();
    if (freeway_miles * 2 >= miles && freeway_miles > 0) v.benefit *= kSelectFreewayFactor;
    v.score = v.benefit / (static_cast<double>(std::max<int64_t>(v.twice_growth, 0)) / 2.0 + 1.0);
    return v;
  };
  auto touches = [&](const Unit& unit) {
    for (int i : unit.pieces) {
      for (int p : pieces[i].pts) {
        if (sel.degree[p] > 0) return true;
      }
    }
    return false;
  };
  std::vector<char> unit_taken(units.size(), 0);
  auto evaluate = [&](int u) { return value_of(line_of(units[u])); };

  using Entry = std::pair<double, int>;   // score, -unit (lower unit first on ties)
  std::priority_queue<Entry> queue;
  for (size_t u = 0; u < units.size(); ++u) {
    if (!touches(units[u])) continue;
    queue.push({evaluate(static_cast<int>(u)).score, -static_cast<int>(u)});
  }
  std::map<std::string, int> new_names;
  int64_t twice_target = 2 * static_cast<int64_t>(edge_target);
  while (!queue.empty() && twice_total < twice_target) {
    auto [old_score, neg] = queue.top();
    queue.pop();
    if (unit_taken[-neg]) continue;
    const Unit& unit = units[-neg];
    const Value v = evaluate(-neg);
    if (!queue.empty() && v.score < queue.top().first) {
      queue.push({v.score, neg});
      continue;
    }
    if (v.benefit <= 0) continue;
    if (twice_total + v.twice_growth > twice_target) continue;
    const std::vector<int>& chosen_pieces = unit.pieces;
    std::vector<std::string> names;
    for (int i : chosen_pieces) {
      const RouteFile& file = candidates[pieces[i].file].file;
      if (file.kind == kStateRoute) continue;
      std::string name = default_route_name(file);
      if (!new_names.count(name) && std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
      }
    }
    if (static_cast<int>(new_names.size() + names.size()) > max_names) continue;
    for (const std::string& name : names) new_names.emplace(name, 0);
    unit_taken[-neg] = 1;
    twice_total += v.twice_growth;
    // Each piece's edges as the unit was valued: before any of it is taken.
    std::vector<int64_t> growth;
    for (int i : chosen_pieces) {
      const Piece& piece = pieces[i];
      growth.push_back(
          sel.twice_edge_growth(piece.pts, piece.kind, is_end(piece, true), is_end(piece, false)));
    }
    for (size_t c = 0; c < chosen_pieces.size(); ++c) {
      Piece& piece = pieces[chosen_pieces[c]];
      piece.taken = true;
      sel.take(piece.pts, piece.kind, is_end(piece, true), is_end(piece, false));
      for (auto [place, miles] : piece.near)
        sel.place_miles[place] = std::min(sel.place_miles[place], miles);
      SelectionSystem& sys = report->systems[system_index[candidates[piece.file].file.system]];
      sys.edges += static_cast<int32_t>(growth[c] / 2);
      if (piece.freeway) report->freeway_miles_taken += piece.cum.back();
    }
    // The units it touches can be taken now; those queued already are
    // queued again at their new value: a detour they remove may have grown
    // (a point of theirs is on the network now), and the queue only ever
    // finds values that fell.
    std::vector<int> touched;
    for (int i : chosen_pieces) {
      for (int p : pieces[i].pts) {
        for (int other : pieces_at[p]) {
          const int u = unit_index[other];
          if (!unit_taken[u]) touched.push_back(u);
        }
      }
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (int u : touched) queue.push({evaluate(u).score, -u});
  }
  report->estimated_edges = static_cast<int32_t>(twice_total / 2);

  // The pieces taken, consecutive ones of a file as one run.
  std::vector<SourceRoute> runs;
  int open_file = -1, open_last = -1;
  for (const Piece& piece : pieces) {
    SelectionSystem& sys = report->systems[system_index[candidates[piece.file].file.system]];
    if (!piece.taken) {
      sys.miles_left += piece.cum.back();
      ++sys.pieces_left;
      continue;
    }
    sys.miles_taken += piece.cum.back();
    ++sys.pieces_taken;
    ++report->pieces_taken;
    const SourceRoute& route = candidates[piece.file];
    if (piece.file == open_file && piece.first == open_last) {
      runs.back().points.insert(runs.back().points.end(), route.points.begin() + piece.first + 1,
                                route.points.begin() + piece.last + 1);
    } else {
      SourceRoute run{route.file,
                      std::vector<Waypoint>(route.points.begin() + piece.first,
                                            route.points.begin() + piece.last + 1),
                      piece.first, true};
      runs.push_back(std::move(run));
    }
    open_file = piece.file;
    open_last = piece.last;
  }
  return runs;
}
