// Loading of the network file set and the work arrays of the route search.
//
// The tables are taken from the files as they are, so a damaged installation
// is refused here, once, before any search runs: every length must fit N and
// L, and every entry must name a node, edge or state inside its table. The
// search loop then needs no checks of its own.
#include "routing/network.h"

#include <bit>
#include <cstring>

#include "base/messages.h"
#include "base/program_state.h"
#include "places/places.h"
#include "routing/hierarchy.h"
#include "routing/legs.h"
#include "routing/network_format.h"
#include "routing/search_context.h"
#include "screen/video.h"
#include "storage/loader.h"

// The files' little-endian words are used in place.
static_assert(std::endian::native == std::endian::little);

NetworkTables network;

namespace {

uint16_t** table_of(int i) {
  switch (i) {
    case 0: return &network.first_link;
    case 1: return &network.link_node;
    case 2: return &network.link_edge;
    case 3: return &network.edge_cost;
    case 4: return &network.edge_length;
    case 5: return &network.edge_state;
    default: return &network.edge_route;
  }
}

// Bytes a file must hold once N and L are known.
uint32_t expected_size(int i) {
  uint32_t n = static_cast<uint32_t>(program.node_count);
  uint32_t l = static_cast<uint32_t>(program.link_count);
  if (i == 0) return 2 * n + 2;
  if (i == 1 || i == 2) return 2 * l;
  return l;   // E entries of two bytes
}

// The network tables against each other, and the place files against the
// network when both are there. Runs after every load: the other network may
// differ in its contents even when its lengths fit.
void check_network() {
  const int32_t n = program.node_count;
  const int32_t l = program.link_count;
  const int32_t e = l / 2;
  if (network.first_link == nullptr || network.link_node == nullptr ||
      network.link_edge == nullptr || network.edge_cost == nullptr ||
      network.edge_length == nullptr || network.edge_state == nullptr)
    refuse_installation();
  if (network.first_link[0] != 0 || network.first_link[n] != l) refuse_installation();
  for (int32_t v = 0; v < n; ++v)
    if (network.first_link[v] > network.first_link[v + 1]) refuse_installation();
  for (int32_t i = 0; i < l; ++i)
    if (network.link_node[i] >= n || network.link_edge[i] >= e) refuse_installation();
  for (int32_t k = 0; k < e; ++k)
    if (network.edge_state[k] >= 2 * kTollStateOffset) refuse_installation();
  // A road never costs less than its length (the costs are lengths, or
  // lengths weighted by the kind of road). So a route's miles stay at or
  // below its cost, below UNREACHED, and every leg fits its 16-bit mileage
  // and every sum of legs and of state miles its 32 bits. A network with
  // cheaper roads could carry a route of thousands of long edges at little
  // cost, and its sums could overflow.
  for (int32_t k = 0; k < e; ++k)
    if (network.edge_length[k] > network.edge_cost[k]) refuse_installation();
  check_place_network_fit();
  if (network.link_steps == nullptr)
    network.link_steps = reinterpret_cast<NetworkTables::LinkStep*>(far_alloc(
        (static_cast<uint32_t>(l) + kLinkStepBlock - 1) * sizeof(NetworkTables::LinkStep)));
  for (int32_t i = 0; i < l; ++i)
    network.link_steps[i] = {network.link_node[i], network.edge_cost[network.link_edge[i]],
                             network.edge_length[network.link_edge[i]]};
  for (uint32_t i = 0; i < kLinkStepBlock - 1; ++i)
    network.link_steps[static_cast<uint32_t>(l) + i] = {0, 0, 0};
  if (network.link_from == nullptr)
    network.link_from = reinterpret_cast<uint16_t*>(
        far_alloc(static_cast<uint32_t>(l) * sizeof(uint16_t)));
  for (int32_t v = 0; v < n; ++v)
    for (uint32_t i = network.first_link[v]; i < network.first_link[v + 1]; ++i)
      network.link_from[i] = static_cast<uint16_t>(v);
}

}  // namespace

void check_place_network_fit() {
  if (network.first_link == nullptr || !place_files_open()) return;
  const int32_t n = program.node_count;
  const int32_t e = program.link_count / 2;
  const uint32_t states = place_state_count();
  // An edge's state must have an entry in the state table.
  for (int32_t k = 0; k < e; ++k)
    if (static_cast<uint32_t>(network.edge_state[k] % kTollStateOffset) >= states)
      refuse_installation();
  // Class 5 routes name an entry of the route name table.
  if (network.edge_route != nullptr) {
    const uint32_t names = route_name_count();
    for (int32_t k = 0; k < e; ++k) {
      uint16_t r = network.edge_route[k];
      if (r / 1000 == 5 && r % 1000 > names) refuse_installation();
    }
  }
  // One junction record per node, and every access node a node of the network.
  if (!junction_records_fit(n)) refuse_installation();
  if (!access_nodes_within(n)) refuse_installation();
}

void load_network(uint16_t files) {
  const int16_t row = static_cast<int16_t>(program.edition * 13 - 6);
  const bool show = program.batch_mode == 0;
  if (show) {
    const char* text = std::strcmp(program.network_name, "shortest") == 0
                           ? "> > > > > > > Initializing Shortest Route"
                           : "> > > > > > > Initializing Practical Route";
    put_text(text, program.colours.normal, program.screen_back, row, 4);
  }
  for (int i = 0; i < kNetworkFileCount; ++i) {
    if (files & (1u << i)) {
      uint16_t** table = table_of(i);
      if (*table == nullptr) {
        uint32_t size = 0;
        uint8_t* block = load_file(program.program_drive, program.program_dir,
                                   program.network_name, kNetworkExtensions[i], &size);
        *table = reinterpret_cast<uint16_t*>(block);
        if (i == 0) {
          if (size % 2 != 0 || size < 4 || size / 2 - 1 > kMaxNetworkNodes)
            refuse_installation();
          program.node_count = static_cast<int32_t>(size / 2 - 1);
        } else if (i == 1) {
          if (size % 4 != 0 || size / 2 > kMaxNetworkLinks) refuse_installation();
          program.link_count = static_cast<int32_t>(size / 2);
        } else if (size != expected_size(i) || program.link_count == 0) {
          refuse_installation();
        }
      } else {
        reload_file(program.program_drive, program.program_dir, program.network_name,
                    kNetworkExtensions[i], expected_size(i),
                    reinterpret_cast<uint8_t*>(*table));
      }
    }
    if (show) {
      int16_t col = static_cast<int16_t>(4 + 2 * i);
      clear_window(row, col, row, col, program.screen_back);
    }
  }
  check_network();
  load_network_hierarchy();
  if (show) clear_window(row, 2, row, 45, program.screen_back);
}

void alloc_search_arrays() { alloc_search_context(default_search, &state_mileage); }

int32_t node_count() { return program.node_count; }
int32_t link_count() { return program.link_count; }

void free_network() {
  for (int i = 0; i < kNetworkFileCount; ++i) {
    uint16_t** table = table_of(i);
    far_free(*table);
    *table = nullptr;
  }
  far_free(network.link_steps);
  far_free(network.link_from);
  if (network.hierarchy != nullptr) {
    NetworkHierarchy* hierarchy = const_cast<NetworkHierarchy*>(network.hierarchy);
    free_hierarchy(*hierarchy);
    delete hierarchy;
  }
  free_search_context(default_search);
  network = NetworkTables{};
  program.node_count = 0;
  program.link_count = 0;
}
