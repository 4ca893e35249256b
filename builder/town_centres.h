// The towns' centres: the GeoNames table of the towns of 500 people or more
// (the cities500 layout), where a town's point is its downtown. A place of
// the postal table is put at its town's centre, where the postal codes'
// points lie at the centres of their delivery areas, which for a large rural
// code is often 10 to 20 miles out of town.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "builder/build_result.h"

// A town of the table within this distance of one of a place's codes, of
// the place's name and state, is the place's town.
constexpr double kTownMatchMiles = 15.0;

struct TownCentre {
  int state;          // state index
  std::string key;    // place_name_match_key of the cleaned name
  std::string name;   // the cleaned name, for the report
  double lat;
  double lon;
  int64_t population;
};

struct TownTable {
  std::vector<TownCentre> towns;   // ordered by state, key, then the table's order
  int rows = 0;                    // lines read
  int outside = 0;                 // not of the 48 states and DC, or not a living town
  int malformed = 0;
};

// Reads the tab-separated table (19 columns: geonameid, name, ascii name,
// alternate names, latitude, longitude, feature class, feature code,
// country, cc2, admin1 = the state's abbreviation, ...; population in
// column 15). Rows of other countries, of a feature class other than P and
// of abandoned or historical places are left out.
BuildResult<TownTable> parse_town_table(const std::string& text);
BuildResult<TownTable> read_town_table(const std::string& path);

// The town of the table a place is: of its state, of its name by
// place_name_match_key, and within kTownMatchMiles of one of its codes'
// points; of two such towns the nearer to the codes. Null for none.
const TownCentre* match_town(const TownTable& table, int state, const std::string& name,
                             const std::vector<std::pair<double, double>>& code_points);
