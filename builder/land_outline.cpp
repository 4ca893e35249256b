/*
 * Turns a TopoJSON outline into land pieces, then answers whether the road network reaches a given
 * point. Parsing resolves shared arcs into rings, gives each piece a bounding box and files the
 * ring edges in latitude bands, which the point lookups depend on. A lookup first tries the piece
 * enclosing the point, then the nearest shore within a limit. The largest connected group of route
 * files supplies the road points, and these and the bridged points mark the pieces they fall on.
 * Reach queries read those marks, after the list of roadless islands has had its say.
 */
#include "builder/land_outline.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "builder/data_tables.h"
#include "builder/waypoints.h"

namespace {

using nlohmann::json;

// A ring or line of arcs as points: arc i runs forwards, ~i backwards, and
// consecutive arcs share their end point.
bool append_arc(const std::vector<std::vector<std::pair<double, double>>>& arcs, int64_t index,
                LandRing* ring) {
  const bool reversed = index < 0;
  // The complement maps -1 to arc 0 and -3 to arc 2, so arc 0 can be reversed too, which a plain
  // minus sign could not express.
  const int64_t a = reversed ? ~index : index;
  if (a < 0 || static_cast<size_t>(a) >= arcs.size()) return false;
  const std::vector<std::pair<double, double>>& points = arcs[static_cast<size_t>(a)];
  for (size_t k = 0; k < points.size(); ++k) {
    const auto& [lon, lat] = points[reversed ? points.size() - 1 - k : k];
    if (k == 0 && !ring->lat.empty()) continue;   // the previous arc's end
    ring->lat.push_back(lat);
    ring->lon.push_back(lon);
  }
  return true;
}

// One polygon (an array of rings, each an array of arc indices) as a piece.
bool add_polygon(const json& rings, const std::vector<std::vector<std::pair<double, double>>>& arcs,
                 std::vector<LandPiece>* pieces) {
  if (!rings.is_array() || rings.empty()) return false;
  LandPiece piece;
  for (const json& r : rings) {
    if (!r.is_array()) return false;
    LandRing ring;
    for (const json& i : r) {
      if (!i.is_number_integer() || !append_arc(arcs, i.get<int64_t>(), &ring)) return false;
    }
    // A ring of fewer than three points encloses nothing, so it is dropped without failing the
    // polygon.
    if (ring.lat.size() < 3) continue;
    piece.rings.push_back(std::move(ring));
  }
  if (piece.rings.empty()) return true;
  // The box covers the first ring only. index_bands takes the latitude range from it and piece_at
  // compares box areas to choose between nested pieces.
  const LandRing& outer = piece.rings.front();
  piece.lat_min = *std::min_element(outer.lat.begin(), outer.lat.end());
  piece.lat_max = *std::max_element(outer.lat.begin(), outer.lat.end());
  piece.lon_min = *std::min_element(outer.lon.begin(), outer.lon.end());
  piece.lon_max = *std::max_element(outer.lon.begin(), outer.lon.end());
  pieces->push_back(std::move(piece));
  return true;
}

// Collections recurse, and the depth limit stops a deeply nested file from exhausting the stack.
// On false, pieces may already hold part of the object, so the caller must abandon the whole list.
bool add_geometry(const json& g, const std::vector<std::vector<std::pair<double, double>>>& arcs,
                  std::vector<LandPiece>* pieces, int depth) {
  if (!g.is_object() || depth > 8) return false;
  const std::string type = g.value("type", std::string());
  if (type == "GeometryCollection") {
    if (!g.contains("geometries") || !g["geometries"].is_array()) return false;
    for (const json& child : g["geometries"]) {
      if (!add_geometry(child, arcs, pieces, depth + 1)) return false;
    }
    return true;
  }
  if (type == "Polygon") return g.contains("arcs") && add_polygon(g["arcs"], arcs, pieces);
  if (type == "MultiPolygon") {
    if (!g.contains("arcs") || !g["arcs"].is_array()) return false;
    for (const json& polygon : g["arcs"]) {
      if (!add_polygon(polygon, arcs, pieces)) return false;
    }
    return true;
  }
  return true;   // points and lines are no land
}

// Rounds down rather than towards zero, so a latitude just south of band_lat0 gives -1 and not
// band 0. The result may lie outside the bands; callers must check or clamp it.
int band_of(const LandOutline& o, double lat) {
  return static_cast<int>(std::floor((lat - o.band_lat0) / kLandBandDegrees));
}

// Files every ring edge under the bands it spans.
void index_bands(LandOutline* o) {
  double lat_min = 90, lat_max = -90;
  for (const LandPiece& p : o->pieces) {
    lat_min = std::min(lat_min, p.lat_min);
    lat_max = std::max(lat_max, p.lat_max);
  }
  // Must be set before the first band_of call, since every band number counts from it. If the
  // northernmost latitude falls in band 7, eight bands are made.
  o->band_lat0 = lat_min;
  o->bands.assign(static_cast<size_t>(band_of(*o, lat_max)) + 1, {});
  for (size_t pi = 0; pi < o->pieces.size(); ++pi) {
    for (const LandRing& r : o->pieces[pi].rings) {
      const size_t n = r.lat.size();
      for (size_t k = 0; k < n; ++k) {
        // The last point joins back to the first. Where a ring already repeats its first point at
        // the end, this gives an edge of no length, which edge_miles and piece_at both tolerate.
        const size_t k2 = (k + 1) % n;
        const LandEdge e{static_cast<int>(pi), r.lat[k], r.lon[k], r.lat[k2], r.lon[k2]};
        const int b1 = std::max(0, band_of(*o, std::min(e.lat1, e.lat2)));
        const int b2 = std::min(static_cast<int>(o->bands.size()) - 1,
                                band_of(*o, std::max(e.lat1, e.lat2)));
        // The edge is copied into each band it spans, so piece_at finds every edge crossing a
        // latitude by reading a single band.
        for (int b = b1; b <= b2; ++b) o->bands[static_cast<size_t>(b)].push_back(e);
      }
    }
  }
}

// Miles from (lat, lon) to the edge, on a plane about the point.
double edge_miles(const LandEdge& e, double lat, double lon) {
  // Shrinks longitude differences to the scale of latitude: at 60 degrees north the cosine is 0.5,
  // so two degrees of longitude count as one.
  const double c = std::cos(lat * kPi / 180.0);
  const double ax = (e.lon1 - lon) * c, ay = e.lat1 - lat, bx = (e.lon2 - lon) * c,
               by = e.lat2 - lat;
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  // The nearest spot on the edge as a fraction of its length, held to 0..1 so that it stays
  // between the end points. An edge of no length uses its first point, avoiding a division by
  // zero.
  const double t = len2 == 0 ? 0 : std::clamp(-(ax * dx + ay * dy) / len2, 0.0, 1.0);
  return std::hypot(ax + t * dx, ay + t * dy) * kMilesPerDegree;
}

// The piece whose rings enclose the point an odd number of times (the
// smallest, should pieces nest), or -1.
int piece_at(const LandOutline& o, double lat, double lon) {
  const int b = band_of(o, lat);
  if (b < 0 || static_cast<size_t>(b) >= o.bands.size()) return -1;
  std::vector<std::pair<int, int>> crossings;   // piece, crossings to the east
  for (const LandEdge& e : o.bands[static_cast<size_t>(b)]) {
    // Counts a vertex at exactly this latitude once. For latitude 40, an edge from 39 to 40 is
    // skipped and one from 40 to 41 counts. Level edges are skipped as well, so the division below
    // never has a zero divisor.
    if ((e.lat1 > lat) == (e.lat2 > lat)) continue;
    const double x = e.lon1 + (lat - e.lat1) * (e.lon2 - e.lon1) / (e.lat2 - e.lat1);
    if (x <= lon) continue;
    auto found = std::find_if(crossings.begin(), crossings.end(),
                              [&](const auto& c) { return c.first == e.piece; });
    if (found == crossings.end()) {
      crossings.push_back({e.piece, 1});
    } else {
      ++found->second;
    }
  }
  int best = -1;
  double best_area = 0;
  for (const auto& [piece, count] : crossings) {
    // From inside a hole the line east crosses the hole's ring and the outer ring, two crossings,
    // so the point is not on that piece.
    if (count % 2 == 0) continue;
    const LandPiece& p = o.pieces[static_cast<size_t>(piece)];
    const double area = (p.lat_max - p.lat_min) * (p.lon_max - p.lon_min);
    if (best < 0 || area < best_area || (area == best_area && piece < best)) {
      best = piece;
      best_area = area;
    }
  }
  return best;
}

}   // namespace

// Every failure returns a message instead of a partial outline. Parsing with exceptions off makes
// malformed JSON a discarded value, caught by the first check.
BuildResult<LandOutline> parse_land_outline(const std::string& topojson) {
  const json t = json::parse(topojson, nullptr, false);
  if (t.is_discarded() || !t.is_object() || t.value("type", std::string()) != "Topology" ||
      !t.contains("arcs") || !t["arcs"].is_array() || !t.contains("objects") ||
      !t["objects"].is_object()) {
    return build_failure("not a TopoJSON topology");
  }
  double scale[2] = {1, 1}, translate[2] = {0, 0};
  const bool quantised = t.contains("transform");
  if (quantised) {
    const json& tr = t["transform"];
    if (!tr.is_object() || !tr.contains("scale") || !tr.contains("translate") ||
        !tr["scale"].is_array() || !tr["translate"].is_array() || tr["scale"].size() != 2 ||
        tr["translate"].size() != 2) {
      return build_failure("a TopoJSON transform without its scale and translation");
    }
    for (size_t i = 0; i < 2; ++i) {
      if (!tr["scale"][i].is_number() || !tr["translate"][i].is_number())
        return build_failure("a bad transform");
      scale[i] = tr["scale"][i].get<double>();
      translate[i] = tr["translate"][i].get<double>();
    }
  }
  std::vector<std::vector<std::pair<double, double>>> arcs;
  for (const json& arc : t["arcs"]) {
    if (!arc.is_array()) return build_failure("an arc that is not a list of positions");
    std::vector<std::pair<double, double>> points;
    // Quantised positions are steps from the one before, and the sum starts afresh with each arc.
    // With scale 0.5 and translation -100, x steps of 10 and 2 give longitudes -95 and -94.
    double x = 0, y = 0;
    for (const json& pos : arc) {
      if (!pos.is_array() || pos.size() < 2 || !pos[0].is_number() || !pos[1].is_number()) {
        return build_failure("a position that is not two numbers");
      }
      if (quantised) {
        x += pos[0].get<double>();
        y += pos[1].get<double>();
        points.push_back({x * scale[0] + translate[0], y * scale[1] + translate[1]});
      } else {
        points.push_back({pos[0].get<double>(), pos[1].get<double>()});
      }
      const auto& [lon, lat] = points.back();
      // Keeps infinities and wild values out of the band arithmetic, where they would yield
      // unusable band numbers.
      if (!std::isfinite(lon) || !std::isfinite(lat) || std::fabs(lon) > 180 ||
          std::fabs(lat) > 90) {
        return build_failure("a position outside the globe");
      }
    }
    arcs.push_back(std::move(points));
  }
  LandOutline outline;
  for (const auto& [name, object] : t["objects"].items()) {
    if (!add_geometry(object, arcs, &outline.pieces, 0))
      return build_failure("object " + name + " is not a geometry of arcs");
  }
  if (outline.pieces.empty()) return build_failure("the outline holds no polygon");
  // Needs at least one piece: with none, the starting limits of 90 and -90 would stay and give a
  // negative band count.
  index_bands(&outline);
  return outline;
}

BuildResult<LandOutline> read_land_outline(const std::string& path) {
  BuildResult<std::string> text = read_text_file(path);
  if (!text) return build_failure("cannot read the land outline " + path);
  BuildResult<LandOutline> outline = parse_land_outline(*text);
  if (!outline) return build_failure(path + ": " + outline.error());
  return outline;
}

// Returns a piece index or -1. A point on land gets its enclosing piece even if another shore is
// closer; shore_miles matters only off the land.
int land_piece_near(const LandOutline& outline, double lat, double lon, double shore_miles) {
  if (outline.bands.empty() || !std::isfinite(lat) || !std::isfinite(lon)) return -1;
  const int on = piece_at(outline, lat, lon);
  if (on >= 0) return on;
  // Rounded up so that no edge within range is missed: a distance worth 1.2 bands searches two
  // bands either side.
  const int reach = static_cast<int>(std::ceil(shore_miles / kMilesPerDegree / kLandBandDegrees));
  const int b0 = band_of(outline, lat);
  int best = -1;
  // Starting at the limit lets an edge at exactly shore_miles still count. Equal distances go to
  // the lowest piece, so the order of edges does not affect the answer.
  double best_miles = shore_miles;
  for (int b = std::max(0, b0 - reach);
       b <= b0 + reach && b < static_cast<int>(outline.bands.size()); ++b) {
    for (const LandEdge& e : outline.bands[static_cast<size_t>(b)]) {
      const double miles = edge_miles(e, lat, lon);
      if (miles <= best_miles &&
          (best < 0 || miles < best_miles || (miles == best_miles && e.piece < best))) {
        best = e.piece;
        best_miles = miles;
      }
    }
  }
  return best;
}

// Both outputs are cleared first and stay empty if the join fails or there are no routes.
void joined_road_points(const std::vector<SourceRoute>& routes,
                        const std::vector<SourceRoute>& state_routes,
                        const std::vector<JoinedJunction>& junctions, std::vector<double>* lat,
                        std::vector<double>* lon) {
  lat->clear();
  lon->clear();
  std::vector<SourceRoute> all = routes;
  all.insert(all.end(), state_routes.begin(), state_routes.end());
  BuildResult<JoinedPoints> joined = join_points(all, junctions);
  if (!joined || all.empty()) return;
  const size_t files = all.size();
  std::vector<int> parent(files);
  for (size_t i = 0; i < files; ++i) parent[i] = static_cast<int>(i);
  // Finds the group's lowest file, shortening the chain as it climbs. That holds because a merge
  // always hangs the higher root under the lower one.
  auto root = [&](int i) {
    while (parent[static_cast<size_t>(i)] != i) {
      i = parent[static_cast<size_t>(i)] =
          parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    }
    return i;
  };
  // Remembers the first file seen at each joined point; any later file there is merged into that
  // file's group.
  std::vector<int> file_at(joined->lat.size(), -1);
  for (size_t f = 0; f < files; ++f) {
    for (int p : joined->file_points[f]) {
      int& first = file_at[static_cast<size_t>(p)];
      if (first < 0) {
        first = static_cast<int>(f);
        continue;
      }
      const int a = root(first), b = root(static_cast<int>(f));
      if (a != b) parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
  }
  // The largest group by points; the lowest file of it on a tie.
  std::vector<size_t> points(files, 0);
  for (size_t f = 0; f < files; ++f)
    points[static_cast<size_t>(root(static_cast<int>(f)))] += all[f].points.size();
  // max_element returns the first maximum. If files 0 and 2 are joined with 5 and 4 points and
  // file 1 has 9, both groups total 9 and file 0's group wins.
  const int largest = static_cast<int>(std::max_element(points.begin(), points.end()) -
                                       points.begin());
  for (size_t f = 0; f < files; ++f) {
    if (root(static_cast<int>(f)) != largest) continue;
    for (const Waypoint& w : all[f].points) {
      lat->push_back(w.lat);
      lon->push_back(w.lon);
    }
  }
}

RoadLand road_land(const LandOutline* outline, std::vector<double> road_lat,
                   std::vector<double> road_lon,
                   const std::vector<std::pair<double, double>>& bridged,
                   std::vector<RoadlessIsland> roadless) {
  RoadLand land;
  // Only the pointer is kept, so the outline must outlive the returned RoadLand.
  land.outline = outline;
  land.roadless = std::move(roadless);
  land.road_lat = std::move(road_lat);
  land.road_lon = std::move(road_lon);
  if (outline == nullptr) return land;
  land.piece_reached.assign(outline->pieces.size(), 0);
  for (size_t i = 0; i < land.road_lat.size(); ++i) {
    // A road point too far from any piece marks nothing, but it still enters the grid below and
    // can serve road_reaches there.
    const int piece = land_piece_near(*outline, land.road_lat[i], land.road_lon[i], kShoreMiles);
    if (piece >= 0) land.piece_reached[static_cast<size_t>(piece)] = 1;
  }
  for (const auto& [lat, lon] : bridged) {
    const int piece = land_piece_near(*outline, lat, lon, kShoreMiles);
    if (piece >= 0) land.piece_reached[static_cast<size_t>(piece)] = 1;
  }
  // The grid refers to road points by index, so road_lat and road_lon must not be reordered or
  // resized afterwards.
  build_grid(
      static_cast<int>(land.road_lat.size()),
      [&](int i) { return land.road_lat[static_cast<size_t>(i)]; },
      [&](int i) { return land.road_lon[static_cast<size_t>(i)]; }, &land.road_grid);
  return land;
}

namespace {

bool road_point_within(const RoadLand& land, double lat, double lon, double miles) {
  return !nearest_points(
              view_of(land.road_grid), [&](int i) { return land.road_lat[static_cast<size_t>(i)]; },
              [&](int i) { return land.road_lon[static_cast<size_t>(i)]; },
              [](int) { return true; }, lat, lon, 1, miles)
              .empty();
}

}  // namespace

// Checks the roadless list against the road points: returns the index of the first island with a
// road point within its radius, or -1 if none has one.
int roadless_island_with_a_road(const RoadLand& land) {
  for (size_t i = 0; i < land.roadless.size(); ++i) {
    const RoadlessIsland& island = land.roadless[i];
    if (road_point_within(land, island.lat, island.lon, island.miles)) return static_cast<int>(i);
  }
  return -1;
}

// The order matters. Without an outline everything counts as reached; a roadless island then
// overrules any mark on its piece; and only a point near no piece falls back to the distance to a
// road point.
bool road_reaches(const RoadLand& land, double lat, double lon) {
  if (land.outline == nullptr) return true;
  for (const RoadlessIsland& island : land.roadless) {
    if (great_circle_miles(lat, lon, island.lat, island.lon) <= island.miles) return false;
  }
  const int piece = land_piece_near(*land.outline, lat, lon, kShoreMiles);
  if (piece >= 0) return land.piece_reached[static_cast<size_t>(piece)] != 0;
  return road_point_within(land, lat, lon, kShoreMiles);
}
