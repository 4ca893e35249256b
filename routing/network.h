// The network file set and the per-node work arrays of the route search.
//
// Files "<network_name>.<ext>" in the program directory, unsigned 16-bit
// little-endian words (layout in routing/network_format.h):
//   .nds first_link (N + 1)   .lks link_node (L)   .inx link_edge (L)
//   .cst edge_cost (E)        .dis edge_length (E) .sta edge_state (E)
//   .rte edge_route (E)       with E = L / 2.
#pragma once
#include <cstdint>

struct NetworkHierarchy;

enum NetworkFileBit : uint16_t {
  kNodesFile = 1, kLinksFile = 2, kLinkEdgeFile = 4, kCostFile = 8,
  kLengthFile = 16, kStateFile = 32, kRouteFile = 64,
};

// The links of a node the route search compares at once.
constexpr uint32_t kLinkStepBlock = 4;

struct NetworkTables {
  uint16_t* first_link = nullptr;   // N + 1: links of node i are first_link[i] .. first_link[i+1]-1
  uint16_t* link_node = nullptr;    // L: node at the far end of link i
  uint16_t* link_edge = nullptr;    // L: edge of link i
  uint16_t* edge_cost = nullptr;    // E: search cost, either direction
  uint16_t* edge_length = nullptr;  // E: tenths of a mile
  uint16_t* edge_state = nullptr;   // E: state index, + 49 on a toll road
  uint16_t* edge_route = nullptr;   // E: class x 1000 + number; 0 local; null when not loaded
  // Derived after every load, for the search: link i's far node, the cost
  // and the length of its edge side by side (link_node[i],
  // edge_cost[link_edge[i]], edge_length[link_edge[i]]); L entries and then
  // kLinkStepBlock - 1 of padding (far node 0, cost and length 0), so that
  // the search may read a node's links a whole block at a time.
  struct LinkStep {
    uint16_t node;
    uint16_t cost;
    uint16_t length;
  }* link_steps = nullptr;
  uint16_t* link_from = nullptr;   // L, derived: node at the near end of link i
  // The network's contraction hierarchy ("<network_name>.hie", routing/hierarchy.h),
  // or null: the plain search serves alone.
  const NetworkHierarchy* hierarchy = nullptr;
};

extern NetworkTables network;

// Loads the files of `files` (bits above) and the network's hierarchy when
// it is installed.
void load_network(uint16_t files);
// The work arrays of the default search context (routing/search_context.h).
void alloc_search_arrays();
int32_t node_count();
int32_t link_count();
// Frees every network table and the default context's work arrays and forgets N and L, so that a
// network of another size can be loaded (tests and a clean end).
void free_network();
// Refuses (fatal error 9) place files that do not fit the loaded network:
// junction records, access nodes, edge states and route names. Does nothing
// until both the network and the place files are there; load_network runs it
// after every load, the start-up once the place files are open.
void check_place_network_fit();
