/*
 * Answers how far apart two nodes are by road, and from that whether a place should be offered
 * both as access nodes. One bounded Dijkstra search does the work, over link lengths or practical
 * costs. A way longer than the limit comes back as limit + 1, so the two yes-or-no checks work out
 * a limit and compare the answer with it.
 */
#include "builder/access_network.h"

#include <functional>
#include <queue>
#include <utility>

namespace {

// Dijkstra from `from` to `to` within limit; practical: over link_costs
// where a node has them.
uint32_t network_search(const std::vector<NodePoint>& nodes, int from, int to, uint32_t limit, bool practical) {
  if (from == to) return 0;
  static thread_local std::vector<uint32_t> dist;
  static thread_local std::vector<int> touched;
  constexpr uint32_t kUnseen = 0xFFFFFFFF;
  // Filled only when the node count changes. Otherwise the search relies on the previous one on
  // this thread having put back the entries it touched, so no exit after this point may skip the
  // cleanup at the end.
  if (dist.size() != nodes.size()) dist.assign(nodes.size(), kUnseen);
  using Item = std::pair<uint32_t, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  dist[static_cast<size_t>(from)] = 0;
  touched.push_back(from);
  heap.push({0, from});
  // limit must be below 0xFFFFFFFF, or this wraps to 0.
  uint32_t result = limit + 1;
  while (!heap.empty()) {
    auto [d, u] = heap.top();
    heap.pop();
    // A node is pushed again whenever a cheaper way is found. If it was queued at 30 and then at
    // 20, the entry of 30 no longer matches dist and is dropped here.
    if (d != dist[static_cast<size_t>(u)]) continue;
    if (u == to) {
      result = d;
      break;
    }
    const NodePoint& node = nodes[static_cast<size_t>(u)];
    // Decided node by node: one whose costs don't match its links in number is searched by length,
    // even in a practical search.
    const bool costs = practical && node.link_costs.size() == node.links.size();
    for (size_t l = 0; l < node.links.size(); ++l) {
      const int v = node.links[l].first;
      uint32_t nd = d + (costs ? node.link_costs[l] : node.links[l].second);
      if (nd > limit || v < 0 || static_cast<size_t>(v) >= nodes.size()) continue;
      uint32_t& dv = dist[static_cast<size_t>(v)];
      if (nd >= dv) continue;
      if (dv == kUnseen) touched.push_back(v);
      dv = nd;
      heap.push({nd, v});
    }
  }
  for (int v : touched) dist[static_cast<size_t>(v)] = kUnseen;
  touched.clear();
  return result;
}

}  // namespace

uint32_t network_tenths(const std::vector<NodePoint>& nodes, int from, int to, uint32_t limit) {
  return network_search(nodes, from, to, limit, false);
}

uint32_t network_cost(const std::vector<NodePoint>& nodes, int from, int to, uint32_t limit) {
  return network_search(nodes, from, to, limit, true);
}

bool access_nodes_joined(const std::vector<NodePoint>& nodes, int a, int b, double straight_miles) {
  // Nodes given without their links say nothing of the roads between them.
  if (nodes[static_cast<size_t>(a)].links.empty() || nodes[static_cast<size_t>(b)].links.empty()) return true;
  if (straight_miles < kAccessStreetMiles) return true;
  const double limit_miles = straight_miles * kAccessDetourFactor + kAccessDetourMiles;
  // In tenths of a mile: nodes 7 miles apart may be 7 x 2.5 + 10 = 27.5 miles by road, a limit of
  // 275.
  const uint32_t limit = static_cast<uint32_t>(limit_miles * 10.0);
  return network_tenths(nodes, a, b, limit) <= limit;
}

bool access_node_dominated(const std::vector<NodePoint>& nodes, int chosen, uint32_t chosen_tenths,
                           int candidate, uint32_t candidate_tenths) {
  if (nodes[static_cast<size_t>(chosen)].links.empty() || nodes[static_cast<size_t>(candidate)].links.empty()) {
    return false;
  }
  // Keeps the unsigned subtraction below from wrapping. With access legs of 6 and 12 tenths, 24 -
  // 12 leaves 12 for the road between the nodes.
  if (2 * chosen_tenths > 2 * candidate_tenths) return false;
  const uint32_t limit = 2 * candidate_tenths - 2 * chosen_tenths;
  return network_tenths(nodes, chosen, candidate, limit) <= limit &&
         network_cost(nodes, chosen, candidate, limit) <= limit;
}
