#include "tests/textbook_dijkstra.h"

#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "base/program_state.h"
#include "places/places.h"
#include "routing/network.h"

namespace {

// (cost, miles), compared cost first.
using Distance = std::pair<uint64_t, uint64_t>;
constexpr Distance kNone{UINT64_MAX, UINT64_MAX};

// The cheapest path of fewest miles from the place to every node.
std::vector<Distance> distances_from(uint16_t place) {
  const uint32_t n = static_cast<uint32_t>(program.node_count);
  std::vector<Distance> dist(n, kNone);
  using Entry = std::pair<Distance, uint32_t>;   // (distance, node)
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
  const PlaceAccess sources = read_place_access(place);
  for (int i = 0; i < 3; ++i) {
    if (sources.node[i] == 0) continue;
    const uint32_t v = sources.node[i] - 1u;
    const Distance d{2u * uint64_t{sources.offset[i]}, sources.offset[i]};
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
      const uint32_t v = network.link_node[e];
      const uint32_t k = network.link_edge[e];
      const Distance nd{d.first + network.edge_cost[k], d.second + network.edge_length[k]};
      if (nd < dist[v]) {
        dist[v] = nd;
        heap.push({nd, v});
      }
    }
  }
  return dist;
}

// The place's cheapest access of fewest miles over the distances.
TextbookRoute cheapest_access(const std::vector<Distance>& dist, uint16_t place) {
  const PlaceAccess targets = read_place_access(place);
  Distance best = kNone;
  for (int i = 0; i < 3; ++i) {
    if (targets.node[i] == 0 || dist[targets.node[i] - 1u] == kNone) continue;
    const Distance& d = dist[targets.node[i] - 1u];
    const Distance route{d.first + 2u * uint64_t{targets.offset[i]}, d.second + targets.offset[i]};
    if (route < best) best = route;
  }
  if (best == kNone) return {UINT32_MAX, UINT32_MAX};
  return {static_cast<uint32_t>(best.first), static_cast<uint32_t>(best.second)};
}

}  // namespace

TextbookRoute textbook_route(uint16_t from, uint16_t to) {
  return cheapest_access(distances_from(to), from);
}

uint32_t textbook_route_cost(uint16_t from, uint16_t to) { return textbook_route(from, to).cost; }

void textbook_costs_from(uint16_t origin, const uint16_t* destinations, int count,
                         uint32_t* costs) {
  const std::vector<Distance> dist = distances_from(origin);
  for (int k = 0; k < count; ++k) costs[k] = cheapest_access(dist, destinations[k]).cost;
}
