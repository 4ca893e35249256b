// Small route files for the builder's tests: waypoint lines and a route
// file as a system list describes it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/network_build.h"

inline std::string pt(const char* label, const char* lat, const char* lon) {
  return std::string(label) + " http://www.openstreetmap.org/?lat=" + lat + "&lon=" + lon + "\n";
}

inline SourceRoute route(const std::string& system, const std::string& region, const std::string& field,
                         const std::string& root, const std::string& points, bool toll = false) {
  std::vector<RouteFile> files;
  std::string error;
  EXPECT_TRUE(parse_system_list(system + ";" + region + ";" + field + ";;;;" + root + ";\n", toll,
                                &files, &error))
      << error;
  return SourceRoute{files.at(0), parse_waypoints(points, nullptr)};
}
