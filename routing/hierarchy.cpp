// Building the contraction hierarchy (hierarchy.h).
//
// Keys are those of the search: cost x 2^16 + miles, summed. A key at or
// above that of UNREACHED is no path the search takes (it never labels a
// node with it), so such arcs are left out and sums stop there.
//
// The order: the node whose contraction adds the fewest shortcuts for the
// links it removes, plus the neighbours already contracted (which spreads
// the contractions over the map), goes next; a node's figure is worked out
// again when it comes up, and it waits if another is now lower. A shortcut
// is left out only where a path around the node of no greater key was
// found by a small search; a search cut short adds the shortcut, which is
// never wrong, only more work for the sweep.
#include "routing/hierarchy.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "routing/network_format.h"
#include "routing/search_context.h"

namespace {

constexpr uint32_t kNoPath = static_cast<uint32_t>(SearchNode::key_of(UNREACHED, 0));
// Nodes a search for paths around a node settles at most.
constexpr int kWitnessSettled = 40;

struct Neighbour {
  uint32_t node;
  uint32_t key;
};
using Adjacency = std::vector<std::vector<Neighbour>>;

uint32_t sum_keys(uint32_t a, uint32_t b) {
  const uint64_t sum = uint64_t{a} + b;
  return sum < kNoPath ? static_cast<uint32_t>(sum) : kNoPath;
}

// The arc from the list's node to `node`: added, or lowered to key.
void join(std::vector<Neighbour>& list, uint32_t node, uint32_t key) {
  for (Neighbour& n : list)
    if (n.node == node) {
      if (key < n.key) n.key = key;
      return;
    }
  list.push_back({node, key});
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

}   // namespace

bool build_hierarchy(const NetworkTables& tables, int32_t nodes, NetworkHierarchy& out) {
  out = NetworkHierarchy{};
  if (nodes <= 0 || nodes > 65535 || !links_in_pairs(tables, nodes)) return false;
  const uint32_t n = static_cast<uint32_t>(nodes);
  const uint32_t links = tables.first_link[n];

  Adjacency adjacency(n);
  for (uint32_t u = 0; u < n; ++u)
    for (uint32_t e = tables.first_link[u]; e < tables.first_link[u + 1]; ++e) {
      const uint32_t v = tables.link_node[e];
      const uint32_t k = tables.link_edge[e];
      const uint64_t key = SearchNode::key_of(tables.edge_cost[k], tables.edge_length[k]);
      if (v != u && key < kNoPath) join(adjacency[u], v, static_cast<uint32_t>(key));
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

  // Each node's arcs to the nodes left when it is contracted, in order.
  out.nodes = nodes;
  out.rank_of.resize(n);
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
    out.rank_of[v] = static_cast<uint16_t>(out.node_at.size());
    out.node_at.push_back(static_cast<uint16_t>(v));
    for (const Neighbour& nb : adjacency[v]) {
      out.arc_node.push_back(static_cast<uint16_t>(nb.node));
      out.arc_key.push_back(nb.key);
      unjoin(adjacency[nb.node], v);
      ++contracted_neighbours[nb.node];
    }
    out.first_arc.push_back(static_cast<uint32_t>(out.arc_node.size()));
    if (out.arc_node.size() > arc_bound) {
      out = NetworkHierarchy{};
      return false;
    }
    for (const Shortcut& s : shortcuts) {
      join(adjacency[s.from], s.to, s.key);
      join(adjacency[s.to], s.from, s.key);
    }
    adjacency[v].clear();
    adjacency[v].shrink_to_fit();
  }
  return true;
}

void hierarchy_tree(const NetworkHierarchy& hierarchy, const uint16_t* seeds, int seed_count,
                    SearchNode* node, std::vector<uint16_t>& heap) {
  const uint32_t* first_arc = hierarchy.first_arc.data();
  const uint16_t* arc_node = hierarchy.arc_node.data();
  const uint32_t* arc_key = hierarchy.arc_key.data();
  const uint16_t* node_at = hierarchy.node_at.data();

  // Up from the seeds, the lowest rank first: every arc leads to a higher
  // rank, so a node is final when it is taken. A node is queued when first
  // reached.
  heap.clear();
  for (int i = 0; i < seed_count; ++i) {
    const uint16_t r = hierarchy.rank_of[seeds[i]];
    if (std::find(heap.begin(), heap.end(), r) != heap.end()) continue;
    heap.push_back(r);
    std::push_heap(heap.begin(), heap.end(), std::greater<>());
  }
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<>());
    const uint16_t r = heap.back();
    heap.pop_back();
    const uint64_t at = node[node_at[r]].key;
    for (uint32_t a = first_arc[r]; a < first_arc[r + 1]; ++a) {
      SearchNode& to = node[arc_node[a]];
      const uint64_t through = at + arc_key[a];
      if (through >= to.key) continue;
      if (to.key == kNoPath) {
        heap.push_back(hierarchy.rank_of[arc_node[a]]);
        std::push_heap(heap.begin(), heap.end(), std::greater<>());
      }
      to.key = static_cast<uint32_t>(through);
    }
  }

  // Down the ranks: each node the best of its own key and its higher
  // neighbours' keys, which are final, plus the arc.
  for (uint32_t r = static_cast<uint32_t>(hierarchy.nodes); r-- > 0;) {
    SearchNode& at = node[node_at[r]];
    uint64_t best = at.key;
    for (uint32_t a = first_arc[r]; a < first_arc[r + 1]; ++a) {
      const uint64_t through = uint64_t{node[arc_node[a]].key} + arc_key[a];
      best = through < best ? through : best;
    }
    at.key = static_cast<uint32_t>(best);
  }
}
