// The highway sources: route waypoint files (.wpt) and the system lists
// (_systems/<system>.csv) that say which route each file belongs to.
#pragma once
#include <string>
#include <vector>

#include "builder/build_result.h"

// One line of a waypoint file. Only the first label describes the point.
struct Waypoint {
  std::string label;
  double lat;
  double lon;
  bool shaping;   // first label begins with "+": shapes the length only
  std::vector<std::string> alternates;   // further labels, for old lists and junctions
};

// Reads the points of a waypoint file's text. Blank lines, carriage returns
// and lines without lat= and lon= are skipped; extra URL parameters are
// ignored. bad_lines counts the skipped non-blank lines.
std::vector<Waypoint> parse_waypoints(const std::string& text, int* bad_lines);

// Kinds of road, in the order a driver follows the signs where routes run
// together: lower kind wins.
enum RouteKind {
  kInterstate = 0,          // I-95
  kInterstateSuffixed = 1,  // I-35E, banner routes
  kUsHighway = 2,           // US-1
  kUsSuffixed = 3,          // US-19W, split pieces with banners
  kNamedRoad = 4,           // turnpikes, parkways, named freeways
  kStateRoute = 5,          // CA-99: a state's numbered highway
  kStateSuffixed = 6,       // CA-1 Bus, NY-9A, a neighbour's route in a state
};
constexpr int kRouteKindCount = 7;

// One route file as the system list describes it.
struct RouteFile {
  std::string system;   // "usai"
  std::string region;   // "PA"
  std::string route;    // "I-76", "US19W", "PATP"
  std::string banner;
  std::string abbrev;
  std::string city;
  std::string root;     // "pa.i076": file name without ".wpt"
  int state = -1;       // state index of region
  RouteKind kind = kNamedRoad;
  int number = 0;       // route number within its kind (0 for named roads)
  bool toll = false;    // the whole file is a toll road
  bool state_system = false;   // a state highway system: the network takes what it can hold
};

// A state highway system's name: "usa" and a state's abbreviation in lower
// case ("usaca"), or the District's ("usadc").
bool is_state_system(const std::string& system);

// Reads one system list. Rows of regions outside the state table (AK, HI,
// PR ...) are left out. toll_system marks every route of the system as toll.
BuildResult<std::vector<RouteFile>> parse_system_list(const std::string& text, bool toll_system);

// The six-character name a suffixed or named route shows in the route
// report, before any override from the route name table.
std::string default_route_name(const RouteFile& file);

// Order of precedence on a shared stretch: kind, then number, then name.
bool route_precedes(const RouteFile& a, const RouteFile& b);

// Great-circle distance in miles, the one measure of the whole builder.
constexpr double kEarthRadiusMiles = 3958.8;   // the mean radius
double great_circle_miles(double lat1, double lon1, double lat2, double lon2);

// State index of a two-letter abbreviation, or -1.
int state_index_of(const std::string& abbreviation);
