/*
 * Turns a built network into one cost per edge, by plain length or weighted by road, then bounds
 * the dearest route those costs allow. Cost vectors are indexed by edge number, so either one can
 * go to prove_route_costs. Each round there runs one full search, tightens a lower and an upper
 * bound for the nodes it reached, and lets those bounds pick the next source.
 */
#include "builder/network_costs.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

std::vector<uint16_t> shortest_costs(const BuiltNetwork& network) {
  return network.edge_length;
}

// The order of the tests decides: a truck closure outweighs the rest, and an Interstate flagged as
// a freeway stays at 100 percent because its kind is tested first.
int service_weight_percent(int kind, int road) {
  if (road & kRoadTruckClosed) return kTruckClosedWeightPercent;
  if (kind == kInterstate || kind == kInterstateSuffixed) return kInterstateWeightPercent;
  if (road & kRoadFreeway) return kFreewayWeightPercent;
  switch (kind) {
    case kUsHighway:
    case kUsSuffixed:
    case kInterstateBanner: return kUsHighwayWeightPercent;
    case kStateRoute:
    case kStateSuffixed: return kStateHighwayWeightPercent;
    default: return kNamedRoadWeightPercent;
  }
}

std::vector<uint16_t> service_costs(const BuiltNetwork& network) {
  std::vector<uint16_t> costs(network.edge_length.size());
  for (size_t e = 0; e < costs.size(); ++e) {
    // Edges past the end of edge_road count as having no flags.
    int road = e < network.edge_road.size() ? network.edge_road[e] : 0;
    // Adding 50 before the division rounds to the nearest unit: length 3 at 125 percent gives 375,
    // then 425, then 4.
    uint32_t weighted =
        (network.edge_length[e] *
             static_cast<uint32_t>(service_weight_percent(network.edge_kind[e], road)) +
         50) / 100;
    if (weighted == 0 && network.edge_length[e] > 0) weighted = 1;
    // Length 16384 at 400 percent comes to 65536, one more than 16 bits hold, so it is capped.
    costs[e] = static_cast<uint16_t>(std::min<uint32_t>(weighted, 65535));
  }
  return costs;
}

namespace {

// Complete search from source; returns the eccentricity (largest finite distance).
uint32_t search_all(const BuiltNetwork& n, const std::vector<uint16_t>& costs, uint32_t source,
                    std::vector<uint32_t>* dist) {
  constexpr uint32_t kInf = std::numeric_limits<uint32_t>::max();
  dist->assign(n.node_lat.size(), kInf);
  using Item = std::pair<uint32_t, uint32_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  (*dist)[source] = 0;
  heap.push({0, source});
  uint32_t ecc = 0;
  while (!heap.empty()) {
    auto [d, u] = heap.top();
    heap.pop();
    // An improved node is pushed again, not updated in place; its older, dearer entries are
    // dropped here.
    if (d != (*dist)[u]) continue;
    ecc = std::max(ecc, d);
    for (uint32_t l = n.first_link[u]; l < n.first_link[u + 1]; ++l) {
      uint32_t v = n.link_node[l];
      uint32_t nd = d + costs[n.link_edge[l]];
      if (nd < (*dist)[v]) {
        (*dist)[v] = nd;
        heap.push({nd, v});
      }
    }
  }
  return ecc;
}

}  // namespace

CostProof prove_route_costs(const BuiltNetwork& network, const std::vector<uint16_t>& costs,
                            int max_searches) {
  CostProof proof{0, 0, 0, 0, false};
  for (uint16_t c : costs) proof.largest_edge = std::max<uint32_t>(proof.largest_edge, c);
  size_t count = network.node_lat.size();
  // Must come before the first search, which starts at node 0.
  if (count == 0) {
    proof.exact = true;
    return proof;
  }
  constexpr uint32_t kInf = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> lower(count, 0), upper(count, kInf), dist;
  std::vector<char> searched(count, 0);
  uint32_t source = 0;
  bool from_top = true;
  for (;;) {
    uint32_t ecc = search_all(network, costs, source, &dist);
    ++proof.searches;
    searched[source] = 1;
    proof.largest = std::max(proof.largest, ecc);
    for (size_t w = 0; w < count; ++w) {
      if (dist[w] == kInf) continue;   // not reached: the caller keeps one connected piece
      // With ecc 100 and a node at distance 30, that node's farthest route costs between 70 and
      // 130. This needs routes to cost the same in both directions.
      lower[w] = std::max({lower[w], dist[w], ecc - dist[w]});
      upper[w] = std::min(upper[w], ecc + dist[w]);
    }
    proof.bound = 0;
    for (size_t w = 0; w < count; ++w) proof.bound = std::max(proof.bound, upper[w]);
    // The limit is tested after a search, so one runs even when max_searches is 0.
    if (proof.bound <= proof.largest || proof.searches >= max_searches) break;
    // Next: alternately the node that may lie farthest out, and the most central one.
    uint32_t pick = 0;
    bool found = false;
    for (size_t w = 0; w < count; ++w) {
      // A node whose upper bound is no higher than the largest cost found cannot raise it.
      if (searched[w] || upper[w] <= proof.largest) continue;
      if (!found || (from_top ? upper[w] > upper[pick] : lower[w] < lower[pick])) {
        pick = static_cast<uint32_t>(w);
        found = true;
      }
    }
    if (!found) {
      proof.bound = proof.largest;
      break;
    }
    source = pick;
    from_top = !from_top;
  }
  proof.exact = proof.bound <= proof.largest;
  if (proof.exact) proof.bound = proof.largest;
  return proof;
}
