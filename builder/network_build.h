// The road network of the data set, built from route waypoint files.
//
// Points shared by files (same parsed coordinates) are merged. A point
// becomes a node only where it does work: a junction, a route's end, a state
// line, a change of route, toll or road kind, or an interchange that serves
// places as their access (the one that brings places nearest first, as far
// as the limits allow). Runs of points without a job are single edges. Where
// routes run together the stretch is one edge carrying the route a driver
// follows by its signs. Only the largest connected piece is kept.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/build_result.h"
#include "builder/waypoints.h"

// A route file with its points.
struct SourceRoute {
  RouteFile file;
  std::vector<Waypoint> points;
  int first_point = 0;   // where points begin in the whole file (a piece of it)
  bool piece = false;    // chosen by benefit: the points of a part of the file only
};

// A stretch of a route file that is a toll road although the file is not a
// toll road as a whole: from the point labelled from_label to the point
// labelled to_label (first labels), in either order.
struct TollStretch {
  std::string root;
  std::string from_label;
  std::string to_label;
};

// Two labelled points, of two route files, that are one interchange although
// the files place them apart and neither names the other (a turnpike's
// exit and the crossing Interstate's ramp to it).
struct JoinedJunction {
  std::string root_a;
  std::string label_a;
  std::string root_b;
  std::string label_b;
};

// Six-character route name replacing the default name of a named route.
struct RouteNameOverride {
  std::string route;   // the system list's route field, "PATP"
  std::string name;
};

// Lengths measured along the waypoints fall short of the road: the straight
// steps between points cut its curves. Against the mileposts that numbered
// exits carry (40,600 miles of Interstate and 6,400 miles of US highway
// between exits numbered by the mile), the measured lengths are 0.8% short
// on Interstates, 0.7% on the turnpikes and named freeways and 1.5% on US
// highways, whose points lie farther apart. Edge lengths are scaled by kind.
// State highways, business and future Interstates are measured like US
// highways: their points lie as far apart.
constexpr double kLengthCorrection[kRouteKindCount] = {
    1.008,   // Interstate
    1.008,   // suffixed Interstate
    1.015,   // US highway
    1.015,   // suffixed US highway
    1.015,   // business and future Interstates
    1.007,   // turnpikes, parkways, named freeways
    1.015,   // state highway
    1.015,   // suffixed state highway
};

// What kind of road an edge is, beyond its route: the search costs of
// practical routes depend on it.
enum RoadFlag : uint8_t {
  kRoadFreeway = 1,       // most of the edge between numbered exits
  kRoadTruckClosed = 2,   // a parkway closed to trucks
};

// A freeway of the network that passes a town of kPassingTownPopulation or
// more this close, where the freeway's own nodes lie farther than
// kPassingNodeMiles from the town, gets its interchange nearest the town
// before the other places' interchanges.
constexpr double kPassingRoadMiles = 1.0;
constexpr double kPassingNodeMiles = 3.0;
constexpr int64_t kPassingTownPopulation = 5000;
// A city of kPassingCityPopulation or more spreads farther: a freeway that
// passes it within kPassingCityRoadMiles gets its interchange nearest the
// city wherever entering the freeway at one of the freeway's own nodes
// instead costs a trip that passes that interchange more than
// kPassingCityExtraMiles of road (the longer local leg at the local road
// factor, and the miles along the freeway back to the interchange), whatever
// nodes of other roads lie near: a bridge's end downtown serves no trip that
// takes the freeway (Harrisburg PA, on I-83 between the West Shore and I-283).
constexpr double kPassingCityRoadMiles = 2.0;
constexpr double kPassingCityExtraMiles = 2.0;
constexpr int64_t kPassingCityPopulation = 40000;

// Two routes whose lines cross are joined at the crossing where each has a
// real point within this distance of it.
constexpr double kCrossingMiles = 0.5;

struct NetworkLimits {
  int32_t max_nodes;
  int32_t max_edges;
};

// Where the places are: the interchange nearest each place is added first.
struct PlacePoint {
  double lat;
  double lon;
  int state = -1;   // state index: the interchange of its own state is wanted
  int64_t population = 0;   // of its town, where the town table has it
};

// Why a node is left without a junction name: the route report describes it.
enum NodeFlag : uint8_t {
  kNodeStateLine = 1,
  kNodeTollChange = 2,
  kNodeRouteJunction = 4,   // two or more route numbers meet
  kNodeInterchange = 8,     // added for access, not needed by the topology
};

// The edges signed by the routes of one system, and their miles.
struct SystemShare {
  std::string system;
  int32_t edges = 0;
  double miles = 0;
};

struct BuiltNetwork {
  // Nodes.
  std::vector<double> node_lat;
  std::vector<double> node_lon;
  std::vector<int> node_state;       // state index of the node's first edge
  std::vector<uint8_t> node_flags;
  // Edges (a road segment between two nodes, in either direction).
  std::vector<int32_t> edge_from;
  std::vector<int32_t> edge_to;
  std::vector<uint16_t> edge_length;   // tenths of a mile
  std::vector<uint16_t> edge_state;    // state index, + 49 on a toll road
  std::vector<uint16_t> edge_route;    // class x 1000 + number
  std::vector<uint8_t> edge_kind;      // RouteKind of the signed route
  std::vector<uint8_t> edge_road;      // RoadFlag bits
  // The road's shape: edge e runs through shape_lat/lon[shape_first[e]] ..
  // [shape_first[e + 1] - 1], every point of its stretch (shaping points
  // included) from edge_from to edge_to; shape_first has E + 1 entries, or
  // none for a network laid out by hand (its edges then run straight).
  std::vector<uint32_t> shape_first;
  std::vector<double> shape_lat;
  std::vector<double> shape_lon;
  // Links, grouped by node: first_link has N + 1 entries.
  std::vector<uint32_t> first_link;
  std::vector<uint16_t> link_node;
  std::vector<uint16_t> link_edge;
  // Names of class 5 routes: name n (1-based) at n - 1, six characters.
  std::vector<std::string> route_names;
  // What the build saw and left out, for the report.
  int32_t point_count = 0;
  int32_t core_node_count = 0;       // nodes the topology needs
  int32_t core_edge_count = 0;
  int32_t interchange_candidates = 0;
  int32_t interchanges_near_places = 0;
  int32_t interchanges_at_passing_towns =
      0;   // of them, at towns a freeway passes (kPassingRoadMiles)
  int32_t bad_lines = 0;
  std::vector<SystemShare> system_shares;   // by system name
  std::vector<std::string> notes;
};

// What a network is built from.
struct NetworkSources {
  std::vector<SourceRoute> routes = {};
  std::vector<TollStretch> tolls = {};
  std::vector<RouteNameOverride> names = {};
  std::vector<PlacePoint> places = {};         // their interchanges are added first
  std::vector<JoinedJunction> junctions = {};
  // The parkways closed to trucks, as whole files (from_label and to_label
  // empty) or stretches, in the toll stretches' form.
  std::vector<TollStretch> truck_closed = {};
  // Freeways beyond the files that number their exits (builder/freeway_shape.h
  // and the freeway table), in the same form.
  std::vector<TollStretch> freeways = {};
};

// The network is built in four stages, each of which can run alone:
// join_points, compact_network, add_place_interchanges, lay_out_network.
// build_network runs them all.

// Join points: the points of the files merged where they are one junction
// (same parsed coordinates, a label naming a route placed apart, two lines
// crossing with real points near, the junction table).
struct JoinedPoints {
  std::vector<double> lat;                    // by point
  std::vector<double> lon;
  std::vector<std::vector<int>> file_points;  // by file, by waypoint: its point
  std::vector<std::string> notes;             // what was joined, for the report
};
BuildResult<JoinedPoints> join_points(const std::vector<SourceRoute>& routes,
                                      const std::vector<JoinedJunction>& junctions);

// A merged point of the files.
struct NetworkPoint {
  double lat;
  double lon;
  bool visible = false;    // a real labelled point somewhere: an interchange candidate
  bool file_end = false;
  std::vector<int> segments;
};

// A step between two merged points, shared by the files that take it.
struct NetworkSegment {
  int a;
  int b;
  int winner;      // index into the route list of the signed route
  bool toll = false;
  double miles;
  bool freeway = false;
  bool truck_closed = false;
};

// A run of segments of one kind from node to node: one edge, or more where
// nodes are added inside it (splits).
struct NetworkChain {
  std::vector<int> points;   // point ids, from one node to the next
  std::vector<double> cum;   // miles from the chain's start at each point
  std::vector<char> freeway; // of each step
  int segment;               // its first segment (all share one kind)
  std::vector<int> splits;   // indices into points where nodes are added
};

// Compact: the segments of the files, the nodes the topology needs and the
// chains between them, of the largest connected piece only.
struct CompactNetwork {
  std::vector<NetworkPoint> points;
  std::vector<NetworkSegment> segments;
  std::vector<NetworkChain> chains;
  std::vector<int> file_route_id;    // by file: route number, or 100000 + index into route_names
  std::vector<std::string> route_names;
  int32_t core_node_count = 0;       // nodes the topology needs, rings split once
  int32_t core_edge_count = 0;
  int32_t interchange_candidates = 0;
  int32_t interchanges_near_places = 0;
  int32_t interchanges_at_passing_towns = 0;
  std::vector<std::string> notes;    // the joins', then what was dropped
};
BuildResult<CompactNetwork> compact_network(const NetworkSources& sources, JoinedPoints joined);

// Access: the interchanges that serve places as their access, nearest
// first, added as nodes while the limits leave room.
void add_place_interchanges(const NetworkSources& sources, const NetworkLimits& limits,
                            CompactNetwork* network);

// Lay out: nodes numbered in point order, edges, links grouped by node.
BuildResult<BuiltNetwork> lay_out_network(const NetworkSources& sources, const CompactNetwork& network);

// Fills first_link, link_node and link_edge from the edges, for
// node_lat.size() nodes: links grouped by node, each node's links in edge order.
void group_links(BuiltNetwork* network);

// Where a route of `loose` ends at a point no other file has (of `loose` and
// `others`), and the end's label names a route ("US5", "I-71") with a real
// point within kLooseEndMiles, the route is carried on to that point: its end
// becomes a shaping point and the junction its new end, under the end's
// label. A bridge between states, a business loop or a park road so joins
// the road it leaves from before the network chooses what to take. Returns
// the ends joined.
constexpr double kLooseEndMiles = 1.0;
int join_loose_ends(std::vector<SourceRoute>* loose,
                    const std::vector<const std::vector<SourceRoute>*>& others);

// Builds the network. Fails when the network cannot be written within the limits.
BuildResult<BuiltNetwork> build_network(const NetworkSources& sources, const NetworkLimits& limits);

// The route a junction label names: "I-76(57)" -> "I-76", "+US22/322_W" -> "US22".
std::string named_route(const std::string& label);

// A label that numbers an exit ("12", "27A", "101B"): the road is a freeway there.
bool is_exit_label(const std::string& label);

// True where most of a file's visible points (at least 3) number exits: a freeway.
bool file_is_freeway(const SourceRoute& route);

// Length in miles of the given files together, summed over all their points
// (before the length correction).
double route_files_miles(const std::vector<SourceRoute>& routes,
                         const std::vector<std::string>& route_fields, const std::string& system);
