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
      const uint32_t key = sum_keys(
          0, static_cast<uint32_t>(SearchNode::key_of(tables.edge_cost[k], tables.edge_length[k])));
      if (v != u && key < kNoPath) join(adjacency[u], v, key);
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
  std::vector<uint32_t> order;
  std::vector<uint32_t> up_first{0};
  std::vector<Neighbour> up;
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
    order.push_back(v);
    for (const Neighbour& nb : adjacency[v]) {
      up.push_back(nb);
      unjoin(adjacency[nb.node], v);
      ++contracted_neighbours[nb.node];
    }
    up_first.push_back(static_cast<uint32_t>(up.size()));
    if (up.size() > arc_bound) return false;
    for (const Shortcut& s : shortcuts) {
      join(adjacency[s.from], s.to, s.key);
      join(adjacency[s.to], s.from, s.key);
    }
    adjacency[v].clear();
    adjacency[v].shrink_to_fit();
  }

  // Positions: the last contracted (highest rank) first.
  out.nodes = nodes;
  out.node_at.resize(n);
  out.position_of.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t p = n - 1 - i;
    out.node_at[p] = static_cast<uint16_t>(order[i]);
    out.position_of[order[i]] = static_cast<uint16_t>(p);
  }
  out.first_arc.assign(n + 1, 0);
  out.arc_to.reserve(up.size());
  out.arc_key.reserve(up.size());
  for (uint32_t p = 0; p < n; ++p) {
    const uint32_t i = n - 1 - p;   // its place in `order`
    for (uint32_t a = up_first[i]; a < up_first[i + 1]; ++a) {
      out.arc_to.push_back(out.position_of[up[a].node]);
      out.arc_key.push_back(up[a].key);
    }
    out.first_arc[p + 1] = static_cast<uint32_t>(out.arc_to.size());
  }
  return true;
}

void hierarchy_tree(const NetworkHierarchy& hierarchy, const uint16_t* seeds, int seed_count,
                    SearchNode* node, uint32_t* keys, uint16_t* heap) {
  const uint32_t n = static_cast<uint32_t>(hierarchy.nodes);
  const uint32_t* first_arc = hierarchy.first_arc.data();
  const uint16_t* arc_to = hierarchy.arc_to.data();
  const uint32_t* arc_key = hierarchy.arc_key.data();
  std::fill(keys, keys + n, kNoPath);

  // Up from the seeds, the highest position (lowest rank) first: every arc
  // leads to a lower position, so a node is final when it is taken.
  int size = 0;
  for (int i = 0; i < seed_count; ++i) {
    const uint16_t p = hierarchy.position_of[seeds[i]];
    if (node[seeds[i]].key >= kNoPath) continue;
    if (keys[p] == kNoPath) {
      heap[size++] = p;
      std::push_heap(heap, heap + size);
    }
    keys[p] = std::min(keys[p], node[seeds[i]].key);
  }
  while (size > 0) {
    std::pop_heap(heap, heap + size);
    const uint16_t p = heap[--size];
    const uint64_t at = keys[p];
    for (uint32_t a = first_arc[p]; a < first_arc[p + 1]; ++a) {
      const uint16_t q = arc_to[a];
      const uint64_t through = at + arc_key[a];
      if (through >= keys[q]) continue;
      if (keys[q] == kNoPath) {
        heap[size++] = q;
        std::push_heap(heap, heap + size);
      }
      keys[q] = static_cast<uint32_t>(through);
    }
  }

  // Down the ranks: each node the best of its own key and its higher
  // neighbours' keys, which are final, plus the arc.
  for (uint32_t p = 0; p < n; ++p) {
    uint64_t best = keys[p];
    for (uint32_t a = first_arc[p]; a < first_arc[p + 1]; ++a) {
      const uint64_t through = uint64_t{keys[arc_to[a]]} + arc_key[a];
      best = through < best ? through : best;
    }
    keys[p] = static_cast<uint32_t>(best);
    node[hierarchy.node_at[p]].key = keys[p];
  }
}
