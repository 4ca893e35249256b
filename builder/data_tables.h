// The readable tables of data/ that the builder reads besides the sources:
// toll roads, route names, official route lengths and the program settings.
// Each is text: one entry per line, fields separated by blanks, "#" starts a
// comment.
#pragma once
#include <string>
#include <vector>

#include "base/config_file.h"
#include "builder/build_result.h"
#include "builder/network_build.h"

// "toll_roads.txt": "<root>" makes a whole route file a toll road,
// "<root> <from label> <to label>" the stretch between two of its points.
struct TollRoads {
  std::vector<std::string> whole_files;   // systems ("usatp") and route files ("pa.patp")
  std::vector<TollStretch> stretches;
};
BuildResult<TollRoads> parse_toll_roads(const std::string& text);

// "junctions.txt": "<root> <label> <root> <label>": the two points are one
// interchange.
BuildResult<std::vector<JoinedJunction>> parse_junctions(const std::string& text);

// "route_names.txt": "<route field> <name>", name at most 6 characters.
BuildResult<std::vector<RouteNameOverride>> parse_route_names(const std::string& text);

// "interstate_lengths.txt": "<route> <official miles> [<branch route> ...]":
// the route is measured over its own files and those of the branches.
struct OfficialLength {
  std::string route;
  double miles;
  std::vector<std::string> measured_routes;   // the route itself first
};
BuildResult<std::vector<OfficialLength>> parse_official_lengths(const std::string& text);

// "bridged_islands.txt": "<latitude> <longitude> <name ...>": an island a
// road bridge reaches though no road of the sources runs on it (a county
// causeway); the land at the point is reached by road.
struct BridgedIsland {
  double lat;
  double lon;
  std::string name;   // the rest of the line
};
BuildResult<std::vector<BridgedIsland>> parse_bridged_islands(const std::string& text);

// "roadless_islands.txt": "<latitude> <longitude> <miles> <name ...>": an
// island no road reaches (a ferry is the way) that the outline's scale joins
// to land a road reaches; the points within the miles of its point (more
// than 0, at most kMostRoadlessIslandMiles) lie on it.
constexpr double kMostRoadlessIslandMiles = 10.0;
struct RoadlessIslandEntry {
  double lat;
  double lon;
  double miles;
  std::string name;   // the rest of the line
};
BuildResult<std::vector<RoadlessIslandEntry>> parse_roadless_islands(const std::string& text);

// "wayline_settings.txt": "<setting> = <number>" for every setting of the
// configuration file, each exactly once.
BuildResult<ConfigSettings> parse_settings(const std::string& text);

// Reads a whole file; fails with "cannot read <path>".
BuildResult<std::string> read_text_file(const std::string& path);
