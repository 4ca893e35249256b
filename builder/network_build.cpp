#include "builder/network_build.h"

#include "builder/line_crossings.h"
#include "builder/places_build.h"
#include "builder/point_key.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <queue>
#include <tuple>
#include <unordered_map>

namespace {

using Point = NetworkPoint;
using Segment = NetworkSegment;
using Chain = NetworkChain;

// Everything that must stay the same along one edge.
struct SegmentKind {
  int route_id;
  int state;
  bool toll;
  bool truck_closed;
  bool operator==(const SegmentKind& o) const {
    return route_id == o.route_id && state == o.state && toll == o.toll &&
           truck_closed == o.truck_closed;
  }
};

int find_root(std::vector<int>& parent, int x) {
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

// The route identity of a file: a route number for Interstates and US
// highways; named and suffixed routes get 100000 + the index of their name.
struct RouteIdentity {
  std::vector<int> file_route_id;
  std::vector<std::string> names;   // by id - 100000
};

RouteIdentity identify_routes(const std::vector<SourceRoute>& routes,
                              const std::vector<RouteNameOverride>& overrides) {
  RouteIdentity identity;
  std::map<std::string, int> name_ids;
  std::vector<std::string> file_names(routes.size());
  for (size_t i = 0; i < routes.size(); ++i) {
    const RouteFile& f = routes[i].file;
    if (f.kind == kInterstate || f.kind == kUsHighway || f.kind == kStateRoute) continue;
    std::string name = default_route_name(f);
    // The table names routes by their route field; a numbered route's banner
    // route shares its parent's field and keeps the name of its banner.
    const bool banner_route = !f.banner.empty() && f.kind != kNamedRoad;
    for (const RouteNameOverride& o : overrides) {
      if (o.route == f.route && !banner_route) name = o.name;
    }
    if (name.size() > 6) name.resize(6);
    file_names[i] = name;
    name_ids.emplace(name, 0);
  }
  int next = 0;
  for (auto& [name, id] : name_ids) {
    id = 100000 + next++;
    identity.names.push_back(name);
  }
  identity.file_route_id.resize(routes.size());
  for (size_t i = 0; i < routes.size(); ++i) {
    const RouteFile& f = routes[i].file;
    if (f.kind == kInterstate) {
      identity.file_route_id[i] = 1000 + f.number;
    } else if (f.kind == kUsHighway) {
      identity.file_route_id[i] = 2000 + f.number;
    } else if (f.kind == kStateRoute) {
      identity.file_route_id[i] = 3000 + f.number;
    } else {
      identity.file_route_id[i] = name_ids[file_names[i]];
    }
  }
  return identity;
}

// Marks the toll stretches of one file of `steps` sequence points: mark k
// covers the step from sequence point k to k + 1; whole: all of the file.
BuildResult<std::vector<char>> mark_tolls(const SourceRoute& route, const std::vector<int>& orig_to_seq,
                                          const std::vector<TollStretch>& tolls, size_t steps, bool whole) {
  std::vector<char> marks(steps, whole ? 1 : 0);
  for (const TollStretch& t : tolls) {
    if (t.root != route.file.root) continue;
    if (t.from_label.empty() && t.to_label.empty()) {
      std::fill(marks.begin(), marks.end(), 1);
      continue;
    }
    int from = -1, to = -1;
    for (size_t k = 0; k < route.points.size(); ++k) {
      if (from < 0 && route.points[k].label == t.from_label) from = orig_to_seq[k];
      if (to < 0 && route.points[k].label == t.to_label) to = orig_to_seq[k];
    }
    // A piece of a file holds the labels of its own part only.
    if ((from < 0 || to < 0) && route.piece) continue;
    if (from < 0 || to < 0) {
      return build_failure("stretch " + t.root + " " + t.from_label + " " + t.to_label +
                           ": label not found in the route file");
    }
    if (from > to) std::swap(from, to);
    for (int k = from; k < to; ++k) marks[k] = 1;
  }
  return marks;
}

// Where the points of one file number exits, seen from each sequence point:
// before[k] whether the last visible point up to k does, after[k] the next
// from k on (Interstates count as numbered throughout).
struct ExitSides {
  std::vector<char> before;
  std::vector<char> after;
};

ExitSides exit_sides(const SourceRoute& route, const std::vector<int>& orig_to_seq, size_t steps) {
  ExitSides sides{std::vector<char>(steps, 0), std::vector<char>(steps, 0)};
  bool last = route.file.kind <= kInterstateSuffixed;
  std::vector<char> at_seq(steps, 0), visible_at(steps, 0);
  for (size_t k = 0; k < route.points.size(); ++k) {
    const Waypoint& w = route.points[k];
    if (w.shaping) continue;
    visible_at[orig_to_seq[k]] = 1;
    at_seq[orig_to_seq[k]] = is_exit_label(w.label) || route.file.kind <= kInterstateSuffixed;
  }
  for (size_t k = 0; k < steps; ++k) {
    if (visible_at[k]) last = at_seq[k];
    sides.before[k] = last;
  }
  last = route.file.kind <= kInterstateSuffixed;
  for (size_t k = steps; k-- > 0;) {
    if (visible_at[k]) last = at_seq[k];
    sides.after[k] = last;
  }
  return sides;
}

// Where the lines of two files cross without a point in common, and each
// has a real (labelled, not shaping) point within kCrossingMiles of the
// crossing, the two points are one interchange: the files place its ramps
// apart. Where one of them has none, the crossing is an overpass.
struct CrossingJoins {
  int joined = 0;
  int overpasses = 0;
};

CrossingJoins join_crossings(const std::vector<SourceRoute>& routes,
                             const std::vector<std::vector<int>>& file_points,
                             const std::vector<std::vector<int>>& point_files,
                             std::vector<int>* parent) {
  CrossingJoins result;
  auto in_file = [&](int point, int file) {
    const std::vector<int>& files = point_files[point];
    return std::find(files.begin(), files.end(), file) != files.end();
  };
  // The real point of file r nearest (lat, lon) within kCrossingMiles, searched
  // outward from step k; -1 for none. shared: a point the other file passes too.
  auto real_point_near = [&](int r, int k, double lat, double lon, int other, bool* shared) {
    const std::vector<Waypoint>& pts = routes[r].points;
    int best = -1;
    double best_miles = kCrossingMiles;
    for (int dir : {-1, 1}) {
      for (int j = dir < 0 ? k : k + 1; j >= 0 && j < static_cast<int>(pts.size()); j += dir) {
        double miles = great_circle_miles(lat, lon, pts[j].lat, pts[j].lon);
        if (miles > 2 * kCrossingMiles) break;
        if (in_file(file_points[r][j], other)) *shared = true;
        if (pts[j].shaping || pts[j].label[0] == '*' || miles >= best_miles) continue;
        best = j;
        best_miles = miles;
      }
    }
    return best;
  };
  std::vector<const std::vector<Waypoint>*> lines;
  for (const SourceRoute& r : routes) lines.push_back(&r.points);
  for (const LineCrossing& x : line_crossings(lines)) {
    if (routes[x.line_a].file.route == routes[x.line_b].file.route) continue;
    bool shared = false;
    int pa = real_point_near(x.line_a, x.step_a, x.lat, x.lon, x.line_b, &shared);
    int pb = real_point_near(x.line_b, x.step_b, x.lat, x.lon, x.line_a, &shared);
    if (shared) continue;   // the files meet at a point of their own there
    if (pa < 0 || pb < 0) {
      ++result.overpasses;
      continue;
    }
    int a = find_root(*parent, file_points[x.line_a][pa]),
        b = find_root(*parent, file_points[x.line_b][pb]);
    if (a == b) continue;
    (*parent)[std::max(a, b)] = std::min(a, b);
    ++result.joined;
  }
  return result;
}

// Where a point's label names a crossing route that does not pass through
// the point itself (the two files put the interchange a little apart), the
// nearest labelled point of that route within kNearMissMiles is the same
// junction. Returns the joins made.
int join_named_routes(const std::vector<SourceRoute>& routes, const std::vector<std::vector<int>>& file_points,
                      const std::vector<std::vector<int>>& point_files, std::vector<int>* parent_of) {
  std::vector<int>& parent = *parent_of;
  constexpr double kNearMissMiles = 1.0;
  std::map<std::string, std::vector<int>> files_of_route;
  for (size_t r = 0; r < routes.size(); ++r) {
    files_of_route[routes[r].file.route].push_back(static_cast<int>(r));
  }
  auto shares_file = [&](int p, int q) {
    for (int f : point_files[p]) {
      if (std::find(point_files[q].begin(), point_files[q].end(), f) != point_files[q].end()) {
        return true;
      }
    }
    return false;
  };
  int joins = 0;
  for (size_t r = 0; r < routes.size(); ++r) {
    const SourceRoute& route = routes[r];
    for (size_t k = 0; k < route.points.size(); ++k) {
      const Waypoint& w = route.points[k];
      if (w.shaping || w.label[0] == '*') continue;
      int p = file_points[r][k];
      std::vector<std::string> labels{w.label};
      labels.insert(labels.end(), w.alternates.begin(), w.alternates.end());
      for (const std::string& label : labels) {
        if (label.empty() || label[0] == '*') continue;
        std::string name = named_route(label);
        auto found = files_of_route.find(name);
        if (name == route.file.route || found == files_of_route.end()) continue;
        bool passes = false;
        for (int f : point_files[p]) passes = passes || routes[f].file.route == name;
        if (passes) continue;
        int best = -1;
        double best_miles = kNearMissMiles;
        for (int f : found->second) {
          for (size_t j = 0; j < routes[f].points.size(); ++j) {
            const Waypoint& q = routes[f].points[j];
            if (q.shaping || q.label[0] == '*') continue;
            double miles = great_circle_miles(w.lat, w.lon, q.lat, q.lon);
            if (miles < best_miles) {
              best_miles = miles;
              best = file_points[f][j];
            }
          }
        }
        if (best < 0 || best == p || shares_file(p, best)) continue;
        int a = find_root(parent, p), b = find_root(parent, best);
        if (a != b) {
          parent[std::max(a, b)] = std::min(a, b);
          ++joins;
        }
        break;
      }
    }
  }
  return joins;
}

// The interchanges the junction table names.
BuildStatus join_table_junctions(const std::vector<SourceRoute>& routes,
                                 const std::vector<std::vector<int>>& file_points,
                                 const std::vector<JoinedJunction>& junctions, std::vector<int>* parent_of) {
  std::vector<int>& parent = *parent_of;
  auto labelled_point = [&](const std::string& root, const std::string& label) {
    for (size_t r = 0; r < routes.size(); ++r) {
      if (routes[r].file.root != root) continue;
      for (size_t k = 0; k < routes[r].points.size(); ++k) {
        if (routes[r].points[k].label == label) return file_points[r][k];
      }
    }
    return -1;
  };
  for (const JoinedJunction& j : junctions) {
    int a = labelled_point(j.root_a, j.label_a), b = labelled_point(j.root_b, j.label_b);
    if (a < 0 || b < 0) {
      return build_failure("junction " + j.root_a + " " + j.label_a + " " + j.root_b + " " + j.label_b +
                           ": label not found in the route file");
    }
    a = find_root(parent, a);
    b = find_root(parent, b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
  return {};
}

// Every point's canonical point: the named routes, the crossings and the
// junction table joined, with a note of each for the report.
BuildResult<std::vector<int>> canonical_points(const std::vector<SourceRoute>& routes,
                                               const std::vector<std::vector<int>>& file_points, size_t point_count,
                                               const std::vector<JoinedJunction>& junctions,
                                               std::vector<std::string>* notes) {
  std::vector<std::vector<int>> point_files(point_count);
  for (size_t r = 0; r < routes.size(); ++r) {
    for (int id : file_points[r]) {
      std::vector<int>& files = point_files[id];
      if (files.empty() || files.back() != static_cast<int>(r)) files.push_back(static_cast<int>(r));
    }
  }
  std::vector<int> parent(point_count);
  std::iota(parent.begin(), parent.end(), 0);
  const int joins = join_named_routes(routes, file_points, point_files, &parent);
  notes->push_back("junctions joined where the files place them apart (within 1 mile): " +
                       std::to_string(joins));
  CrossingJoins crossings = join_crossings(routes, file_points, point_files, &parent);
  notes->push_back("interchanges joined where two routes cross with a real point of each within " +
                       std::to_string(kCrossingMiles).substr(0, 3) + " miles of the crossing: " +
                       std::to_string(crossings.joined) + "; crossings left apart as overpasses (a real "
                       "point near the crossing on one route or neither): " +
                       std::to_string(crossings.overpasses));
  BuildStatus tabled = join_table_junctions(routes, file_points, junctions, &parent);
  if (!tabled) return tabled;
  notes->push_back("junctions joined from the junction table: " +
                       std::to_string(junctions.size()));
  std::vector<int> canonical(point_count, 0);
  for (size_t p = 0; p < point_count; ++p) canonical[p] = find_root(parent, static_cast<int>(p));
  return canonical;
}

struct NearPick {
  int chain;
  int index;   // into the chain's points
  bool passing;   // a freeway's interchange at a town it passes
};

// Interchanges in the order places want them: for each place the nearest
// point of the network that could be a node, unless a node is nearer; the
// interchange that takes the most off the places' access comes first, a
// mile off a long access leg counting for more than one off a short leg
// (the gain is the drop in the square of the leg's miles): a place far from
// the network is served first. Before them all come the interchanges of a
// road that passes a place (within kPassingRoadMiles) whose nearest node
// lies more than kPassingNodeMiles away: its access leg would run as a
// straight line beside the road, over a mountain pass where the road winds
// (Vail on I-70 between exits 171 and 195).
std::vector<NearPick> interchanges_near(const std::vector<Chain>& chains,
                                        const std::vector<std::vector<int>>& candidates,
                                        const std::vector<Point>& points,
                                        const std::vector<int>& chain_state,
                                        const std::vector<PlacePoint>& places) {
  constexpr double kCell = 0.1;   // degrees
  constexpr int kReach = 3;       // cells searched around a place
  struct Spot {
    int point;
    int chain;   // -1: a node already
    int index;
    int state;
  };
  std::vector<Spot> spots;
  for (size_t c = 0; c < chains.size(); ++c) {
    int st = chain_state[c];
    spots.push_back(Spot{chains[c].points.front(), -1, 0, st});
    spots.push_back(Spot{chains[c].points.back(), -1, 0, st});
    for (int k : chains[c].splits) spots.push_back(Spot{chains[c].points[k], -1, 0, st});
    for (int k : candidates[c]) spots.push_back(Spot{chains[c].points[k], static_cast<int>(c), k, st});
  }
  auto cell_of = [&](double lat, double lon) {
    return std::pair<int, int>{static_cast<int>(std::floor(lat / kCell)),
                               static_cast<int>(std::floor(lon / kCell))};
  };
  std::map<std::pair<int, int>, std::vector<int>> grid;
  for (size_t i = 0; i < spots.size(); ++i) {
    const Point& p = points[spots[i].point];
    grid[cell_of(p.lat, p.lon)].push_back(static_cast<int>(i));
  }
  // What an interchange gives: the drop in the square of the access miles
  // of the places it is nearest to, against the nearest node they have already.
  constexpr double kFarNodeMiles = 25.0;
  std::vector<double> gain(spots.size(), 0.0);
  std::vector<char> passing(spots.size(), 0);
  // Where a freeway passes a town: the nearest of the freeway's own nodes.
  auto chain_node_miles = [&](const PlacePoint& place, int chain) {
    const Chain& c = chains[static_cast<size_t>(chain)];
    auto miles_to = [&](int point) {
      const Point& p = points[static_cast<size_t>(point)];
      return great_circle_miles(place.lat, place.lon, p.lat, p.lon);
    };
    double miles = std::min(miles_to(c.points.front()), miles_to(c.points.back()));
    for (int k : c.splits) miles = std::min(miles, miles_to(c.points[static_cast<size_t>(k)]));
    return miles;
  };
  // The least extra road a trip that passes point index of a freeway pays
  // for entering it at one of the freeway's own nodes instead.
  auto chain_node_extra = [&](const PlacePoint& place, int chain, int index, double exit_miles) {
    const Chain& c = chains[static_cast<size_t>(chain)];
    auto extra_at = [&](int k) {
      const Point& p = points[static_cast<size_t>(c.points[static_cast<size_t>(k)])];
      return kLocalRoadFactor * (great_circle_miles(place.lat, place.lon, p.lat, p.lon) - exit_miles) +
             std::fabs(c.cum[static_cast<size_t>(k)] - c.cum[static_cast<size_t>(index)]);
    };
    double extra = std::min(extra_at(0), extra_at(static_cast<int>(c.points.size()) - 1));
    for (int k : c.splits) extra = std::min(extra, extra_at(k));
    return extra;
  };
  for (const PlacePoint& place : places) {
    auto [row, col] = cell_of(place.lat, place.lon);
    // The place's own state first, as its access prefers it.
    int best = -1, best_own = -1, passing_spot = -1;
    double best_miles = 0, own_miles = 0, node_miles = kFarNodeMiles, own_node_miles = kFarNodeMiles;
    const bool city = place.population >= kPassingCityPopulation;
    double passing_miles = city ? kPassingCityRoadMiles : kPassingRoadMiles;
    for (int dr = -kReach; dr <= kReach; ++dr) {
      for (int dc = -kReach; dc <= kReach; ++dc) {
        auto found = grid.find({row + dr, col + dc});
        if (found == grid.end()) continue;
        for (int i : found->second) {
          const Point& p = points[spots[i].point];
          double miles = great_circle_miles(place.lat, place.lon, p.lat, p.lon);
          bool own = spots[i].state == place.state;
          if (spots[i].chain < 0) {
            node_miles = std::min(node_miles, miles);
            if (own) own_node_miles = std::min(own_node_miles, miles);
          }
          if (best < 0 || miles < best_miles || (miles == best_miles && i < best)) {
            best = i;
            best_miles = miles;
          }
          if (own && (best_own < 0 || miles < own_miles || (miles == own_miles && i < best_own))) {
            best_own = i;
            own_miles = miles;
          }
          if (own && spots[i].chain >= 0 && miles <= passing_miles &&
              (passing_spot < 0 || miles < passing_miles || i < passing_spot)) {
            const std::vector<char>& freeway = chains[static_cast<size_t>(spots[i].chain)].freeway;
            const size_t k = static_cast<size_t>(spots[i].index);
            if (freeway[k - 1] || freeway[k]) {
              passing_spot = i;
              passing_miles = miles;
            }
          }
        }
      }
    }
    if (best_own >= 0) {
      best = best_own;
      best_miles = own_miles;
      node_miles = own_node_miles;
    }
    if (best >= 0 && spots[best].chain >= 0 && node_miles > best_miles) {
      gain[best] += node_miles * node_miles - best_miles * best_miles;
    }
    if (passing_spot >= 0 && place.population >= kPassingTownPopulation) {
      const Spot& spot = spots[passing_spot];
      const bool far = city ? chain_node_extra(place, spot.chain, spot.index, passing_miles) > kPassingCityExtraMiles
                            : node_miles > kPassingNodeMiles && chain_node_miles(place, spot.chain) > kPassingNodeMiles;
      if (far) passing[passing_spot] = 1;
    }
  }
  std::vector<int> order;
  for (size_t i = 0; i < spots.size(); ++i) {
    if (gain[i] > 0 || passing[i]) order.push_back(static_cast<int>(i));
  }
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    if (passing[a] != passing[b]) return passing[a] > passing[b];
    if (gain[a] != gain[b]) return gain[a] > gain[b];
    return a < b;
  });
  std::vector<NearPick> picks;
  for (int i : order) picks.push_back(NearPick{spots[i].chain, spots[i].index, passing[i] != 0});
  return picks;
}

// Keeps the chains of the largest connected piece (by nodes) and notes the
// files of the others; returns the nodes of the piece kept.
int32_t keep_largest_piece(const std::vector<SourceRoute>& routes, const std::vector<Segment>& segments,
                           const std::vector<char>& core, std::vector<Chain>* chains,
                           std::vector<std::string>* notes) {
  std::vector<int> parent(core.size());
  std::iota(parent.begin(), parent.end(), 0);
  for (const Chain& c : *chains) {
    int a = find_root(parent, c.points.front());
    int b = find_root(parent, c.points.back());
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
  std::map<int, int> piece_nodes;
  for (size_t p = 0; p < core.size(); ++p) {
    if (core[p]) ++piece_nodes[find_root(parent, static_cast<int>(p))];
  }
  int main_piece = -1, main_size = 0;
  for (auto [root, count] : piece_nodes) {
    if (count > main_size) {
      main_piece = root;
      main_size = count;
    }
  }
  std::map<int, std::vector<std::string>> piece_files;
  std::map<int, std::vector<int>> piece_points;
  for (const Chain& c : *chains) {
    int root = find_root(parent, c.points.front());
    if (root == main_piece) continue;
    std::vector<std::string>& files = piece_files[root];
    files.push_back(routes[segments[c.segment].winner].file.root);
    for (int p : c.points) piece_points[root].push_back(p);
  }
  int dropped_points = 0;
  for (auto& [root, files] : piece_files) {
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    std::vector<int>& pts = piece_points[root];
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    dropped_points += static_cast<int>(pts.size());
    std::string line = "dropped, not connected: " + std::to_string(pts.size()) + " points on";
    for (const std::string& f : files) line += " " + f;
    notes->push_back(line);
  }
  notes->push_back("dropped " + std::to_string(piece_files.size()) + " unconnected pieces, " +
                   std::to_string(dropped_points) + " points");
  std::vector<Chain> kept;
  for (Chain& c : *chains) {
    if (find_root(parent, c.points.front()) == main_piece) kept.push_back(std::move(c));
  }
  chains->swap(kept);
  int32_t core_nodes = 0;
  for (size_t p = 0; p < core.size(); ++p) {
    if (core[p] && find_root(parent, static_cast<int>(p)) == main_piece) ++core_nodes;
  }
  return core_nodes;
}

// The segments of the files between the merged points: each step of a file
// once, with the route a driver follows there, its tolls, truck closures
// and whether it runs between numbered exits.
BuildStatus add_file_segments(const NetworkSources& sources, const std::vector<std::vector<int>>& file_points,
                              std::vector<Point>* point_list, std::vector<Segment>* segment_list) {
  const std::vector<SourceRoute>& routes = sources.routes;
  std::vector<Point>& points = *point_list;
  std::vector<Segment>& segments = *segment_list;
  std::unordered_map<uint64_t, int> segment_ids;
  for (size_t r = 0; r < routes.size(); ++r) {
    const SourceRoute& route = routes[r];
    std::vector<int> seq;
    std::vector<int> orig_to_seq(route.points.size());
    std::vector<double> step_miles;   // along the file's own coordinates
    for (size_t k = 0; k < route.points.size(); ++k) {
      const Waypoint& w = route.points[k];
      int id = file_points[r][k];
      if (!w.shaping && w.label[0] != '*') points[id].visible = true;
      if (k > 0) {
        const Waypoint& before = route.points[k - 1];
        double miles = great_circle_miles(before.lat, before.lon, w.lat, w.lon);
        if (seq.back() == id) {
          if (!step_miles.empty()) step_miles.back() += miles;
        } else {
          step_miles.push_back(miles);
        }
      }
      if (seq.empty() || seq.back() != id) seq.push_back(id);
      orig_to_seq[k] = static_cast<int>(seq.size()) - 1;
    }
    if (seq.empty()) continue;
    points[seq.front()].file_end = true;
    points[seq.back()].file_end = true;
    BuildResult<std::vector<char>> toll = mark_tolls(route, orig_to_seq, sources.tolls, seq.size(), route.file.toll);
    if (!toll) return toll.status();
    BuildResult<std::vector<char>> closed = mark_tolls(route, orig_to_seq, sources.truck_closed, seq.size(), false);
    if (!closed) return closed.status();
    BuildResult<std::vector<char>> shaped = mark_tolls(route, orig_to_seq, sources.freeways,
                                                       seq.size(), false);
    if (!shaped) return shaped.status();
    const ExitSides exits = exit_sides(route, orig_to_seq, seq.size());
    // A freeway file (most points number exits) is freeway up to its other junctions.
    const bool file_freeway = file_is_freeway(route);
    for (size_t k = 0; k + 1 < seq.size(); ++k) {
      int a = std::min(seq[k], seq[k + 1]);
      int b = std::max(seq[k], seq[k + 1]);
      uint64_t key = static_cast<uint64_t>(a) << 32 | static_cast<uint32_t>(b);
      auto [it, added] = segment_ids.emplace(key, static_cast<int>(segments.size()));
      if (added) {
        Segment s{a, b, static_cast<int>(r), false, step_miles[k]};
        segments.push_back(s);
        points[a].segments.push_back(it->second);
        points[b].segments.push_back(it->second);
      }
      Segment& s = segments[it->second];
      if ((*toll)[k]) s.toll = true;
      if ((*closed)[k]) s.truck_closed = true;
      if ((exits.before[k] && exits.after[k + 1]) ||
          (file_freeway && (exits.before[k] || exits.after[k + 1])) || (*shaped)[k]) {
        s.freeway = true;
      }
      if (route_precedes(routes[r].file, routes[s.winner].file)) s.winner = static_cast<int>(r);
    }
  }

  return {};
}

// The points the topology needs as nodes: a junction, a file's end, or
// where the kind of road changes.
std::vector<char> core_points(const std::vector<SourceRoute>& routes, const std::vector<int>& file_route_id,
                              const std::vector<Point>& points, const std::vector<Segment>& segments) {
  auto kind_of = [&](int s) {
    const Segment& seg = segments[s];
    return SegmentKind{file_route_id[seg.winner], routes[seg.winner].file.state,
                       seg.toll, seg.truck_closed};
  };

  std::vector<char> core(points.size(), 0);
  for (size_t p = 0; p < points.size(); ++p) {
    const Point& pt = points[p];
    if (pt.segments.empty()) continue;
    if (pt.segments.size() != 2 || pt.file_end ||
        !(kind_of(pt.segments[0]) == kind_of(pt.segments[1]))) {
      core[p] = 1;
    }
  }

  return core;
}

// Chains of segments from node to node; a closed ring without any node gets
// one at its first point (core).
std::vector<Chain> chains_between(const std::vector<Point>& points, const std::vector<Segment>& segments,
                                  std::vector<char>* core_marks) {
  std::vector<char>& core = *core_marks;
  std::vector<Chain> chains;
  std::vector<char> used(segments.size(), 0);
  auto walk = [&](int start, int first_segment) {
    Chain chain;
    chain.segment = first_segment;
    chain.points.push_back(start);
    chain.cum.push_back(0.0);
    int at = start, seg = first_segment;
    for (;;) {
      used[seg] = 1;
      const Segment& s = segments[seg];
      int next = s.a == at ? s.b : s.a;
      chain.points.push_back(next);
      chain.cum.push_back(chain.cum.back() + s.miles);
      chain.freeway.push_back(s.freeway ? 1 : 0);
      if (core[next]) break;
      const Point& np = points[next];
      seg = np.segments[0] == seg ? np.segments[1] : np.segments[0];
      at = next;
    }
    chains.push_back(std::move(chain));
  };
  for (size_t p = 0; p < points.size(); ++p) {
    if (!core[p]) continue;
    for (int s : points[p].segments) {
      if (!used[s]) walk(static_cast<int>(p), s);
    }
  }
  // Closed rings without any node: their first point becomes one.
  for (size_t s = 0; s < segments.size(); ++s) {
    if (used[s]) continue;
    core[segments[s].a] = 1;
    walk(segments[s].a, static_cast<int>(s));
  }

  return chains;
}

// What each node is, for its name: its state (of its first edge), and
// whether it lies on a state line, a toll's end or a junction of routes.
void mark_node_kinds(BuiltNetwork* out) {
  const int32_t node_count = static_cast<int32_t>(out->node_lat.size());
  out->node_state.assign(node_count, 0);
  for (int32_t n = 0; n < node_count; ++n) {
    uint32_t first = out->first_link[n], last = out->first_link[n + 1];
    if (first == last) continue;
    uint16_t e0 = out->link_edge[first];
    out->node_state[n] = out->edge_state[e0] % 49;
    for (uint32_t l = first + 1; l < last; ++l) {
      uint16_t e = out->link_edge[l];
      if (out->edge_state[e] % 49 != out->edge_state[e0] % 49) out->node_flags[n] |= kNodeStateLine;
      if ((out->edge_state[e] >= 49) != (out->edge_state[e0] >= 49)) {
        out->node_flags[n] |= kNodeTollChange;
      }
      if (out->edge_route[e] != out->edge_route[e0]) out->node_flags[n] |= kNodeRouteJunction;
    }
  }
}

}  // namespace

BuildResult<JoinedPoints> join_points(const std::vector<SourceRoute>& routes,
                                      const std::vector<JoinedJunction>& junctions) {
  JoinedPoints joined;
  // Points, merged by parsed coordinates.
  std::unordered_map<PointKey, int, PointKeyHash> point_ids;
  joined.file_points.resize(routes.size());
  for (size_t r = 0; r < routes.size(); ++r) {
    for (const Waypoint& w : routes[r].points) {
      PointKey key = point_key(w.lat, w.lon);
      auto [it, added] = point_ids.emplace(key, static_cast<int>(joined.lat.size()));
      if (added) {
        joined.lat.push_back(w.lat);
        joined.lon.push_back(w.lon);
      }
      joined.file_points[r].push_back(it->second);
    }
  }
  BuildResult<std::vector<int>> canonical =
      canonical_points(routes, joined.file_points, joined.lat.size(), junctions, &joined.notes);
  if (!canonical) return canonical.status();
  for (std::vector<int>& ids : joined.file_points) {
    for (int& id : ids) id = (*canonical)[id];
  }
  return joined;
}

BuildResult<CompactNetwork> compact_network(const NetworkSources& sources, JoinedPoints joined) {
  const std::vector<SourceRoute>& routes = sources.routes;
  CompactNetwork net;
  RouteIdentity identity = identify_routes(routes, sources.names);
  net.file_route_id = std::move(identity.file_route_id);
  net.route_names = std::move(identity.names);
  net.notes = std::move(joined.notes);
  std::vector<Point>& points = net.points;
  points.reserve(joined.lat.size());
  for (size_t p = 0; p < joined.lat.size(); ++p) {
    Point point;
    point.lat = joined.lat[p];
    point.lon = joined.lon[p];
    points.push_back(point);
  }
  BuildStatus segmented = add_file_segments(sources, joined.file_points, &points, &net.segments);
  if (!segmented) return segmented;
  const std::vector<Segment>& segments = net.segments;
  std::vector<char> core = core_points(routes, net.file_route_id, points, segments);
  std::vector<Chain> chains = chains_between(points, segments, &core);
  net.core_node_count = keep_largest_piece(routes, segments, core, &chains, &net.notes);
  net.chains = std::move(chains);
  net.core_edge_count = static_cast<int32_t>(net.chains.size());
  // A ring back to its own node needs a node inside it: no edge may end where it starts.
  for (Chain& c : net.chains) {
    if (c.points.front() == c.points.back()) {
      c.splits.push_back(static_cast<int>(c.points.size() / 2));
      ++net.core_node_count;
      ++net.core_edge_count;
    }
  }
  return net;
}

void add_place_interchanges(const NetworkSources& sources, const NetworkLimits& limits,
                            CompactNetwork* net) {
  std::vector<Chain>& chains = net->chains;
  std::vector<std::vector<int>> candidates(chains.size());
  for (size_t c = 0; c < chains.size(); ++c) {
    const Chain& ch = chains[c];
    for (size_t k = 1; k + 1 < ch.points.size(); ++k) {
      if (net->points[ch.points[k]].visible) candidates[c].push_back(static_cast<int>(k));
    }
    net->interchange_candidates += static_cast<int32_t>(candidates[c].size());
  }
  // Each interchange adds a node and an edge.
  int32_t place_room = std::min(limits.max_nodes - net->core_node_count, limits.max_edges - net->core_edge_count) -
                       net->interchanges_near_places;
  std::vector<int> chain_state(chains.size());
  for (size_t c = 0; c < chains.size(); ++c) {
    chain_state[c] = sources.routes[net->segments[chains[c].segment].winner].file.state;
  }
  for (const NearPick& pick : interchanges_near(chains, candidates, net->points, chain_state, sources.places)) {
    if (place_room <= 0) break;
    std::vector<int>& splits = chains[pick.chain].splits;
    if (std::find(splits.begin(), splits.end(), pick.index) != splits.end()) continue;
    splits.push_back(pick.index);
    --place_room;
    ++net->interchanges_near_places;
    net->interchanges_at_passing_towns += pick.passing;
  }
}

void group_links(BuiltNetwork* out) {
  const size_t node_count = out->node_lat.size();
  const size_t edge_count = out->edge_from.size();
  out->first_link.assign(node_count + 1, 0);
  for (size_t e = 0; e < edge_count; ++e) {
    ++out->first_link[out->edge_from[e] + 1];
    ++out->first_link[out->edge_to[e] + 1];
  }
  for (size_t n = 0; n < node_count; ++n) out->first_link[n + 1] += out->first_link[n];
  out->link_node.assign(2 * edge_count, 0);
  out->link_edge.assign(2 * edge_count, 0);
  std::vector<uint32_t> fill(out->first_link.begin(), out->first_link.end() - 1);
  for (size_t e = 0; e < edge_count; ++e) {
    int32_t a = out->edge_from[e], b = out->edge_to[e];
    out->link_node[fill[a]] = static_cast<uint16_t>(b);
    out->link_edge[fill[a]++] = static_cast<uint16_t>(e);
    out->link_node[fill[b]] = static_cast<uint16_t>(a);
    out->link_edge[fill[b]++] = static_cast<uint16_t>(e);
  }
}

BuildResult<BuiltNetwork> lay_out_network(const NetworkSources& sources, const CompactNetwork& net) {
  const std::vector<SourceRoute>& routes = sources.routes;
  const std::vector<Point>& points = net.points;
  const std::vector<Segment>& segments = net.segments;
  BuiltNetwork built;
  built.point_count = static_cast<int32_t>(points.size());
  built.core_node_count = net.core_node_count;
  built.core_edge_count = net.core_edge_count;
  built.interchange_candidates = net.interchange_candidates;
  built.interchanges_near_places = net.interchanges_near_places;
  built.interchanges_at_passing_towns = net.interchanges_at_passing_towns;
  built.notes = net.notes;

  // Number the nodes in point order.
  std::vector<int32_t> node_of(points.size(), -1);
  std::vector<char> is_interchange(points.size(), 0);
  std::vector<std::vector<int>> splits(net.chains.size());
  for (size_t c = 0; c < net.chains.size(); ++c) {
    const Chain& chain = net.chains[c];
    splits[c] = chain.splits;
    std::sort(splits[c].begin(), splits[c].end());
    node_of[chain.points.front()] = 0;
    node_of[chain.points.back()] = 0;
    for (int s : splits[c]) {
      node_of[chain.points[s]] = 0;
      is_interchange[chain.points[s]] = 1;
    }
  }
  int32_t node_count = 0;
  for (size_t p = 0; p < points.size(); ++p) {
    if (node_of[p] == 0) {
      node_of[p] = node_count++;
      built.node_lat.push_back(points[p].lat);
      built.node_lon.push_back(points[p].lon);
      built.node_flags.push_back(is_interchange[p] ? kNodeInterchange : 0);
    }
  }

  // Route numbers of named routes: the names in use, in alphabetical order.
  std::map<int, int> name_number;
  for (const Chain& c : net.chains) {
    int id = net.file_route_id[segments[c.segment].winner];
    if (id >= 100000) name_number.emplace(id, 0);
  }
  if (name_number.size() > 999) return build_failure("more than 999 route names");
  for (auto& [id, number] : name_number) {
    built.route_names.push_back(net.route_names[id - 100000]);
    number = 5000 + static_cast<int>(built.route_names.size());
  }

  // Edges.
  built.shape_first.push_back(0);
  std::map<std::string, SystemShare> shares;
  for (size_t ci = 0; ci < net.chains.size(); ++ci) {
    const Chain& c = net.chains[ci];
    const Segment& s = segments[c.segment];
    int id = net.file_route_id[s.winner];
    uint16_t route = static_cast<uint16_t>(id >= 100000 ? name_number[id] : id);
    uint16_t state = static_cast<uint16_t>(routes[s.winner].file.state + (s.toll ? 49 : 0));
    std::vector<int> bounds{0};
    for (int k : splits[ci]) bounds.push_back(k);
    bounds.push_back(static_cast<int>(c.points.size()) - 1);
    for (size_t b = 0; b + 1 < bounds.size(); ++b) {
      double tenths = std::round((c.cum[bounds[b + 1]] - c.cum[bounds[b]]) *
                                 kLengthCorrection[routes[s.winner].file.kind] * 10.0);
      if (tenths > 65535) {
        return build_failure("an edge on " + routes[s.winner].file.root + " is longer than 6553.5 miles");
      }
      built.edge_from.push_back(node_of[c.points[bounds[b]]]);
      built.edge_to.push_back(node_of[c.points[bounds[b + 1]]]);
      built.edge_length.push_back(static_cast<uint16_t>(tenths));
      SystemShare& share = shares[routes[s.winner].file.system];
      ++share.edges;
      share.miles += tenths / 10.0;
      built.edge_state.push_back(state);
      built.edge_route.push_back(route);
      built.edge_kind.push_back(static_cast<uint8_t>(routes[s.winner].file.kind));
      double freeway_miles = 0;
      for (int k = bounds[b]; k < bounds[b + 1]; ++k) {
        if (c.freeway[k]) freeway_miles += c.cum[k + 1] - c.cum[k];
      }
      uint8_t road = 0;
      if (freeway_miles * 2 >= c.cum[bounds[b + 1]] - c.cum[bounds[b]]) road |= kRoadFreeway;
      if (s.truck_closed) road |= kRoadTruckClosed;
      built.edge_road.push_back(road);
      for (int k = bounds[b]; k <= bounds[b + 1]; ++k) {
        built.shape_lat.push_back(points[c.points[k]].lat);
        built.shape_lon.push_back(points[c.points[k]].lon);
      }
      built.shape_first.push_back(static_cast<uint32_t>(built.shape_lat.size()));
    }
  }
  for (auto& [system, share] : shares) {
    share.system = system;
    built.system_shares.push_back(share);
  }
  group_links(&built);

  mark_node_kinds(&built);
  return built;
}

int join_loose_ends(std::vector<SourceRoute>* loose_of,
                    const std::vector<const std::vector<SourceRoute>*>& others) {
  std::vector<SourceRoute>& loose = *loose_of;
  std::vector<const SourceRoute*> files;
  for (const SourceRoute& r : loose) files.push_back(&r);
  for (const std::vector<SourceRoute>* group : others) {
    for (const SourceRoute& r : *group) files.push_back(&r);
  }
  std::unordered_map<PointKey, int, PointKeyHash> point_files;   // files passing each point
  std::map<std::string, std::vector<int>> files_of_route;
  for (size_t r = 0; r < files.size(); ++r) {
    // Each file once at a point, however often it passes.
    std::vector<PointKey> keys;
    for (const Waypoint& w : files[r]->points) keys.push_back(point_key(w.lat, w.lon));
    std::sort(keys.begin(), keys.end(), [](const PointKey& a, const PointKey& b) {
      return std::tie(a.lat_bits, a.lon_bits) < std::tie(b.lat_bits, b.lon_bits);
    });
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const PointKey& k : keys) ++point_files[k];
    files_of_route[files[r]->file.route].push_back(static_cast<int>(r));
  }
  int joined = 0;
  for (size_t r = 0; r < loose.size(); ++r) {
    for (bool front : {true, false}) {
      std::vector<Waypoint>& pts = loose[r].points;
      const Waypoint end = front ? pts.front() : pts.back();
      if (point_files[point_key(end.lat, end.lon)] > 1) continue;
      const Waypoint* best = nullptr;
      double best_miles = kLooseEndMiles;
      std::vector<std::string> labels{end.label};
      labels.insert(labels.end(), end.alternates.begin(), end.alternates.end());
      for (const std::string& label : labels) {
        if (label.empty() || label[0] == '*' || label[0] == '+') continue;
        auto found = files_of_route.find(named_route(label));
        if (found == files_of_route.end()) continue;
        for (int f : found->second) {
          // A bannered route names its parent, whose route field it shares.
          const RouteFile& other = files[f]->file;
          if (other.route == loose[r].file.route && other.banner == loose[r].file.banner) continue;
          for (const Waypoint& q : files[f]->points) {
            if (q.shaping || q.label[0] == '*') continue;
            const double miles = great_circle_miles(end.lat, end.lon, q.lat, q.lon);
            if (miles < best_miles) {
              best_miles = miles;
              best = &q;
            }
          }
        }
      }
      if (best == nullptr) continue;
      const Waypoint junction{end.label, best->lat, best->lon, false, {}};
      Waypoint& old_end = front ? pts.front() : pts.back();
      old_end.label = "+" + old_end.label;
      old_end.shaping = true;
      if (front) {
        pts.insert(pts.begin(), junction);
      } else {
        pts.push_back(junction);
      }
      ++point_files[point_key(junction.lat, junction.lon)];
      ++joined;
    }
  }
  return joined;
}

BuildResult<BuiltNetwork> build_network(const NetworkSources& sources, const NetworkLimits& limits) {
  BuildResult<JoinedPoints> joined = join_points(sources.routes, sources.junctions);
  if (!joined) return joined.status();
  BuildResult<CompactNetwork> compact = compact_network(sources, std::move(*joined));
  if (!compact) return compact.status();
  const int32_t nodes = compact->core_node_count, edges = compact->core_edge_count;
  if (nodes > limits.max_nodes || edges > limits.max_edges) {
    return build_failure("the junctions alone need " + std::to_string(nodes) + " nodes and " +
                         std::to_string(edges) + " edges; the network files hold at most " +
                         std::to_string(limits.max_nodes) + " nodes and " +
                         std::to_string(limits.max_edges) + " edges");
  }
  add_place_interchanges(sources, limits, &*compact);
  return lay_out_network(sources, *compact);
}

std::string named_route(const std::string& label) {
  size_t start = !label.empty() && label[0] == '+' ? 1 : 0;
  size_t end = label.find_first_of("(/_", start);
  return label.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool is_exit_label(const std::string& label) {
  return !label.empty() && label[0] >= '0' && label[0] <= '9';
}

bool file_is_freeway(const SourceRoute& route) {
  int visible = 0, exits = 0;
  for (const Waypoint& w : route.points) {
    if (w.shaping) continue;
    ++visible;
    if (is_exit_label(w.label)) ++exits;
  }
  return visible >= 3 && exits * 2 >= visible;
}

double route_files_miles(const std::vector<SourceRoute>& routes,
                         const std::vector<std::string>& route_fields, const std::string& system) {
  double miles = 0;
  for (const SourceRoute& r : routes) {
    if (r.file.system != system || !r.file.banner.empty()) continue;
    if (std::find(route_fields.begin(), route_fields.end(), r.file.route) == route_fields.end()) {
      continue;
    }
    for (size_t k = 0; k + 1 < r.points.size(); ++k) {
      miles += great_circle_miles(r.points[k].lat, r.points[k].lon, r.points[k + 1].lat,
                                  r.points[k + 1].lon);
    }
  }
  return miles;
}
