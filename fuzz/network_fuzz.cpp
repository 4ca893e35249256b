// The network file set, one file damaged: loaded, checked against the place
// files and searched from Pittsburgh to Philadelphia, the tree also swept
// over the damaged network's hierarchy.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/program_state.h"
#include "fuzz/fuzz_support.h"
#include "places/places.h"
#include "platform/test_doubles.h"
#include "routing/hierarchy.h"
#include "routing/network.h"
#include "routing/route_search.h"

namespace {

uint16_t from = 0, to = 0;

void load_places_once() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  fuzz::prepare_tree();
  platform::use_test_doubles();
  fuzz::until_exit([] {
    fuzz::start_up(true);
    from = fuzz::lookup("PITTSBURGH PA");
    to = fuzz::lookup("PHILADELPHIA PA");
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  load_places_once();
  const fuzz::Damage damage = fuzz::decode_damage(
      {"service.nds", "service.lks", "service.inx", "service.cst", "service.dis", "service.sta",
       "service.rte"},
      data, size);
  fuzz::write_installed(damage.name, damage.bytes);
  platform::use_test_doubles();
  program.batch_mode = 1;
  std::strcpy(program.network_name, "service");
  fuzz::until_exit([] {
    load_network(127);
    check_place_network_fit();
    alloc_search_arrays();
    route_leg(from, to, 0);
    build_origin_tree(from);
    const uint16_t miles = route_from_tree(to, 0);
    // The same tree swept over a hierarchy of the damaged network, when
    // one is built: the same keys everywhere, the same route.
    NetworkHierarchy hierarchy;
    if (!build_hierarchy(network, program.node_count, hierarchy)) return;
    std::vector<uint32_t> keys;
    for (int32_t v = 0; v < program.node_count; ++v) keys.push_back(default_search.node[v].key);
    default_search.hierarchy = &hierarchy;
    default_search.tree_origin = 0;
    build_origin_tree(from);
    default_search.hierarchy = nullptr;
    for (int32_t v = 0; v < program.node_count; ++v)
      if (default_search.node[v].key != keys[static_cast<size_t>(v)]) std::abort();
    if (route_from_tree(to, 0) != miles) std::abort();
  });
  free_network();
  default_search.tree_origin = 0;
  fuzz::restore(damage.name);
  return 0;
}
