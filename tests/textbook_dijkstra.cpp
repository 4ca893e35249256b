#include "tests/textbook_dijkstra.h"

#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "config/program_state.h"
#include "places/places.h"
#include "routing/network.h"

uint32_t textbook_route_cost(uint16_t from, uint16_t to) {
  const uint32_t n = static_cast<uint32_t>(program.node_count);
  std::vector<uint32_t> dist(n, UINT32_MAX);
  using Entry = std::pair<uint32_t, uint32_t>;   // (distance, node)
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
  const PlaceAccess sources = read_place_access(to);
  for (int i = 0; i < 3; ++i) {
    if (sources.node[i] == 0) continue;
    uint32_t v = sources.node[i] - 1u, d = 2u * sources.offset[i];
    if (d < dist[v]) {
      dist[v] = d;
      heap.push({d, v});
    }
  }
  while (!heap.empty()) {
    auto [d, u] = heap.top();
    heap.pop();
    if (d != dist[u]) continue;
    for (uint32_t e = network.first_link[u]; e < network.first_link[u + 1]; ++e) {
      uint32_t v = network.link_node[e];
      uint32_t nd = d + network.edge_cost[network.link_edge[e]];
      if (nd < dist[v]) {
        dist[v] = nd;
        heap.push({nd, v});
      }
    }
  }
  const PlaceAccess targets = read_place_access(from);
  uint32_t best = UINT32_MAX;
  for (int i = 0; i < 3; ++i) {
    if (targets.node[i] == 0 || dist[targets.node[i] - 1u] == UINT32_MAX) continue;
    uint32_t cost = dist[targets.node[i] - 1u] + 2u * targets.offset[i];
    if (cost < best) best = cost;
  }
  return best;
}
