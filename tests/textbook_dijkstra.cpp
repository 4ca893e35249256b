#include "tests/textbook_dijkstra.h"

#include <cstdint>
#include <functional>
#include <queue>
#include <tuple>
#include <utility>
#include <vector>

#include "base/program_state.h"
#include "places/places.h"
#include "routing/network.h"
#include "routing/network_format.h"

namespace {

// (cost, miles), compared cost first.
using Distance = std::pair<uint64_t, uint64_t>;
constexpr Distance kNone{UINT64_MAX, UINT64_MAX};

// The best path from the place to every node in the order of D: a place's
// access pair of offset o is start(o), an edge k adds step(k).
template <class D, class Start, class Step>
std::vector<D> search_from(uint16_t place, const D& none, const Start& start, const Step& step) {
  const uint32_t n = static_cast<uint32_t>(program.node_count);
  std::vector<D> dist(n, none);
  using Entry = std::pair<D, uint32_t>;   // (distance, node)
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
  const PlaceAccess sources = read_place_access(place);
  for (int i = 0; i < 3; ++i) {
    if (sources.node[i] == 0) continue;
    const uint32_t v = sources.node[i] - 1u;
    const D d = start(sources.offset[i]);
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
      const D nd = step(d, network.link_edge[e]);
      if (nd < dist[v]) {
        dist[v] = nd;
        heap.push({nd, v});
      }
    }
  }
  return dist;
}

// The cheapest path of fewest miles from the place to every node.
std::vector<Distance> distances_from(uint16_t place) {
  return search_from(
      place, kNone,
      [](uint16_t offset) {
        return Distance{2u * uint64_t{offset}, offset};
      },
      [](const Distance& d, uint32_t k) {
        return Distance{d.first + network.edge_cost[k], d.second + network.edge_length[k]};
      });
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

TextbookTollRoute textbook_toll_route(uint16_t from, uint16_t to) {
  using Toll = std::tuple<uint64_t, uint64_t, uint64_t>;   // toll tenths, cost, miles
  const Toll none{UINT64_MAX, UINT64_MAX, UINT64_MAX};
  const std::vector<Toll> dist = search_from(
      from, none,
      [](uint16_t offset) {
        return Toll{0, 2u * uint64_t{offset}, offset};
      },
      [](const Toll& d, uint32_t k) {
        const uint64_t toll = network.edge_state[k] >= kTollStateOffset ? network.edge_length[k]
                                                                        : 0;
        return Toll{std::get<0>(d) + toll, std::get<1>(d) + network.edge_cost[k],
                    std::get<2>(d) + network.edge_length[k]};
      });
  const PlaceAccess targets = read_place_access(to);
  Toll best = none;
  for (int i = 0; i < 3; ++i) {
    if (targets.node[i] == 0 || dist[targets.node[i] - 1u] == none) continue;
    const Toll& d = dist[targets.node[i] - 1u];
    const Toll route{std::get<0>(d), std::get<1>(d) + 2u * uint64_t{targets.offset[i]},
                     std::get<2>(d) + targets.offset[i]};
    if (route < best) best = route;
  }
  if (best == none) return {UINT32_MAX, UINT32_MAX, UINT32_MAX};
  return {static_cast<uint32_t>(std::get<0>(best)), static_cast<uint32_t>(std::get<1>(best)),
          static_cast<uint32_t>(std::get<2>(best))};
}
