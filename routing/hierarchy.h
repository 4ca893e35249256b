// The contraction hierarchy of a network, part of the data set: the data set
// builder contracts each network (builder/hierarchy_build.h) and writes it
// beside the network's files; load_network loads and checks it and hangs it
// on the tables (NetworkTables::hierarchy). It gives the keys of the route
// search (cost x 2^16 + miles, the cheapest path of fewest miles) from a
// place to any node: for one node or a few by a query that sweeps only what
// they need, for every node by one sweep of the whole network. The routes
// themselves are read from the keys on the network (route_search.h), so they
// are the same with the hierarchy as without it.
//
// The nodes were contracted one by one; a node's rank is its place in that
// order. Contracting a node joined each pair of its remaining neighbours by
// a shortcut wherever the path through it was cheaper than any path around
// it, so every cheapest path has a form that climbs in rank and then
// descends. The arcs of a rank lead to higher ranks: its roads to nodes
// contracted after it and its shortcuts, each shortcut with the middle node
// it stands for (a lower rank than both ends), so a path over the hierarchy
// unpacks into roads.
//
// File "<network_name>.hie" in the program directory, little-endian:
//
//   offset       bytes        field
//   0            4            "WLCH"
//   4            4            format version, 1
//   8            4            N, the network's node count
//   12           4            A, the arc count
//   16           4            network checksum: the POSIX cksum (platform/
//                             checksum.h) of the network's .nds, .lks, .inx,
//                             .cst and .dis files run together
//   20           4            checksum: the POSIX cksum of every byte after it
//   24           4 (N + 1)    first_arc: the arcs of rank r are first_arc[r]
//                             .. first_arc[r + 1] - 1; first_arc[N] = A
//   24 + 4(N+1)  8 A          arcs: head (16 bits: the rank of the higher
//                             end), middle (16 bits: the rank of the node a
//                             shortcut stands for, 0xFFFF for a road), key (32
//                             bits: the key of the road, or the sum of the
//                             keys of the two arcs a shortcut stands for)
//   ...          2 N          node_at: the node of each rank
//
// At load the sizes must fit N and A, N the network's, the network checksum
// the loaded network (a file built for another network is refused) and the
// checksum the file; first_arc must run from 0 to A without falling back,
// node_at must be a permutation, every arc must lead up to a rank below N,
// with a key below UNREACHED's and a middle below its own rank. Anything else
// refuses the installation (fatal error 9), as a damaged network file does
// (an empty file, like any empty data file, is fatal error 1). A network
// without the file is routed by the plain search alone.
#pragma once
#include <cstdint>
#include <vector>

struct NetworkTables;
struct SearchNode;

constexpr const char kHierarchyExtension[] = ".hie";
constexpr uint32_t kHierarchyVersion = 1;
constexpr uint32_t kHierarchyHeaderSize = 24;
constexpr uint16_t kRoadArc = 0xFFFF;   // the middle of an arc that is a road

struct HierarchyArc {
  uint16_t head;     // rank of the higher end
  uint16_t middle;   // rank of the node the shortcut stands for, or kRoadArc
  uint32_t key;      // cost x 2^16 + miles
};
static_assert(sizeof(HierarchyArc) == 8);

// A loaded hierarchy; the tables point into the file's block.
struct NetworkHierarchy {
  int32_t nodes = 0;                     // N
  uint32_t arcs = 0;                     // A
  const uint32_t* first_arc = nullptr;   // N + 1, by rank
  const HierarchyArc* arc = nullptr;     // A
  const uint16_t* node_at = nullptr;     // N: the node of rank r
  uint16_t* rank_of = nullptr;           // N, made at load: the rank of node v
  struct SweepLayout* sweep = nullptr;   // made at load, filled by the first sweep
  uint8_t* block = nullptr;              // the file, owned
};

// The arcs as the sweep reads them: each rank's arcs (head and key) in
// blocks of kSweepBlock, the last filled up with arcs of key 0 to rank N
// (kept at the key of UNREACHED), so that the sweep's loops run a whole
// block at a time; the blocks of rank r are first_block[r] ..
// first_block[r + 1] - 1. Made once, by the first sweep on any thread.
constexpr uint32_t kSweepBlock = 4;
struct SweepArc {
  uint32_t key;
  uint32_t head;
};

// The posix cksum of the network's .nds .lks .inx .cst .dis tables as loaded.
uint32_t network_checksum(const NetworkTables& tables, int32_t nodes);

// Takes a hierarchy file's bytes for the tables' network of `nodes` nodes:
// true with out's tables pointing into bytes (which must stay, 4-aligned)
// and out.rank_of made, false when any check fails (out then empty).
bool read_hierarchy(uint8_t* bytes, uint32_t size, const NetworkTables& tables, int32_t nodes,
                    NetworkHierarchy& out);
// Frees the hierarchy's block and its rank table.
void free_hierarchy(NetworkHierarchy& hierarchy);
// Loads "<network_name>.hie" for the loaded network into `network`'s
// hierarchy (a missing file leaves none; a damaged one is fatal error 9).
void load_network_hierarchy();

// The working space of the queries over a hierarchy, by rank: one per
// search context, used by one thread at a time.
//
// A query from a place begins with the upward search from the place's access
// nodes (hierarchy_begin): every rank it reaches gets the key of the best
// upward path. That is the place's upward search space, the part of a query
// that two places' many-to-many search would keep per place. The key of any
// node is then the best of its own upward key and its higher neighbours'
// keys plus the arcs to them, for every rank of its upward closure;
// hierarchy_key works out the ranks it needs, highest first, and keeps them,
// so the nodes of one route share the work. hierarchy_sweep does it for
// every rank at once: a whole tree.
struct HierarchyWork {
  // A rank's key in this query and its stamp: generation << 3 and the flags.
  struct Entry {
    uint32_t key;
    uint32_t stamp;
  };
  static constexpr uint32_t kUpward = 1;    // key holds the rank's upward key
  static constexpr uint32_t kFinal = 2;     // key is the rank's key from the seeds
  static constexpr uint32_t kWaiting = 4;   // to be worked out next
  int32_t nodes = 0;
  Entry* entry = nullptr;        // N, by rank
  uint16_t* below = nullptr;     // N: the rank an upward key came from (itself at a seed)
  uint32_t* swept = nullptr;     // N + 1: every rank's key after hierarchy_sweep
  uint64_t* waiting = nullptr;   // N / 64 + 1 words: the waiting ranks, in order
  uint32_t generation = 0;
  std::vector<uint16_t> stack;                   // hierarchy_key's
  std::vector<uint16_t> descent, climb, ranks;   // hierarchy_path's
};

// Makes the working space for N nodes (once) and frees it.
void alloc_hierarchy_work(HierarchyWork& work, int32_t nodes);
void free_hierarchy_work(HierarchyWork& work);

// Begins a query from count seeds: node seed_node[i] at key seed_key[i]
// (below UNREACHED's); the cheaper of two keys of one node is taken.
void hierarchy_begin(const NetworkHierarchy& hierarchy, HierarchyWork& work,
                     const uint16_t* seed_node, const uint32_t* seed_key, int count);
// The key of node v in the query: the cheapest path of fewest miles from the
// seeds, UNREACHED's key when none reaches it.
uint32_t hierarchy_key(const NetworkHierarchy& hierarchy, HierarchyWork& work, uint16_t v);
// The nodes of a cheapest path from the seeds to v, first to last, each
// given its key in the query (so that hierarchy_key of any of them is a
// read): the arcs of the query unpacked into roads. v's key must have been
// asked for; nodes is left empty when v is not reached.
void hierarchy_path(const NetworkHierarchy& hierarchy, HierarchyWork& work, uint16_t v,
                    std::vector<uint16_t>& nodes);
// Works out every rank's key at once, right after hierarchy_begin: the
// whole tree, read by swept_key (hierarchy_key is not to be called after it).
void hierarchy_sweep(const NetworkHierarchy& hierarchy, HierarchyWork& work);
// The key of node v after hierarchy_sweep.
inline uint32_t swept_key(const NetworkHierarchy& hierarchy, const HierarchyWork& work,
                          uint16_t v) {
  return work.swept[hierarchy.rank_of[v]];
}
