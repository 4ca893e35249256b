// The mileage service's engine in process: a lane of two stops routed as
// GET /v1/route routes it (the route, its miles per state and its stretches),
// half on each network, without the HTTP and JSON around it.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "places/places.h"
#include "serve/lane_engine.h"

namespace {

bool open_engine() {
  static int opened = -1;
  if (opened < 0) {
    open_lane_engine(std::string(WAYLINE_DRIVE_DIR) + "/wayline");
    opened = 1;
  }
  return opened == 1;
}

void BM_RouteLane(benchmark::State& state) {
  open_engine();
  std::mt19937 random(1818);
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  std::vector<std::pair<uint16_t, uint16_t>> lanes;
  for (int i = 0; i < 2000; ++i)
    lanes.push_back(
        {static_cast<uint16_t>(any_place(random)), static_cast<uint16_t>(any_place(random))});
  LaneOptions options;
  options.stretches = state.range(0) != 0;
  size_t i = 0;
  for (auto _ : state) {
    const auto& [from, to] = lanes[i % lanes.size()];
    const uint16_t stops[2] = {from, to};
    const RouteType type = i++ % 2 ? RouteType::shortest : RouteType::practical;
    benchmark::DoNotOptimize(route_lane(type, stops, 2, options));
  }
}
BENCHMARK(BM_RouteLane)->Arg(0)->Arg(1);

}   // namespace
