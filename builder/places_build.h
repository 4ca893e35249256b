// The place part of the data set builder: the postal code table becomes
// places (one per town), their labels, the zip index, the bucket index,
// the access records to the network and the state files.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "builder/build_result.h"

// One network node as the place files see it; index = network node number.
struct NodePoint {
  double lat;
  double lon;
  int state;
  std::vector<uint16_t> routes = {};   // route numbers of the node's edges, ascending
  std::vector<std::pair<int, uint16_t>> links = {};   // neighbour node, tenths of a mile
  int line_state = -1;   // at a state line: the state on the other side
  // The practical search cost of each link, in links' order (empty: the
  // tenths are the cost).
  std::vector<uint16_t> link_costs = {};
  // Whether a place's access leg may end here: not where one freeway or
  // named road (a bridge, a turnpike) crosses a state line and no other road
  // meets it, as nothing enters the road there and most such lines run down
  // a river, in the middle of the bridge.
  bool access = true;
};

// A postal code that was kept: in one of the 49 states, with coordinates.
struct PostalCode {
  int zip;           // 0..99999
  int state;         // state index
  double lat;
  double lon;
  std::string name;  // cleaned full name (upper case, digits, single blanks)
  int place;         // index into PlaceBuild::places
  bool estimated = false;   // the table's point is an estimate (or the town's, for a code without one)
};

// A town: the codes of one cleaned name in one state that lie close together.
struct BuiltPlace {
  int state;
  std::string name;       // the label name, at most 13 characters, no trailing blank
  std::string full_name;  // the cleaned name before shortening
  int label_zip;          // the code nearest the place's point
  double
      lat;   // the place's point: its town's centre, or its downtown, where its codes lie densest
  double lon;
  std::vector<int> zips;  // ascending
  // False for a place inside a bigger town (a stadium, a base, a campus or a
  // neighbourhood with a postal name of its own): the town names junctions.
  bool names_junctions = true;
  // A zip code whose own point lies far from its town's gets a place of its
  // own under the town's name, so that it routes from where it is: town is
  // then the index of the town, else -1.
  int town = -1;
  int64_t population = 0;   // of its town in the town table; 0 where the table lacks it
};

// An extra record spelling a place's name another way (SAINT / ST ...):
// same label zip and access as the place.
struct AlternateName {
  int place;          // index into PlaceBuild::places
  std::string name;   // at most 13 characters, no trailing blank
};

struct PlaceBuild {
  std::vector<PostalCode> codes;           // ascending zip
  std::vector<BuiltPlace> places;          // towns ordered by state, then name, then label zip;
                                           // then the far zip codes' places
  std::vector<AlternateName> alternates;   // ordered by place, then name
  // Grid over the places for nearest-place questions: cells of
  // kPlaceGridDegrees square, cell (row, col) -> places in it.
  double grid_lat0 = 0;
  double grid_lon0 = 0;
  int grid_rows = 0;
  int grid_cols = 0;
  double grid_max_abs_lat = 0;
  std::vector<int> grid_first;   // grid_rows * grid_cols + 1 offsets into grid_places
  std::vector<int> grid_places;
};

struct BuildLog {
  std::vector<std::string> lines;
};

// Adds the first of lines to the log as examples, indented, and how many more there are.
void add_log_examples(BuildLog* log, const std::vector<std::string>& lines);

// Local roads are longer than the straight line between place and node.
constexpr double kLocalRoadFactor = 1.2;
constexpr double kPlaceGridDegrees = 0.25;
// A zip code whose point lies farther than this from its town's routes from
// its own point (BuiltPlace::town).
constexpr double kFarZipMiles = 10.0;

struct TownTable;   // builder/town_centres.h

// Reads the tab-separated postal table (GeoNames layout) and forms the
// places; a place the town table has (null: none) lies at its town's centre.
BuildResult<PlaceBuild> read_postal_table(const std::string& us_txt_path, BuildLog* log,
                                          const TownTable* towns = nullptr);
// The same from the table's text (tests, and the file reader above).
BuildResult<PlaceBuild> build_places_from_text(const std::string& text, BuildLog* log,
                                               const TownTable* towns = nullptr);

// The place files are written by write_place_files (builder/place_files.h).

// A name a user would recognise for a junction at (lat, lon) in state: the
// nearest place of that state within max_miles that names junctions, 13
// characters blank-padded, or "" for none.
std::string junction_name_near(const PlaceBuild& places, double lat, double lon, int state,
                               double max_miles);

// A place name as its records hold it: 13 characters, blank-padded.
std::string padded_place_name(const std::string& name);
// "15201".
std::string zip_text(int zip);
// "PITTSBURGH PA (15201)", for the report.
std::string place_text(const BuiltPlace& p);
