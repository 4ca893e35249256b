// The route search over the installed network: leg searches between random
// places, origin trees and routes read from them, and a textbook binary-heap
// Dijkstra over the same tables and pairs for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/program_state.h"
#include "bench/installed_data.h"
#include "places/places.h"
#include "platform/dos_files.h"
#include "platform/test_doubles.h"
#include "builder/hierarchy_build.h"
#include "routing/hierarchy.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "routing/route_search.h"
#include "tests/textbook_dijkstra.h"

namespace {

bool load_installed_network() {
  platform::use_test_doubles();
  return load_installed_data();
}

// The fixed seed gives the same pairs on every call with the same count and place_count, so the
// benchmarks here time the same trips. Place numbers start at 1. The network must be loaded first,
// with at least two places: with a single one, from would always equal to and the loop would not
// end.
std::vector<std::pair<uint16_t, uint16_t>> random_pairs(size_t count) {
  std::mt19937 random(1222);
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  std::vector<std::pair<uint16_t, uint16_t>> pairs;
  while (pairs.size() < count) {
    auto from = static_cast<uint16_t>(any_place(random));
    auto to = static_cast<uint16_t>(any_place(random));
    if (from != to) pairs.push_back({from, to});
  }
  return pairs;
}

// A macro rather than a function, because its return has to leave the benchmark itself. It goes
// before random_pairs, which reads places.place_count.
#define REQUIRE_NETWORK(state)                                          \
  if (!load_installed_network()) {                                      \
    state.SkipWithError("no data set installed in " WAYLINE_DRIVE_DIR); \
    return;                                                             \
  }

void BM_RouteLeg(benchmark::State& state) {
  REQUIRE_NETWORK(state);
  const auto pairs = random_pairs(256);
  size_t i = 0;
  for (auto _ : state) {
    // The index wraps round the 256 pairs: pass 256 takes pair 0 again.
    const auto& [from, to] = pairs[i++ % pairs.size()];
    benchmark::DoNotOptimize(route_leg(from, to, 0));
  }
  clear_state_mileage();
}
BENCHMARK(BM_RouteLeg);

void BM_TextbookDijkstra(benchmark::State& state) {
  REQUIRE_NETWORK(state);
  const auto pairs = random_pairs(256);
  size_t i = 0;
  for (auto _ : state) {
    const auto& [from, to] = pairs[i++ % pairs.size()];
    benchmark::DoNotOptimize(textbook_route_cost(from, to));
  }
}
BENCHMARK(BM_TextbookDijkstra);

// The loaded network without its hierarchy: the plain search alone.
const NetworkTables& plain_tables() {
  static NetworkTables tables;
  tables = network;
  tables.hierarchy = nullptr;
  return tables;
}

// A whole search from an origin every time: no tree is kept between them.
void BM_BuildOriginTree(benchmark::State& state) {
  REQUIRE_NETWORK(state);
  const auto pairs = random_pairs(256);
  default_search.tables = &plain_tables();
  size_t i = 0;
  for (auto _ : state) {
    default_search.tree_origin = 0;
    benchmark::DoNotOptimize(build_origin_tree(pairs[i++ % pairs.size()].first));
  }
  default_search.tables = &network;
}
BENCHMARK(BM_BuildOriginTree);

void BM_BuildHierarchy(benchmark::State& state) {
  REQUIRE_NETWORK(state);
  ContractedNetwork contracted;
  for (auto _ : state)
    benchmark::DoNotOptimize(contract_network(network, program.node_count, contracted));
  state.counters["arcs"] = static_cast<double>(contracted.arcs.size());
}
BENCHMARK(BM_BuildHierarchy)->Unit(benchmark::kMillisecond);

// An origin tree swept over the network's hierarchy, every time anew.
void BM_HierarchyTree(benchmark::State& state) {
  REQUIRE_NETWORK(state);
  if (network.hierarchy == nullptr) {
    state.SkipWithError("no hierarchy installed");
    return;
  }
  const auto pairs = random_pairs(256);
  size_t i = 0;
  for (auto _ : state) {
    default_search.tree_origin = 0;
    benchmark::DoNotOptimize(build_origin_tree(pairs[i++ % pairs.size()].first));
  }
  default_search.tree_origin = 0;
}
BENCHMARK(BM_HierarchyTree);

// The bare point-to-point query over the hierarchy: the key of the cheapest
// route of fewest miles from one place to another (the upward search from
// the origin's access nodes, then the destination's access nodes worked out),
// no path.
void BM_PointToPointQuery(benchmark::State& state) {
  REQUIRE_NETWORK(state);
  if (network.hierarchy == nullptr) {
    state.SkipWithError("no hierarchy installed");
    return;
  }
  const NetworkHierarchy& hierarchy = *network.hierarchy;
  HierarchyWork work;
  alloc_hierarchy_work(work, program.node_count);
  const auto pairs = random_pairs(256);
  size_t i = 0;
  for (auto _ : state) {
    const auto& [from, to] = pairs[i++ % pairs.size()];
    const PlaceAccess origin = read_place_access(from);
    uint16_t seed_node[3];
    uint32_t seed_key[3];
    int count = 0;
    for (int k = 0; k < 3; ++k)
      if (origin.node[k] != 0) {
        seed_node[count] = static_cast<uint16_t>(origin.node[k] - 1);
        seed_key[count++] = static_cast<uint32_t>(
            SearchNode::key_of(2u * origin.offset[k], origin.offset[k]));
      }
    hierarchy_begin(hierarchy, work, seed_node, seed_key, count);
    const PlaceAccess destination = read_place_access(to);
    uint64_t best = UINT64_MAX;
    for (int k = 0; k < 3; ++k)
      if (destination.node[k] != 0)
        best = std::min(
            best, hierarchy_key(hierarchy, work, static_cast<uint16_t>(destination.node[k] - 1)) +
                      SearchNode::key_of(2u * destination.offset[k], destination.offset[k]));
    benchmark::DoNotOptimize(best);
  }
  free_hierarchy_work(work);
}
BENCHMARK(BM_PointToPointQuery);

// A single route as the service routes a lane of two stops: the route its
// origin's tree gives, found by a point-to-point query, its path read and
// accounted.
void BM_SingleRoute(benchmark::State& state) {
  REQUIRE_NETWORK(state);
  const auto pairs = random_pairs(256);
  size_t i = 0;
  for (auto _ : state) {
    const auto& [from, to] = pairs[i++ % pairs.size()];
    benchmark::DoNotOptimize(route_from_origin(default_search, from, to, 0));
  }
  clear_state_mileage();
}
BENCHMARK(BM_SingleRoute);

// A single route of the fewest toll miles (avoid=tolls), as BM_SingleRoute
// but found by the plain search on the wide keys, bounded by the best route.
void BM_TollFreeRoute(benchmark::State& state) {
  REQUIRE_NETWORK(state);
  const auto pairs = random_pairs(256);
  set_avoid_tolls(default_search, true);
  size_t i = 0;
  for (auto _ : state) {
    const auto& [from, to] = pairs[i++ % pairs.size()];
    benchmark::DoNotOptimize(route_from_origin(default_search, from, to, 0));
  }
  set_avoid_tolls(default_search, false);
  clear_state_mileage();
}
BENCHMARK(BM_TollFreeRoute);

// A tree of the fewest toll miles, every time anew (a matrix's or a batch's
// origin with avoid=tolls).
void BM_TollFreeTree(benchmark::State& state) {
  REQUIRE_NETWORK(state);
  const auto pairs = random_pairs(256);
  set_avoid_tolls(default_search, true);
  size_t i = 0;
  for (auto _ : state) {
    default_search.tree_origin = 0;
    benchmark::DoNotOptimize(build_origin_tree(pairs[i++ % pairs.size()].first));
  }
  set_avoid_tolls(default_search, false);
}
BENCHMARK(BM_TollFreeTree);

// The tree is built once, outside the timed loop, from the first pair's origin; the passes then
// read routes to the second place of each pair.
void BM_RouteFromTree(benchmark::State& state) {
  REQUIRE_NETWORK(state);
  const auto pairs = random_pairs(256);
  default_search.tree_origin = 0;
  build_origin_tree(pairs[0].first);
  size_t i = 0;
  for (auto _ : state) {
    uint16_t to = pairs[i++ % pairs.size()].second;
    // random_pairs keeps the two places apart within one pair only, so another pair's destination
    // can be this tree's origin. Such a pass does no work but still counts as an iteration.
    if (to == default_search.tree_origin) continue;
    benchmark::DoNotOptimize(route_from_tree(to, 0));
  }
  clear_state_mileage();
}
BENCHMARK(BM_RouteFromTree);

}  // namespace
