// Layout and limits of the network files, shared by the loader of the
// routing program and the data set builder, which writes them.
//
// Both networks ("service", practical routes, and "shortest") have the same
// topology and the same file lengths; they differ in edge_cost at least.
// All entries are unsigned 16-bit little-endian words, no header:
//
//   ext   entries  table        entry i
//   .nds  N + 1    first_link   first link of node i; first_link[N] = L
//   .lks  L        link_node    node at the far end of link i
//   .inx  L        link_edge    edge of link i (both links of an edge name it)
//   .cst  E        edge_cost    search cost, an access leg of d tenths costs 2d:
//                               "shortest" the length, "service" the length
//                               weighted by the kind of road
//   .dis  E        edge_length  tenths of a mile
//   .sta  E        edge_state   state index 0-48, + 49 on a toll road
//   .rte  E        edge_route   class x 1000 + number (1 Interstate, 2 US,
//                               3 state, 4 local, 5 named: number indexes the
//                               route name file); 0 a local road
//
// Links are grouped by node (the links of node i are first_link[i] ..
// first_link[i + 1] - 1), each node's links in edge order, and E = L / 2.
// No edge ends where it starts. The builder proves that no route cost,
// access legs included, reaches UNREACHED and that a label plus any edge cost
// stays within 16 bits.
#pragma once
#include <cstdint>

constexpr int32_t kMaxNetworkNodes = 32767;
constexpr int32_t kMaxNetworkEdges = 32767;
constexpr int32_t kMaxNetworkLinks = 65535;
constexpr uint16_t kTollStateOffset = 49;
// The route search's label of a node not reached yet: every route cost
// stays below it.
constexpr uint16_t UNREACHED = 64000;
constexpr uint32_t kMaxRouteCost = UNREACHED - 1;

constexpr int kNetworkFileCount = 7;
constexpr const char* kNetworkExtensions[kNetworkFileCount] = {
    ".nds", ".lks", ".inx", ".cst", ".dis", ".sta", ".rte"};
