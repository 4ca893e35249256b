/*
 * Measures how well a built network serves its places: how far they lie from a node, how much
 * longer sampled trips are than the straight line, and which nodes lie close together yet far
 * apart by road. measure_trip searches by cost but also carries the length along, and
 * measure_network gathers its results over a repeatable sample of place pairs. The near-miss pass
 * at the end is separate and searches by length alone. Distances along roads are in tenths of a
 * mile, straight-line distances in miles.
 */
#include "builder/network_quality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <queue>

// Searches outward from up to three access nodes of one place at once and finishes at the access
// node of the other that gives the cheapest total. Access legs count double in the cost but once
// in the length: an offset of 35 adds 70 to the cost and 35 to the tenths. Without a route, the
// returned trip keeps its initial values.
TripMeasure measure_trip(const BuiltNetwork& network, const std::vector<uint16_t>& costs,
                         const PlaceAccessPoint& from, const PlaceAccessPoint& to) {
  constexpr uint32_t kInf = 0xFFFFFFFF;
  size_t n = network.node_lat.size();
  // These buffers outlive the call, one set per thread, to spare a full refill for each trip.
  // Between calls every cost must be kInf; the other arrays may hold old values, since they are
  // read only for nodes that were given a cost in this call.
  static thread_local std::vector<uint32_t> cost, miles, seed, access_from;
  static thread_local std::vector<int> touched;
  if (cost.size() != n) {
    cost.assign(n, kInf);
    miles.assign(n, 0);
    seed.assign(n, 0);
    access_from.assign(n, 0);
  }
  using Item = std::pair<uint32_t, uint32_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  for (int k = 0; k < 3; ++k) {
    // Node numbers in access points start at 1, and 0 marks an unused slot.
    if (from.node[k] == 0 || from.node[k] > n) continue;
    uint32_t v = from.node[k] - 1u, c = 2u * from.offset[k];
    // Has to be tested before the cost is set, as kInf is the sign that the node is not yet listed
    // for the reset.
    if (cost[v] == kInf) touched.push_back(static_cast<int>(v));
    // If two slots name the same node, the cheaper access wins.
    if (c < cost[v]) {
      cost[v] = c;
      miles[v] = from.offset[k];
      access_from[v] = from.offset[k];
      seed[v] = v;
      heap.push({c, v});
    }
  }
  uint32_t best = kInf;
  TripMeasure trip;
  // Tries to end the trip at v. A slot with node 0 never matches, because v + 1 is at least 1.
  auto consider = [&](uint32_t v) {
    for (int k = 0; k < 3; ++k) {
      if (to.node[k] != v + 1) continue;
      uint32_t c = cost[v] + 2u * to.offset[k];
      if (c < best) {
        best = c;
        trip.reached = true;
        trip.cost = c;
        trip.tenths = miles[v] + to.offset[k];
        trip.access_tenths = to.offset[k] + access_from[v];
        trip.from_node = static_cast<int>(seed[v]);
        trip.to_node = static_cast<int>(v);
      }
    }
  };
  while (!heap.empty()) {
    auto [c, u] = heap.top();
    heap.pop();
    if (c != cost[u]) continue;
    // The first destination node reached need not be the best. One at cost 100 with offset 30
    // totals 160, while one at 120 with offset 10 totals 140. Costs leave the heap in rising
    // order, so once they reach the best total nothing later can beat it.
    if (c >= best) break;
    consider(u);
    for (uint32_t l = network.first_link[u]; l < network.first_link[u + 1]; ++l) {
      uint32_t v = network.link_node[l], e = network.link_edge[l];
      uint32_t nc = c + costs[e];
      if (nc < cost[v]) {
        if (cost[v] == kInf) touched.push_back(static_cast<int>(v));
        cost[v] = nc;
        // Length, starting node and access leg follow the cheapest route, so at the destination
        // they describe that route without tracing it back.
        miles[v] = miles[u] + network.edge_length[e];
        seed[v] = seed[u];
        access_from[v] = access_from[u];
        heap.push({nc, v});
      }
    }
  }
  // Restores only the nodes this call changed; leaving one out would give the next trip a false
  // starting cost.
  for (int v : touched) cost[static_cast<size_t>(v)] = kInf;
  touched.clear();
  return trip;
}

namespace {

double straight_miles(double lat1, double lon1, double lat2, double lon2) {
  return great_circle_miles(lat1, lon1, lat2, lon2);
}

// The routes at a node, as the route report names them: "I-40/US-64".
std::string routes_at(const BuiltNetwork& network, size_t v) {
  static const char* const kStates[] = {"AL", "AR", "AZ", "CA", "CO", "CT", "DC", "DE", "FL", "GA",
                                        "IA", "ID", "IL", "IN", "KS", "KY", "LA", "MA", "MD", "ME",
                                        "MI", "MN", "MO", "MS", "MT", "NC", "ND", "NE", "NH", "NJ",
                                        "NM", "NV", "NY", "OH", "OK", "OR", "PA", "RI", "SC", "SD",
                                        "TN", "TX", "UT", "VA", "VT", "WA", "WI", "WV", "WY"};
  std::vector<std::string> names;
  for (uint32_t l = network.first_link[v]; l < network.first_link[v + 1]; ++l) {
    uint32_t e = network.link_edge[l];
    // A route number holds its class in the thousands: 1040 is I-40 and 2064 is US-64. Class 3
    // takes its prefix from the state of the edge, and class 5 is a position in route_names
    // counted from 1.
    unsigned route = network.edge_route[e], n = route % 1000, cls = route / 1000;
    std::string name;
    if (cls == 1) name = "I-" + std::to_string(n);
    else if (cls == 2) name = "US-" + std::to_string(n);
    else if (cls == 3) name = std::string(kStates[network.edge_state[e] % 49]) + "-" + std::to_string(n);
    else if (cls == 5 && n >= 1 && n <= network.route_names.size()) name = network.route_names[n - 1];
    else name = "Local";
    // A road passing through the node has a link on each side, so its name is added once only.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : "/") + name;
  return text;
}

// Returns a value from the list, without interpolation: for four values and p 0.5, 1.5 + 0.5 gives
// index 2, the third smallest. The list is taken by value, so sorting leaves the caller's order
// alone.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t at = static_cast<size_t>(std::floor(p * static_cast<double>(values.size() - 1) + 0.5));
  return values[std::min(at, values.size() - 1)];
}

}  // namespace

NetworkQuality measure_network(const BuiltNetwork& network, const std::vector<uint16_t>& costs,
                               const std::vector<uint16_t>& lengths,
                               const std::vector<PlaceAccessPoint>& places) {
  NetworkQuality q;
  q.places = places.size();
  // Has to return before the sampling, which takes a remainder by the number of places.
  if (places.empty()) return q;
  // Of the places a road reaches: one without a node is refused by the
  // lookup, no distance from the network at all.
  size_t over10 = 0, over20 = 0, reached = 0;
  for (const PlaceAccessPoint& p : places) {
    // 0xFFFF stands for no access node at all.
    uint32_t nearest = 0xFFFF;
    for (int k = 0; k < 3; ++k) {
      if (p.node[k] != 0) nearest = std::min<uint32_t>(nearest, p.offset[k]);
    }
    if (nearest == 0xFFFF) continue;
    ++reached;
    // Offsets are in tenths, so 100 is 10 miles; a place at exactly that distance is not counted.
    if (nearest > 100) ++over10;
    if (nearest > 200) ++over20;
  }
  q.unreached = places.size() - reached;
  q.share_over_10 = reached == 0 ? 0 : static_cast<double>(over10) / static_cast<double>(reached);
  q.share_over_20 = reached == 0 ? 0 : static_cast<double>(over20) / static_cast<double>(reached);

  // A fixed sample: a linear congruential generator from a fixed seed.
  uint64_t state = 20260822;
  auto next = [&]() {
    // The multiplication is meant to wrap at 64 bits. The upper bits are used because the low bits
    // of such a generator repeat after short periods.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<size_t>((state >> 33) % places.size());
  };
  std::vector<double> ratios, access_miles, network_ratios;
  double route_total = 0, access_total = 0;
  // The cap on tries ends the loop when too few pairs qualify, so the sample can be smaller than
  // kQualitySamplePairs.
  for (int tries = 0; q.sample < kQualitySamplePairs && tries < 2000000; ++tries) {
    const PlaceAccessPoint& a = places[next()];
    const PlaceAccessPoint& b = places[next()];
    double straight = straight_miles(a.lat, a.lon, b.lat, b.lon);
    // Also drops a place drawn together with itself, at distance 0.
    if (straight < 10.0 || straight > 150.0) continue;
    TripMeasure trip = measure_trip(network, costs, a, b);
    if (!trip.reached) continue;
    ++q.sample;
    // A trip of 660 tenths over a straight 55 miles gives 66 / 55 = 1.2.
    ratios.push_back(trip.tenths / 10.0 / straight);
    route_total += trip.tenths;
    access_total += trip.access_tenths;
    access_miles.push_back(trip.access_tenths / 10.0);
    const double between_nodes =
        straight_miles(network.node_lat[static_cast<size_t>(trip.from_node)], network.node_lon[static_cast<size_t>(trip.from_node)],
                       network.node_lat[static_cast<size_t>(trip.to_node)], network.node_lon[static_cast<size_t>(trip.to_node)]);
    // Judges the roads without the access legs: 660 tenths with 60 of access leaves 60 miles, and
    // over 48 miles between the nodes that is 1.25. Trips that start and end at the same node have
    // no such ratio and are left out.
    if (between_nodes > 0) network_ratios.push_back((trip.tenths - trip.access_tenths) / 10.0 / between_nodes);
    if (a.state == b.state) {
      ++q.sample_same_state;
      // A node belongs to a state if any of its edges does or if it lies there itself, so a border
      // junction can count for both sides.
      auto in_state = [&](int v, int st) {
        for (uint32_t l = network.first_link[v]; l < network.first_link[v + 1]; ++l) {
          if (network.edge_state[network.link_edge[l]] % 49 == st) return true;
        }
        return network.node_state[v] == st;
      };
      if (!in_state(trip.from_node, a.state) || !in_state(trip.to_node, b.state)) {
        ++q.access_out_of_state;
        q.out_of_state.push_back("  " + a.label + " - " + b.label);
      }
    }
  }
  q.circuity_median = percentile(ratios, 0.5);
  q.circuity_p95 = percentile(ratios, 0.95);
  // A ratio of the totals, so long trips weigh more than short ones, unlike in the medians.
  q.access_share = route_total > 0 ? access_total / route_total : 0;
  q.median_access_miles = percentile(access_miles, 0.5);
  q.network_circuity_median = percentile(network_ratios, 0.5);

  // Near misses: nodes close together that the network keeps far apart.
  size_t n = network.node_lat.size();
  // A cell must stay wider than kNearMissMilesApart in both directions, or a close pair could fall
  // outside the neighbouring cells searched below.
  constexpr double kCell = 0.02;   // degrees, more than 0.6 miles
  std::map<std::pair<int, int>, std::vector<int>> grid;
  for (size_t v = 0; v < n; ++v) {
    // Rounding down, not towards zero, keeps cells equal in size across zero: -0.01 goes to cell
    // -1 and 0.01 to cell 0.
    grid[{static_cast<int>(std::floor(network.node_lat[v] / kCell)),
          static_cast<int>(std::floor(network.node_lon[v] / kCell))}]
        .push_back(static_cast<int>(v));
  }
  std::vector<uint32_t> dist(n, 0xFFFFFFFF);
  std::vector<int> touched;
  const uint32_t limit = static_cast<uint32_t>(kNearMissNetworkMiles * 10);
  for (size_t v = 0; v < n; ++v) {
    int row = static_cast<int>(std::floor(network.node_lat[v] / kCell));
    int col = static_cast<int>(std::floor(network.node_lon[v] / kCell));
    std::vector<int> close;
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        auto found = grid.find({row + dr, col + dc});
        if (found == grid.end()) continue;
        for (int w : found->second) {
          // Looks only at higher numbers, so each pair is met once and no node is paired with
          // itself.
          if (w <= static_cast<int>(v)) continue;
          if (straight_miles(network.node_lat[v], network.node_lon[v], network.node_lat[w],
                             network.node_lon[w]) < kNearMissMilesApart) {
            close.push_back(w);
          }
        }
      }
    }
    // Most of the cost of this pass is in the searches, so nodes without a close neighbour skip
    // theirs.
    if (close.empty()) continue;
    // Bounded search over lengths from v.
    using Item = std::pair<uint32_t, uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    dist[v] = 0;
    touched.push_back(static_cast<int>(v));
    heap.push({0, static_cast<uint32_t>(v)});
    while (!heap.empty()) {
      auto [d, u] = heap.top();
      heap.pop();
      if (d != dist[u]) continue;
      for (uint32_t l = network.first_link[u]; l < network.first_link[u + 1]; ++l) {
        uint32_t w = network.link_node[l];
        uint32_t nd = d + lengths[network.link_edge[l]];
        // Nodes beyond the limit are never given a distance, so an unset one means either too far
        // or not connected. A route of exactly the limit still counts as near.
        if (nd > limit || nd >= dist[w]) continue;
        if (dist[w] == 0xFFFFFFFF) touched.push_back(static_cast<int>(w));
        dist[w] = nd;
        heap.push({nd, w});
      }
    }
    // Neighbours were gathered cell by cell; sorting lists them by node number.
    std::sort(close.begin(), close.end());
    for (int w : close) {
      if (dist[static_cast<size_t>(w)] != 0xFFFFFFFF) continue;
      ++q.near_miss_pairs;
      // Every pair is counted, but only the first 40 are described.
      if (q.near_misses.size() < 40) {
        char line[240];
        std::snprintf(line, sizeof line, "  %s at %.5f,%.5f and %s at %.5f,%.5f: %.2f miles apart",
                      routes_at(network, v).c_str(), network.node_lat[v], network.node_lon[v],
                      routes_at(network, static_cast<size_t>(w)).c_str(), network.node_lat[static_cast<size_t>(w)],
                      network.node_lon[static_cast<size_t>(w)],
                      straight_miles(network.node_lat[v], network.node_lon[v],
                                     network.node_lat[static_cast<size_t>(w)],
                                     network.node_lon[static_cast<size_t>(w)]));
        q.near_misses.push_back(line);
      }
    }
    // The next node's search needs all distances unset again, and resetting the touched ones
    // avoids a pass over the whole network.
    for (int t : touched) dist[static_cast<size_t>(t)] = 0xFFFFFFFF;
    touched.clear();
  }
  return q;
}
