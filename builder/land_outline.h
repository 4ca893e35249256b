// Land and water at the coarse scale of the nation's outline (the Census
// Bureau's cartographic boundary at 1:10,000,000, as TopoJSON): which piece
// of land (the mainland, an island) a point lies on. The place access asks
// it whether a road of the network reaches the land a place lies on.
#pragma once
#include <string>
#include <vector>

#include "builder/build_result.h"
#include "builder/network_build.h"
#include "builder/point_grid.h"

// The outline is generalised: a shore may lie this far from where it is
// drawn (spits, keys and harbour piers are left out), so a point this close
// to a piece of land is taken to lie on it.
constexpr double kShoreMiles = 2.0;

struct LandRing {
  std::vector<double> lat;
  std::vector<double> lon;
};

// One piece of land: its outer ring, then its holes (lakes).
struct LandPiece {
  std::vector<LandRing> rings;
  double lat_min = 0, lat_max = 0, lon_min = 0, lon_max = 0;
};

// An edge of a ring, filed under the bands of latitude it spans.
struct LandEdge {
  int piece;
  double lat1, lon1, lat2, lon2;
};

struct LandOutline {
  std::vector<LandPiece> pieces;
  double band_lat0 = 0;
  std::vector<std::vector<LandEdge>> bands;   // of kLandBandDegrees each, from band_lat0
};

constexpr double kLandBandDegrees = 0.05;

// Reads the polygons and multipolygons of every object of a TopoJSON
// topology (arcs quantised by its transform, or absolute); each polygon is
// a piece. Fails on text that is not such a topology or holds no polygon.
BuildResult<LandOutline> parse_land_outline(const std::string& topojson);
BuildResult<LandOutline> read_land_outline(const std::string& path);

// The piece the point lies on, or, off every piece, the piece whose shore
// lies nearest within shore_miles; -1 at sea.
int land_piece_near(const LandOutline& outline, double lat, double lon, double shore_miles);

// Where the roads of the network's piece run, whether the network took them
// or not: every point of the route files (routes and state_routes) of the
// largest group of files joined by the points they share, merged as the
// network merges them (the junction table too). A state highway left out of
// the network's budget still reaches its island over its bridge; a road on
// an island of its own joins nothing and is left out.
void joined_road_points(const std::vector<SourceRoute>& routes,
                        const std::vector<SourceRoute>& state_routes,
                        const std::vector<JoinedJunction>& junctions, std::vector<double>* lat,
                        std::vector<double>* lon);

// Which land the roads reach: the pieces a road point lies on (or within
// kShoreMiles of), and those of the bridged points (islands a bridge the
// sources lack reaches), and the road points themselves, for a point off
// every piece of the outline.
// An island no road reaches that the outline's scale joins to land a road
// reaches (a ferry is the way to it): every point within miles of its point.
struct RoadlessIsland {
  double lat;
  double lon;
  double miles;
};
struct RoadLand {
  const LandOutline* outline = nullptr;   // null: no outline, the roads reach every place
  std::vector<char> piece_reached;        // by piece
  std::vector<RoadlessIsland> roadless;
  std::vector<double> road_lat;
  std::vector<double> road_lon;
  PointGrid road_grid;
};
RoadLand road_land(const LandOutline* outline, std::vector<double> road_lat,
                   std::vector<double> road_lon,
                   const std::vector<std::pair<double, double>>& bridged = {},
                   std::vector<RoadlessIsland> roadless = {});

// False where no road reaches (lat, lon): it lies on a piece of land no road
// runs on (an island without a bridge), on a roadless island, or off the
// outline's land with no road point within kShoreMiles.
bool road_reaches(const RoadLand& land, double lat, double lon);

// The first roadless island that a road point lies on, or -1: the table
// would refuse places the roads reach.
int roadless_island_with_a_road(const RoadLand& land);
