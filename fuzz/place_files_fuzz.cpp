// The place files, one damaged: opened, checked against the network, and
// used by lookups of every kind and a route.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/program_state.h"
#include "fuzz/fuzz_support.h"
#include "places/places.h"
#include "platform/test_doubles.h"
#include "routing/network.h"
#include "routing/route_search.h"
#include "tests/scripted_keys.h"

using fuzz::lookup;
using namespace scripted_keys;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prepare_tree();
  const fuzz::Damage damage = fuzz::decode_damage(
      {"geocode.sta", "geocode.rtn", "geocode.cpt", "geocode.stn", "geocode.alp", "geocode.czn",
       "geocode.zip", "geocode.nid"},
      data, size);
  fuzz::write_installed(damage.name, damage.bytes);
  platform::use_test_doubles();
  fuzz::unload_program();
  fuzz::until_exit([] {
    fuzz::start_up(true);
    std::strcpy(program.network_name, "service");
    load_network(127);
    alloc_search_arrays();
    check_place_network_fit();
    const uint16_t from = lookup("PITTSBURGH PA");
    const uint16_t to = lookup("19103");
    lookup("HARRIS* PA");
    program.batch_mode = 0;
    platform::script_keys(kDown + kPgDn + kEnter);
    lookup("PITT*PA");
    platform::script_keys(kEnd + kEnter);
    lookup("152");
    program.batch_mode = 1;
    char label[32];
    read_place_record(from, label);
    place_state(to);
    read_place_access(to);
    route_leg(from, to, 0);
  });
  fuzz::unload_program();
  fuzz::restore(damage.name);
  return 0;
}
