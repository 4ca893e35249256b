#include "tests/textbook_dijkstra.h"

#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "config/program_state.h"
#include "places/places.h"
#include "routing/network.h"

namespace {

// The cost of the cheapest path from the place to every node.
std::vector<uint32_t> distances_from(uint16_t place) {
  const uint32_t n = static_cast<uint32_t>(program.node_count);
  std::vector<uint32_t> dist(n, UINT32_MAX);
  using Entry = std::pair<uint32_t, uint32_t>;   // (distance, node)
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
  const PlaceAccess sources = read_place_access(place);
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
  return dist;
}

// The place's cheapest access over the distances, or UINT32_MAX.
uint32_t cheapest_access(const std::vector<uint32_t>& dist, uint16_t place) {
  const PlaceAccess targets = read_place_access(place);
  uint32_t best = UINT32_MAX;
  for (int i = 0; i < 3; ++i) {
    if (targets.node[i] == 0 || dist[targets.node[i] - 1u] == UINT32_MAX) continue;
    uint32_t cost = dist[targets.node[i] - 1u] + 2u * targets.offset[i];
    if (cost < best) best = cost;
  }
  return best;
}

}  // namespace

uint32_t textbook_route_cost(uint16_t from, uint16_t to) {
  return cheapest_access(distances_from(to), from);
}

void textbook_costs_from(uint16_t origin, const uint16_t* destinations, int count,
                         uint32_t* costs) {
  const std::vector<uint32_t> dist = distances_from(origin);
  for (int k = 0; k < count; ++k) costs[k] = cheapest_access(dist, destinations[k]);
}
