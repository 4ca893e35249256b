#include "builder/line_crossings.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

std::vector<LineCrossing> line_crossings(const std::vector<const std::vector<Waypoint>*>& lines) {
  constexpr double kCell = 0.05;   // degrees
  constexpr int kMostCells = 64;   // a step over more cells is not looked at
  struct Step {
    int line;
    int k;   // from point k to k + 1
  };
  auto cell = [](double v) { return static_cast<int>(std::floor(v / kCell)); };
  std::map<std::pair<int, int>, std::vector<Step>> grid;
  for (size_t r = 0; r < lines.size(); ++r) {
    const std::vector<Waypoint>& pts = *lines[r];
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
      int r0 = cell(std::min(pts[k].lat, pts[k + 1].lat)),
          r1 = cell(std::max(pts[k].lat, pts[k + 1].lat));
      int c0 = cell(std::min(pts[k].lon, pts[k + 1].lon)),
          c1 = cell(std::max(pts[k].lon, pts[k + 1].lon));
      if ((r1 - r0 + 1) * (c1 - c0 + 1) > kMostCells) continue;
      for (int row = r0; row <= r1; ++row) {
        for (int col = c0; col <= c1; ++col)
          grid[{row, col}].push_back(Step{static_cast<int>(r), static_cast<int>(k)});
      }
    }
  }
  std::vector<LineCrossing> crossings;
  for (const auto& [where, steps] : grid) {
    for (size_t i = 0; i < steps.size(); ++i) {
      for (size_t j = i + 1; j < steps.size(); ++j) {
        const Step& s = steps[i];
        const Step& t = steps[j];
        if (s.line == t.line) continue;
        const Waypoint& a0 = (*lines[s.line])[s.k];
        const Waypoint& a1 = (*lines[s.line])[s.k + 1];
        const Waypoint& b0 = (*lines[t.line])[t.k];
        const Waypoint& b1 = (*lines[t.line])[t.k + 1];
        double dx1 = a1.lon - a0.lon, dy1 = a1.lat - a0.lat;
        double dx2 = b1.lon - b0.lon, dy2 = b1.lat - b0.lat;
        double den = dx1 * dy2 - dy1 * dx2;
        if (den == 0) continue;
        double u = ((b0.lon - a0.lon) * dy2 - (b0.lat - a0.lat) * dx2) / den;
        double v = ((b0.lon - a0.lon) * dy1 - (b0.lat - a0.lat) * dx1) / den;
        if (u <= 0 || u >= 1 || v <= 0 || v >= 1) continue;   // a shared end is no crossing
        double c = std::cos(a0.lat * 3.14159265358979 / 180.0);
        double sine = std::fabs(den) * c / (std::hypot(dx1 * c, dy1) * std::hypot(dx2 * c, dy2));
        if (sine < kCrossingLeastSine) continue;
        double lat = a0.lat + u * dy1, lon = a0.lon + u * dx1;
        if (std::pair<int, int>{cell(lat), cell(lon)} != where)
          continue;   // counted in its own cell
        crossings.push_back(LineCrossing{s.line, s.k, u, t.line, t.k, v, lat, lon});
      }
    }
  }
  return crossings;
}
