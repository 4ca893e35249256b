// Freeways whatever their labels. A route file numbers the exits of most
// freeways, but not all: PA-283 between Harrisburg and Lancaster labels its
// interchanges by the roads they serve, as a two-lane road labels its
// crossroads. What the files do show of a freeway is the shape of its
// junctions:
//
// - its points are interchanges, so they lie well apart (a two-lane road
//   through a town has a point at every crossroad a few hundred yards on);
// - other routes pass over or under it without a junction: their lines cross
//   with no point in common and neither has a point there (a two-lane road
//   meets every numbered road it crosses).
//
// A crossing without a junction says only that one of the two roads is
// grade-separated there. A crossing with an Interstate, a file numbering its
// exits or a freeway already recognised is explained by that road and says
// nothing of the other; the freeways are recognised one at a time, the run
// with the most grade separations per mile first, so that each explains the
// crossings of the two-lane roads that pass under it.
//
// A run is a stretch of a file between visible points no closer than
// kInterchangeGapMiles (except two junctions with other routes: the ramps of
// one interchange), at least kFreewayRunMiles long, kFreewayMeanGapMiles
// between points on average, crossed without a junction at least
// kLeastSeparations times and once per kMilesPerSeparation.
#pragma once
#include <string>
#include <vector>

#include "builder/network_build.h"

constexpr double kInterchangeGapMiles = 0.5;
constexpr double kFreewayRunMiles = 4.0;
constexpr double kFreewayMeanGapMiles = 1.0;
constexpr int kLeastSeparations = 2;
constexpr double kMilesPerSeparation = 10.0;

// A run of one file recognised as a freeway.
struct FreewayRun {
  int file;    // index into the files given
  int first;   // its first and last visible points, indices into the file's points
  int last;
  int separations;   // crossings without a junction, not explained by another freeway
  double miles;
};

// known: by file, a freeway already (an Interstate, a file numbering its
// exits, a future Interstate, the freeway table). Runs in the order found.
std::vector<FreewayRun> recognise_freeways(const std::vector<const SourceRoute*>& files,
                                           const std::vector<char>& known);
