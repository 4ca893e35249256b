// Where the lines of route files cross: two steps (a point to the next) of
// different files that cross inside both, at an angle wide enough to be a
// crossing rather than two roads running side by side.
#pragma once
#include <vector>

#include "builder/waypoints.h"

constexpr double kCrossingLeastSine = 0.5;   // lines crossing at 30 degrees or more

struct LineCrossing {
  int line_a;
  int step_a;   // from point step_a of line_a to the next
  double u;     // how far along that step, 0-1
  int line_b;
  int step_b;
  double v;
  double lat;   // where they cross
  double lon;
};

// Every crossing of two of the lines, once, in a fixed order. A step over
// many cells of the grid it is looked up by (a long straight stretch) is left out.
std::vector<LineCrossing> line_crossings(const std::vector<const std::vector<Waypoint>*>& lines);
