// A grid of points for nearest-point questions, over places, postal codes
// or network nodes: the builder asks it for the nearest points that pass a
// test, within a distance.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "builder/places_build.h"
#include "builder/waypoints.h"

constexpr double kPi = 3.14159265358979323846;
// The length of a degree of latitude, about 69.09 miles. A degree of longitude is this times the
// cosine of the latitude.
constexpr double kMilesPerDegree = kEarthRadiusMiles * kPi / 180.0;

// Cell r * cols + c owns items[first[cell]] up to but not including items[first[cell + 1]]. items
// holds point numbers, not coordinates, so a search needs the same lat_of and lon_of as the build.
// rows is 0 when there are no points.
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

// Sorts the points into cells by counting: find the extent, count the points of each cell, sum the
// counts into starting positions, then place each point. Within a cell the points stay in
// ascending order.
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
  // The extra row gives a point exactly on the far edge a cell: a span of two cells needs three
  // rows.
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
    // Counted one slot higher so that the running sum gives starts: cells with 2, 0 and 1 points
    // give first = 0, 2, 2, 3.
    ++counts[static_cast<size_t>(r * g->cols + c) + 1];
  }
  g->first.assign(cells + 1, 0);
  for (size_t k = 0; k < cells; ++k) g->first[k + 1] = g->first[k] + counts[k + 1];
  // A separate cursor for each cell, because first itself must stay unchanged.
  std::vector<int> fill(g->first.begin(), g->first.end() - 1);
  g->items.assign(static_cast<size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    g->items[static_cast<size_t>(fill[static_cast<size_t>(cell_of[static_cast<size_t>(i)])]++)] = i;
  }
}

// Borrows the arrays, so the owner must outlive the view and must not be refilled while it is in
// use.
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

inline GridView view_of(const PointGrid& g) {
  return {g.lat0, g.lon0, g.cell, g.rows, g.cols, g.max_abs_lat, g.first.data(), g.items.data()};
}

struct Near {
  double miles;
  int index;
  // Equal distances are settled by index, so the result does not depend on the order in which
  // cells are visited.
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
  // floor, because a cast alone rounds toward zero: -0.3 must become cell -1, not 0. The query may
  // lie outside the grid, but its coordinates must be finite.
  const int r0 = static_cast<int>(std::floor((lat - g.lat0) / g.cell));
  const int c0 = static_cast<int>(std::floor((lon - g.lon0) / g.cell));
  // Uses the highest latitude involved, where degrees of longitude are shortest, so the bound
  // below does not overstate a distance. The limit of 89 keeps it above zero.
  const double cos_min = std::cos(std::min(89.0, std::max(g.max_abs_lat, std::fabs(lat))) * kPi / 180.0);
  // The distance in cells to the farthest edge, so that the rings can cover the whole grid even
  // from outside.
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
      // Leaves out the corners, which the loop above has visited; a second visit would list their
      // points twice.
      for (int r = r0 - ring + 1; r <= r0 + ring - 1; ++r) {
        visit(r, c0 - ring);
        visit(r, c0 + ring);
      }
    }
    std::sort(best.begin(), best.end());
    if (best.size() > k) best.resize(k);
    // Every point of the next ring is at least `ring` whole cells away.
    const double bound = ring * g.cell * kMilesPerDegree * cos_min;
    // Strictly greater here and below, so a point at exactly the same distance in the next ring
    // can still win by its lower index.
    if (bound > max_miles) break;
    if (best.size() == k && bound > best.back().miles) break;
  }
  return best;
}

// The grid a place build keeps over its places.
inline GridView place_grid_view(const PlaceBuild& places) {
  // The cell size is the shared constant, so the arrays in the build must have been made with that
  // same size.
  return {places.grid_lat0,        places.grid_lon0,         kPlaceGridDegrees,
          places.grid_rows,        places.grid_cols,         places.grid_max_abs_lat,
          places.grid_first.data(), places.grid_places.data()};
}

