#include "builder/freeway_shape.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "builder/line_crossings.h"
#include "builder/point_key.h"

namespace {

// Within these distances of a crossing a file has a junction there after all:
// a point it shares with the other file (along it), or a real point of its own.
constexpr double kSharedPointMiles = 0.5;
constexpr double kRealPointMiles = 0.25;
// Crossings closer together along a file than this are one grade separation
// (routes running together cross it at one bridge).
constexpr double kSeparationApartMiles = 0.2;

bool is_real(const Waypoint& w) { return !w.shaping && w.label[0] != '*'; }

// A crossing of file `file` without a junction: where it lies along the file,
// and the crossing file and where it lies along that one.
struct Separation {
  double at;
  int other;
  double other_at;
};

struct FileShape {
  std::vector<double> cum;                 // miles along the file at each point
  std::vector<Separation> separations;     // sorted by at
  std::vector<std::pair<int, int>> runs;   // first and last visible point of each run
};

}   // namespace

std::vector<FreewayRun> recognise_freeways(const std::vector<const SourceRoute*>& files,
                                           const std::vector<char>& known) {
  const size_t n = files.size();
  std::vector<FileShape> shape(n);
  std::unordered_map<PointKey, std::vector<int>, PointKeyHash> point_files;
  for (size_t f = 0; f < n; ++f) {
    const std::vector<Waypoint>& pts = files[f]->points;
    shape[f].cum.push_back(0.0);
    for (size_t k = 0; k < pts.size(); ++k) {
      if (k > 0) {
        shape[f].cum.push_back(shape[f].cum.back() + great_circle_miles(pts[k - 1].lat,
                                                                        pts[k - 1].lon, pts[k].lat,
                                                                        pts[k].lon));
      }
      std::vector<int>& at = point_files[point_key(pts[k].lat, pts[k].lon)];
      if (at.empty() || at.back() != static_cast<int>(f)) at.push_back(static_cast<int>(f));
    }
  }
  auto passes = [&](const Waypoint& w, int file) {
    const std::vector<int>& at = point_files[point_key(w.lat, w.lon)];
    return std::find(at.begin(), at.end(), file) != at.end();
  };
  auto is_junction = [&](const Waypoint& w) {
    return point_files[point_key(w.lat, w.lon)].size() > 1;
  };

  // Whether file f has a junction with file g near the crossing at (lat, lon),
  // `at` miles along f: a point they share, a real point of f, or a point of
  // f whose label names g's route (the files place the junction apart).
  auto junction_near = [&](int f, int g, double at, double lat, double lon) {
    const std::vector<Waypoint>& pts = files[f]->points;
    const std::vector<double>& cum = shape[f].cum;
    const std::string& other_route = files[g]->file.route;
    // The points within twice the farthest distance asked for, along the file.
    const size_t from = static_cast<size_t>(
        std::lower_bound(cum.begin(), cum.end(), at - 2 * kLooseEndMiles) - cum.begin());
    for (size_t k = from; k < pts.size() && cum[k] <= at + 2 * kLooseEndMiles; ++k) {
      const Waypoint& w = pts[k];
      if (std::fabs(cum[k] - at) <= kSharedPointMiles && passes(w, g)) return true;
      const double miles = great_circle_miles(lat, lon, w.lat, w.lon);
      if (!is_real(w) || miles > kLooseEndMiles) continue;
      if (miles <= kRealPointMiles) return true;
      if (named_route(w.label) == other_route) return true;
      for (const std::string& alternate : w.alternates) {
        if (!alternate.empty() && alternate[0] != '*' && named_route(alternate) == other_route)
          return true;
      }
    }
    return false;
  };

  std::vector<const std::vector<Waypoint>*> lines;
  for (const SourceRoute* f : files) lines.push_back(&f->points);
  for (const LineCrossing& x : line_crossings(lines)) {
    const int a = x.line_a, b = x.line_b;
    if (files[a]->file.route == files[b]->file.route) continue;
    const double at_a = shape[a].cum[x.step_a] +
                        x.u * (shape[a].cum[x.step_a + 1] - shape[a].cum[x.step_a]);
    const double at_b = shape[b].cum[x.step_b] +
                        x.v * (shape[b].cum[x.step_b + 1] - shape[b].cum[x.step_b]);
    if (junction_near(a, b, at_a, x.lat, x.lon) || junction_near(b, a, at_b, x.lat, x.lon))
      continue;
    shape[a].separations.push_back(Separation{at_a, b, at_b});
    shape[b].separations.push_back(Separation{at_b, a, at_a});
  }

  // Runs of points spaced like interchanges.
  for (size_t f = 0; f < n; ++f) {
    if (known[f]) continue;
    std::sort(shape[f].separations.begin(), shape[f].separations.end(),
              [](const Separation& p, const Separation& q) { return p.at < q.at; });
    const std::vector<Waypoint>& pts = files[f]->points;
    std::vector<int> visible;
    for (size_t k = 0; k < pts.size(); ++k) {
      if (is_real(pts[k])) visible.push_back(static_cast<int>(k));
    }
    size_t start = 0;
    for (size_t i = 1; i <= visible.size(); ++i) {
      const bool ends = i == visible.size() ||
                        (shape[f].cum[visible[i]] - shape[f].cum[visible[i - 1]] <
                             kInterchangeGapMiles &&
                         !(is_junction(pts[visible[i]]) && is_junction(pts[visible[i - 1]])));
      if (!ends) continue;
      if (i - 1 > start) shape[f].runs.push_back({visible[start], visible[i - 1]});
      start = i;
    }
  }

  std::vector<FreewayRun> found;
  std::vector<std::vector<std::pair<double, double>>> recognised(n);   // by file: miles from, to
  auto explained = [&](const Separation& s) {
    if (known[s.other]) return true;
    for (auto [from, to] : recognised[s.other]) {
      if (s.other_at >= from && s.other_at <= to) return true;
    }
    return false;
  };
  std::vector<std::vector<char>> taken(n);
  for (size_t f = 0; f < n; ++f) taken[f].assign(shape[f].runs.size(), 0);
  for (;;) {
    bool any = false;
    FreewayRun best{};
    double best_density = 0, best_gap = 0;
    size_t best_run = 0;
    for (size_t f = 0; f < n; ++f) {
      for (size_t r = 0; r < shape[f].runs.size(); ++r) {
        if (taken[f][r]) continue;
        const auto [first, last] = shape[f].runs[r];
        const double from = shape[f].cum[first], to = shape[f].cum[last], miles = to - from;
        int gaps = 0;
        for (int k = first; k <= last; ++k) gaps += k > first && is_real(files[f]->points[k]);
        if (miles < kFreewayRunMiles || miles / gaps < kFreewayMeanGapMiles) continue;
        int count = 0;
        double last_at = -1e9;
        for (const Separation& s : shape[f].separations) {
          if (s.at <= from || s.at >= to || explained(s)) continue;
          if (s.at - last_at >= kSeparationApartMiles) ++count;
          last_at = s.at;
        }
        if (count < kLeastSeparations || count * kMilesPerSeparation < miles) continue;
        const double density = count / miles, gap = miles / gaps;
        if (!any || density > best_density || (density == best_density && gap > best_gap)) {
          any = true;
          best = FreewayRun{static_cast<int>(f), first, last, count, miles};
          best_density = density;
          best_gap = gap;
          best_run = r;
        }
      }
    }
    if (!any) break;
    taken[best.file][best_run] = 1;
    recognised[best.file].push_back(
        {shape[best.file].cum[best.first], shape[best.file].cum[best.last]});
    found.push_back(best);
  }
  return found;
}
