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
  kInterstate = 0,           // I-95
  kInterstateSuffixed = 1,   // I-35E, and the Interstates' own banner routes (I-5 Trk)
  kUsHighway = 2,            // US-1
  kUsSuffixed = 3,           // US-19W, and the bannered US routes (US-1 Alt, US-30 Bus)
  kInterstateBanner = 4,     // I-80 Bus, I-11 Fut: not Interstates, but the roads they follow
  kNamedRoad = 5,            // turnpikes, parkways, named freeways, park roads, bridges
  kStateRoute = 6,           // CA-99: a state's numbered highway
  kStateSuffixed = 7,        // CA-1 Bus, NY-9A, a neighbour's route, Texas loops and spurs
};
constexpr int kRouteKindCount = 8;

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

// The six characters a banner adds to its route's designation where there is
// room: "US1Alt", "I80Bus", "US11Bs", "US101B" (full, two letters, one letter;
// no dash, so a banner never reads as a lettered route such as US-19W).
// base is the designation without its dash ("US101"); banner the system
// list's field ("Alt", "AltBus", "BL").
std::string banner_route_name(const std::string& base, const std::string& banner);

// A state highway system's name: "usa" and a state's abbreviation in lower
// case ("usaca"), or the District's ("usadc").
bool is_state_system(const std::string& system);

// Reads one system list. Rows of regions outside the state table (AK, HI,
// PR ...) are left out. toll_system marks every route of the system as toll.
BuildResult<std::vector<RouteFile>> parse_system_list(const std::string& text, bool toll_system);

// The six-character name a suffixed or named route shows in the route
// report, before any override from the route name table.
std::string default_route_name(const RouteFile& file);

// Systems of other routes than the Interstates, US and state highways whose
// routes are numbered: Texas loops and spurs, Nebraska links and spurs,
// Montana secondaries. Their routes are state routes with names of their own.
bool is_state_secondary_system(const std::string& system);

// Order of precedence on a shared stretch: kind, then number, then name.
bool route_precedes(const RouteFile& a, const RouteFile& b);

// Great-circle distance in miles, the one measure of the whole builder.
constexpr double kEarthRadiusMiles = 3958.8;   // the mean radius
double great_circle_miles(double lat1, double lon1, double lat2, double lon2);

// State index of a two-letter abbreviation, or -1.
int state_index_of(const std::string& abbreviation);
