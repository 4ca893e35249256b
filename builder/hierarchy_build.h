// The hierarchy stage of the data set builder: each network contracted into
// its hierarchy file "<network>.hie" (layout and meaning in routing/hierarchy.h),
// written beside the network's files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/build_result.h"
#include "builder/network_build.h"
#include "routing/hierarchy.h"

struct NetworkTables;

// A network contracted, by rank: the node of each rank and each rank's arcs
// to higher ranks.
struct ContractedNetwork {
  std::vector<uint16_t> node_at;
  std::vector<uint32_t> first_arc;   // N + 1
  std::vector<HierarchyArc> arcs;
};

// Contracts the tables' network of `nodes` nodes, least important node
// first. False, with out empty, when the links do not come in pairs (a link
// from u to v over an edge and one from v to u over the same edge) or the
// shortcuts would outgrow a bound of a few times the links.
bool contract_network(const NetworkTables& tables, int32_t nodes, ContractedNetwork& out);

// The bytes of the hierarchy file of the tables' network (the network
// checksum taken from the tables).
std::vector<unsigned char> hierarchy_file_bytes(const ContractedNetwork& contracted,
                                                const NetworkTables& tables, int32_t nodes);

// Contracts the network with these costs and writes <dir>/<name>.hie; the
// report gets its arcs. Fails when the network cannot be contracted.
BuildStatus write_hierarchy_file(const std::string& dir, const std::string& name,
                                 const BuiltNetwork& built, const std::vector<uint16_t>& costs,
                                 std::vector<std::string>* report);
