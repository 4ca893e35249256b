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
  BuildResult<std::vector<RouteFile>> files =
      parse_system_list(system + ";" + region + ";" + field + ";;;;" + root + ";\n", toll);
  if (!files || files->empty()) {
    ADD_FAILURE() << "route fixture: " << root << ": " << files.error();
    return SourceRoute{};
  }
  return SourceRoute{files->front(), parse_waypoints(points, nullptr)};
}
