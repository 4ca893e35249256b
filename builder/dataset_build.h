// The data set builder as a whole: sources in, installed tree out.
#pragma once
#include <string>
#include <vector>

struct DatasetPaths {
  std::string highways_dir;    // waypoint files, <STATE>/<system>/<root>.wpt and _systems/
  std::string state_highways_dir;   // the state highway systems, laid out alike; "" for none
  std::string postal_table;    // GeoNames US.txt
  std::string data_dir;        // the project's data/: tables, settings, screens/
  std::string out_dir;         // the installed tree's wayline directory
};

// Builds everything; report gets the report lines. False (error set) when
// any output would break a limit or a source cannot be read.
bool build_dataset(const DatasetPaths& paths, std::vector<std::string>* report,
                   std::string* error);

// Reads the route files the system lists name, sorted by file root.
#include "builder/network_build.h"
bool read_highway_sources(const std::string& highways_dir, const std::vector<std::string>& toll_systems,
                          std::vector<SourceRoute>* routes, std::vector<std::string>* report,
                          std::string* error);
