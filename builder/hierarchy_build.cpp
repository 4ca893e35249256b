// Contracting a network into its hierarchy (routing/hierarchy.h).
//
// The order: the node whose contraction adds the fewest shortcuts for the
// links it removes, plus the neighbours already contracted (which spreads
// the contractions over the map), goes next; a node's figure is worked out
// again when it comes up, and it waits if another is now lower. A shortcut
// is left out only where a path around the node of no greater key was
// found by a small search; a search cut short adds the shortcut, which is
// never wrong, only more work for the queries. Keys are those of the route
// search; a key at or above UNREACHED's is no path and is left out.
//
// Everything is decided by the network alone, ties by node number, so the
// same network gives the same file on every build.
#include "builder/hierarchy_build.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "builder/network_files.h"
#include "platform/checksum.h"
#include "routing/network.h"
#include "routing/network_format.h"
#include "routing/search_context.h"

namespace {

constexpr uint32_t kNoPath = static_cast<uint32_t>(SearchNode::key_of(UNREACHED, 0));
// Nodes a search for paths around a node settles at most.
constexpr int kWitnessSettled = 40;
constexpr uint32_t kRoad = 0xFFFF;   // the middle of an arc that is a road, by node

struct Neighbour {
  uint32_t node;
  uint32_t key;
  uint32_t middle;   // the node a shortcut stands for, kRoad for a road
};
using Adjacency = std::vector<std::vector<Neighbour>>;

uint32_t sum_keys(uint32_t a, uint32_t b) {
  const uint64_t sum = uint64_t{a} + b;
  return sum < kNoPath ? static_cast<uint32_t>(sum) : kNoPath;
}

// The arc from the list's node to `node`: added, or lowered to key.
void join(std::vector<Neighbour>& list, uint32_t node, uint32_t key, uint32_t middle) {
  for (Neighbour& n : list)
    if (n.node == node) {
      if (key < n.key) {
        n.key = key;
        n.middle = middle;
      }
      return;
    }
  list.push_back({node, key, middle});
}

void unjoin(std::vector<Neighbour>& list, uint32_t node) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].node == node) {
      list[i] = list.back();
      list.pop_back();
      return;
    }
}

// A small Dijkstra over the remaining graph, one node left out.
struct WitnessSearch {
  std::vector<uint32_t> key;
  std::vector<uint32_t> round_of;
  std::vector<uint32_t> target_of;   // the round in which a node is a target
  uint32_t round = 0;
  std::vector<std::pair<uint32_t, uint32_t>> heap;   // (key, node), a min-heap

  explicit WitnessSearch(int32_t nodes)
      : key(static_cast<size_t>(nodes)),
        round_of(static_cast<size_t>(nodes), 0),
        target_of(static_cast<size_t>(nodes), 0) {}

  uint32_t key_at(uint32_t v) const { return round_of[v] == round ? key[v] : kNoPath; }

  // From `from` without passing `avoid`, as far as keys up to `limit` or
  // until the `targets` nodes are all settled.
  void run(const Adjacency& adjacency, uint32_t from, uint32_t avoid, uint32_t limit,
           const Neighbour* targets, size_t target_count) {
    ++round;
    for (size_t t = 0; t < target_count; ++t) target_of[targets[t].node] = round;
    size_t left = target_count;
    heap.clear();
    key[from] = 0;
    round_of[from] = round;
    heap.push_back({0, from});
    int settled = 0;
    while (!heap.empty() && settled < kWitnessSettled) {
      std::pop_heap(heap.begin(), heap.end(), std::greater<>());
      const auto [k, u] = heap.back();
      heap.pop_back();
      if (k != key[u]) continue;
      if (k > limit) break;
      if (target_of[u] == round && --left == 0) break;
      ++settled;
      for (const Neighbour& n : adjacency[u]) {
        if (n.node == avoid) continue;
        const uint32_t through = sum_keys(k, n.key);
        if (through >= key_at(n.node)) continue;
        key[n.node] = through;
        round_of[n.node] = round;
        heap.push_back({through, n.node});
        std::push_heap(heap.begin(), heap.end(), std::greater<>());
      }
    }
  }
};

struct Shortcut {
  uint32_t from;
  uint32_t to;
  uint32_t key;
};

// The shortcuts that contracting v needs between its remaining neighbours.
void shortcuts_of(const Adjacency& adjacency, uint32_t v, WitnessSearch& search,
                  std::vector<Shortcut>& out) {
  out.clear();
  const std::vector<Neighbour>& around = adjacency[v];
  for (size_t i = 0; i + 1 < around.size(); ++i) {
    uint32_t limit = 0;
    for (size_t j = i + 1; j < around.size(); ++j)
      limit = std::max(limit, sum_keys(around[i].key, around[j].key));
    if (limit >= kNoPath) limit = kNoPath - 1;
    search.run(adjacency, around[i].node, v, limit, around.data() + i + 1, around.size() - i - 1);
    for (size_t j = i + 1; j < around.size(); ++j) {
      const uint32_t through = sum_keys(around[i].key, around[j].key);
      if (through < kNoPath && search.key_at(around[j].node) > through)
        out.push_back({around[i].node, around[j].node, through});
    }
  }
}

// Whether every link u -> v over edge k has its link v -> u over edge k.
bool links_in_pairs(const NetworkTables& tables, int32_t nodes) {
  std::vector<uint64_t> forth;
  std::vector<uint64_t> back;
  for (int32_t u = 0; u < nodes; ++u)
    for (uint32_t e = tables.first_link[u]; e < tables.first_link[u + 1]; ++e) {
      const uint64_t v = tables.link_node[e];
      const uint64_t k = tables.link_edge[e];
      forth.push_back(uint64_t{static_cast<uint32_t>(u)} << 32 | v << 16 | k);
      back.push_back(v << 32 | uint64_t{static_cast<uint32_t>(u)} << 16 | k);
    }
  std::sort(forth.begin(), forth.end());
  std::sort(back.begin(), back.end());
  return forth == back;
}

void append_word(std::vector<unsigned char>& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}   // namespace

bool contract_network(const NetworkTables& tables, int32_t nodes, ContractedNetwork& out) {
  out = ContractedNetwork{};
  if (nodes <= 0 || nodes > 65535 || !links_in_pairs(tables, nodes)) return false;
  const uint32_t n = static_cast<uint32_t>(nodes);
  const uint32_t links = tables.first_link[n];

  Adjacency adjacency(n);
  for (uint32_t u = 0; u < n; ++u)
    for (uint32_t e = tables.first_link[u]; e < tables.first_link[u + 1]; ++e) {
      const uint32_t v = tables.link_node[e];
      const uint32_t k = tables.link_edge[e];
      const uint64_t key = SearchNode::key_of(tables.edge_cost[k], tables.edge_length[k]);
      if (v != u && key < kNoPath) join(adjacency[u], v, static_cast<uint32_t>(key), kRoad);
    }

  WitnessSearch search(nodes);
  std::vector<Shortcut> shortcuts;
  std::vector<int32_t> contracted_neighbours(n, 0);
  auto priority = [&](uint32_t v) {
    shortcuts_of(adjacency, v, search, shortcuts);
    return static_cast<int32_t>(shortcuts.size()) - static_cast<int32_t>(adjacency[v].size()) +
           contracted_neighbours[v];
  };
  std::vector<std::pair<int32_t, uint32_t>> queue;   // (priority, node), a min-heap
  for (uint32_t v = 0; v < n; ++v) queue.push_back({priority(v), v});
  std::make_heap(queue.begin(), queue.end(), std::greater<>());

  // Each node's arcs to the nodes left when it is contracted, by node.
  std::vector<uint16_t> rank_of(n);
  std::vector<Neighbour> arcs;
  out.first_arc.push_back(0);
  const size_t arc_bound = 4 * size_t{links} + 4096;
  while (!queue.empty()) {
    std::pop_heap(queue.begin(), queue.end(), std::greater<>());
    const uint32_t v = queue.back().second;
    queue.pop_back();
    const int32_t now = priority(v);   // leaves v's shortcuts in `shortcuts`
    if (!queue.empty() && now > queue.front().first) {
      queue.push_back({now, v});
      std::push_heap(queue.begin(), queue.end(), std::greater<>());
      continue;
    }
    rank_of[v] = static_cast<uint16_t>(out.node_at.size());
    out.node_at.push_back(static_cast<uint16_t>(v));
    for (const Neighbour& nb : adjacency[v]) {
      arcs.push_back(nb);
      unjoin(adjacency[nb.node], v);
      ++contracted_neighbours[nb.node];
    }
    out.first_arc.push_back(static_cast<uint32_t>(arcs.size()));
    if (arcs.size() > arc_bound) {
      out = ContractedNetwork{};
      return false;
    }
    for (const Shortcut& s : shortcuts) {
      join(adjacency[s.from], s.to, s.key, v);
      join(adjacency[s.to], s.from, s.key, v);
    }
    adjacency[v].clear();
    adjacency[v].shrink_to_fit();
  }
  // By rank; each rank's arcs by the rank of their heads.
  out.arcs.reserve(arcs.size());
  for (const Neighbour& nb : arcs)
    out.arcs.push_back(
        {rank_of[nb.node], nb.middle == kRoad ? kRoadArc : rank_of[nb.middle], nb.key});
  for (uint32_t r = 0; r < n; ++r)
    std::sort(out.arcs.begin() + out.first_arc[r], out.arcs.begin() + out.first_arc[r + 1],
              [](const HierarchyArc& a, const HierarchyArc& b) { return a.head < b.head; });
  return true;
}

std::vector<unsigned char> hierarchy_file_bytes(const ContractedNetwork& contracted,
                                                const NetworkTables& tables, int32_t nodes) {
  std::vector<unsigned char> body;
  for (uint32_t first : contracted.first_arc) append_word(body, first, 4);
  for (const HierarchyArc& arc : contracted.arcs) {
    append_word(body, arc.head, 2);
    append_word(body, arc.middle, 2);
    append_word(body, arc.key, 4);
  }
  for (uint16_t v : contracted.node_at) append_word(body, v, 2);
  std::vector<unsigned char> bytes = {'W', 'L', 'C', 'H'};
  append_word(bytes, kHierarchyVersion, 4);
  append_word(bytes, static_cast<uint32_t>(nodes), 4);
  append_word(bytes, static_cast<uint32_t>(contracted.arcs.size()), 4);
  append_word(bytes, network_checksum(tables, nodes), 4);
  append_word(bytes, platform::posix_cksum(body.data(), body.size()), 4);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

BuildStatus write_hierarchy_file(const std::string& dir, const std::string& name,
                                 const BuiltNetwork& built, const std::vector<uint16_t>& costs,
                                 std::vector<std::string>* report) {
  // The tables as the program loads them.
  std::vector<uint16_t> first(built.first_link.begin(), built.first_link.end());
  std::vector<uint16_t> link_node = built.link_node;
  std::vector<uint16_t> link_edge = built.link_edge;
  std::vector<uint16_t> cost = costs;
  std::vector<uint16_t> length = built.edge_length;
  NetworkTables tables;
  tables.first_link = first.data();
  tables.link_node = link_node.data();
  tables.link_edge = link_edge.data();
  tables.edge_cost = cost.data();
  tables.edge_length = length.data();
  const int32_t nodes = static_cast<int32_t>(built.node_lat.size());
  ContractedNetwork contracted;
  if (!contract_network(tables, nodes, contracted))
    return build_failure("network " + name +
                         ": no hierarchy (its links do not come in pairs, "
                         "or its shortcuts outgrow the bound)");
  if (report != nullptr)
    report->push_back("network " + name + ": hierarchy of " +
                      std::to_string(contracted.arcs.size()) + " arcs");
  return write_bytes(dir + "/" + name + kHierarchyExtension,
                     hierarchy_file_bytes(contracted, tables, nodes));
}
