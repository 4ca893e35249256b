// A contraction hierarchy of a network, for origin trees in batches of many
// origins: the cost and miles of the cheapest path of fewest miles from a
// place to every node, the same keys the plain search finds, in two short
// passes with no queue over the whole network.
//
// The nodes are contracted one by one, least important first; contracting a
// node joins each pair of its remaining neighbours by a shortcut wherever
// the path through it is cheaper than any other path found around it. The
// rank of a node is its place in that order. Every cheapest path then has a
// form that climbs in rank and then descends, so a tree is an upward search
// from the place's access nodes (over arcs to higher ranks, in rank order)
// followed by one sweep down the ranks, each node taking the best of its
// upward arcs' higher ends.
//
// Building takes a fraction of a second; it pays once a batch has more than
// a few dozen origins. Only a network whose links come in pairs (a link
// from u to v over an edge, and one from v to u over the same edge) is
// taken; for another the plain search serves.
#pragma once
#include <cstdint>
#include <vector>

#include "routing/network.h"
#include "routing/search_context.h"

struct NetworkHierarchy {
  int32_t nodes = 0;   // N; 0 when there is none
  // The node of each rank (0 the first contracted) and the rank of each node.
  std::vector<uint16_t> node_at;
  std::vector<uint16_t> rank_of;
  // The arcs of the node of rank r to nodes of higher rank:
  // first_arc[r] .. first_arc[r + 1] - 1, each the higher node and the key
  // of the arc (cost x 2^16 + miles of the road or the roads a shortcut
  // stands for), below the key of UNREACHED.
  std::vector<uint32_t> first_arc;
  std::vector<uint16_t> arc_node;
  std::vector<uint32_t> arc_key;
};

// Builds the hierarchy of the tables' network of `nodes` nodes; false, with
// out left empty, when the links do not come in pairs or the shortcuts
// would outgrow a bound of a few times the links.
bool build_hierarchy(const NetworkTables& tables, int32_t nodes, NetworkHierarchy& out);

// The keys of the tree from `seeds` into the key of every node's entry, whose
// keys are those of UNREACHED but at the seeds, which hold their seed keys;
// the other fields are left as they are. heap is working space.
void hierarchy_tree(const NetworkHierarchy& hierarchy, const uint16_t* seeds, int seed_count,
                    SearchNode* node, std::vector<uint16_t>& heap);
