// The small trip tree of the screen tests and the set-up of a test over it:
// Pittsburgh (node a) by Harrisburg (b) to Philadelphia (c) on the 1076, the
// b to c stretch a toll road, then c to d in New Jersey on the 1095. A test
// puts its own place at d, and any roads of its own after the three:
//
//   std::string text = std::string(kTripJunction) + kTripRoads + kTripPlaces +
//                      "place 08601 TRENTON NJ d 0\n";
//   install_trip(text);   // in SetUp; then pit, har and phi are its places
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/test_files.h"
#include "tests/fixture_tree.h"

// Names b's junction (and so numbers node b first).
extern const char kTripJunction[];
// The three roads a to b, b to c (toll) and c to d.
extern const char kTripRoads[];
// 15201 Pittsburgh at a, 17101 Harrisburg at b and 19101 Philadelphia at c.
extern const char kTripPlaces[];

// A test over an installed trip tree, run in a fresh working directory that
// is removed at the end.
class TripTest : public ::testing::Test {
 protected:
  FixtureTree tree;
  std::string work = test_files::make_temp_dir();
  test_files::ScopedCwd cwd{work};
  uint16_t pit = 0, har = 0, phi = 0;

  // Installs the tree described and looks up the three trip places.
  void install_trip(const std::string& description);
  void TearDown() override;
};

// Sets the stop list to the places, the rest empty, and redraws it.
void set_stop_list(std::initializer_list<uint16_t> places);
