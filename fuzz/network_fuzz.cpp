// The network file set and its hierarchy, one file damaged: loaded, checked
// against the place files and routed from Pittsburgh to Philadelphia.
//
// A damaged network file is routed by the plain search (its installed
// hierarchy, built for the undamaged network, taken away), and then over a
// hierarchy contracted from the damaged network itself: every node's key and
// both routes must be the plain search's. A damaged hierarchy file must be
// refused or, if it loads, give the plain search's routes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "builder/hierarchy_build.h"
#include "fuzz/fuzz_support.h"
#include "places/places.h"
#include "platform/test_doubles.h"
#include "routing/hierarchy.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "routing/route_search.h"
#include "storage/loader.h"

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

struct Routes {
  uint16_t leg, tree;
  std::vector<uint32_t> keys;
};

// The leg and the tree's route on the tables, and the tree's keys.
Routes routes_on(const NetworkTables& tables) {
  default_search.tables = &tables;
  default_search.tree_origin = 0;
  Routes routes{};
  routes.leg = route_leg(from, to, 0);
  build_origin_tree(from);
  routes.tree = route_from_tree(to, 0);
  for (int32_t v = 0; v < program.node_count; ++v)
    routes.keys.push_back(tree_key(default_search, static_cast<int16_t>(v)));
  default_search.tables = &network;
  default_search.tree_origin = 0;
  return routes;
}

void expect_same(const Routes& a, const Routes& b) {
  if (a.leg != b.leg || a.tree != b.tree || a.keys != b.keys) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  load_places_once();
  const fuzz::Damage damage = fuzz::decode_damage(
      {"service.nds", "service.lks", "service.inx", "service.cst", "service.dis", "service.sta",
       "service.rte", "service.hie"},
      data, size);
  fuzz::write_installed(damage.name, damage.bytes);
  const bool network_damaged = damage.name != "service.hie";
  if (network_damaged) std::filesystem::remove(fuzz::tree_dir() + "service.hie");
  platform::use_test_doubles();
  program.batch_mode = 1;
  std::strcpy(program.network_name, "service");
  fuzz::until_exit([network_damaged] {
    load_network(127);
    check_place_network_fit();
    alloc_search_arrays();
    NetworkTables plain = network;
    plain.hierarchy = nullptr;
    const Routes searched = routes_on(plain);
    if (!network_damaged) {
      if (network.hierarchy != nullptr) expect_same(routes_on(network), searched);
      return;
    }
    // A hierarchy of the damaged network, when one can be contracted.
    ContractedNetwork contracted;
    if (!contract_network(network, program.node_count, contracted)) return;
    const std::vector<unsigned char> bytes = hierarchy_file_bytes(contracted, network,
                                                                  program.node_count);
    uint8_t* block = far_alloc(static_cast<uint32_t>(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    NetworkHierarchy hierarchy;
    if (!read_hierarchy(block, static_cast<uint32_t>(bytes.size()), network, program.node_count,
                        hierarchy))
      std::abort();   // the builder's own file must load
    hierarchy.block = block;
    NetworkTables swept = plain;
    swept.hierarchy = &hierarchy;
    expect_same(routes_on(swept), searched);
    free_hierarchy(hierarchy);
  });
  free_network();
  default_search.tables = &network;
  default_search.tree_origin = 0;
  fuzz::restore(damage.name);
  if (network_damaged) fuzz::restore("service.hie");
  return 0;
}
