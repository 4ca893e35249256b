#include "tests/trip_fixture.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/program_state.h"
#include "interactive/main_screen.h"

const char kTripJunction[] = "junction b HARRISBURG PA\n";
const char kTripRoads[] =
    "edge a b 50 40 PA 1076\n"
    "edge b c 30 25 PA$ 1076\n"
    "edge c d 20 15 NJ 1095\n";
const char kTripPlaces[] =
    "place 15201 PITTSBURGH PA a 2\n"
    "place 17101 HARRISBURG PA b 1\n"
    "place 19101 PHILADELPHIA PA c 3\n";

void TripTest::install_trip(const std::string& description) {
  install_fixture_tree(tree, description.c_str());
  pit = tree.place("15201");
  har = tree.place("17101");
  phi = tree.place("19101");
}

void TripTest::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
}

void set_stop_list(std::initializer_list<uint16_t> places) {
  std::memset(program.stops, 0, sizeof program.stops);
  int s = 0;
  for (uint16_t p : places) program.stops[s++] = p;
  redraw_stop_list();
}
