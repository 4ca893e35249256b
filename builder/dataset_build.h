// The data set builder as a whole: sources in, installed tree out, in named
// stages: read sources (the project's tables, the highway files, the postal
// table), recognise freeways (builder/freeway_shape.h), select (the state
// highways and the other systems within the edge budget), join points,
// compact and access (builder/network_build.h), places (the place files,
// builder/place_files.h, and the junction names), cost (both networks'
// search costs and their proof), write (each network's files and its
// hierarchy, builder/hierarchy_build.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/build_result.h"
#include "builder/data_tables.h"
#include "builder/network_build.h"
#include "builder/place_files.h"
#include "builder/places_build.h"

struct DatasetPaths {
  std::string highways_dir;    // waypoint files, <STATE>/<system>/<root>.wpt and _systems/
  std::string state_highways_dir;   // the state highway systems, laid out alike; "" for none
  std::string more_highways_dir;    // bannered routes, bridges, park roads ..., alike; "" for none
  std::string postal_table;    // GeoNames US.txt
  std::string town_table;      // GeoNames US-cities500.txt, the towns' centres; "" for none
  std::string land_outline;    // the nation's outline (TopoJSON); "" for none
  std::string data_dir;        // the project's data/: tables, settings, screens/
  std::string out_dir;         // the installed tree's wayline directory
};

// Builds everything; report gets the report lines. Fails when any output
// would break a limit or a source cannot be read.
BuildStatus build_dataset(const DatasetPaths& paths, std::vector<std::string>* report);

// The tables of data/ (data_tables.h).
struct DatasetTables {
  TollRoads tolls;
  TollRoads truck_closed;   // in the toll table's form
  TollRoads freeways;       // freeways the shape of their junctions does not show, alike
  std::vector<JoinedJunction> junctions;
  std::vector<RouteNameOverride> names;
  std::vector<OfficialLength> official;
  std::vector<BridgedIsland> bridged_islands;
  std::vector<RoadlessIslandEntry> roadless_islands;
  ConfigSettings settings{};
};
BuildResult<DatasetTables> read_tables(const std::string& data_dir);

// Everything the builder reads.
struct DatasetSources {
  DatasetTables tables;
  std::vector<SourceRoute> routes;         // Interstates, US highways, named roads; tolls marked
  // Whole files the network takes by benefit: the state highways, then the
  // other systems (bannered routes, bridges, park roads ...), their loose
  // ends joined to the roads they name, tolls marked.
  std::vector<SourceRoute> selectable_routes;
  TollRoads freeways;                       // the freeway table and the freeways recognised
  std::vector<std::string> freeway_notes;   // what was recognised, for the report
  PlaceBuild places;
  BuildLog place_log;                      // what forming the places saw
};

// Reads the route files the system lists name, sorted by file root; report
// gets the files dropped and the count read.
BuildResult<std::vector<SourceRoute>> read_highway_sources(const std::string& highways_dir,
                                                           const std::vector<std::string>& toll_systems,
                                                           std::vector<std::string>* report);

// A table of stretches (the truck-closed roads, the freeways) for the routes
// of one network: stretches of the files taken in pieces cut to the pieces
// taken (routes holds the pieces, whole_files the files they come from),
// whole systems and files as whole-file entries of each of their files
// (but those a "!<file root>" entry keeps out of their system); sorted, once
// each. table names the table in errors.
BuildResult<std::vector<TollStretch>> stretches_on_routes(
    const TollRoads& stretches, const std::vector<SourceRoute>& whole_files,
    const std::vector<SourceRoute>& routes, const char* table);

// The steps (point k to k + 1) of a whole file that a table of stretches
// covers; an entry whose labels the file lacks covers nothing.
std::vector<char> stretch_steps(const SourceRoute& file, const TollRoads& stretches);

// The network's nodes as the place files see them, each link with its
// practical cost (practical_costs by edge).
std::vector<NodePoint> network_node_points(const BuiltNetwork& network,
                                           const std::vector<uint16_t>& practical_costs);

// The largest access offset of the place access file's bytes, in tenths.
uint32_t largest_access_offset(const std::vector<unsigned char>& czn);
