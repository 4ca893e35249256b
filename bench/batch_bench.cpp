// Records per second of the batch record engine, in process, over the
// installed data set: 10,000 two-stop records from 300 origins, once sorted
// by origin and once in random order, written to /dev/null. Each run is a
// job of its own on the engine (its thread count from WAYLINE_THREADS or the
// machine). The data set must be installed in this build's drive.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "batch/batch_run.h"
#include "bench/installed_data.h"
#include "places/places.h"
#include "platform/text_file.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "routing/route_search.h"

namespace {

constexpr int kRecords = 10000;
constexpr int kOrigins = 300;

bool loaded = false;
std::vector<std::string> sorted_job;
std::vector<std::string> random_job;

// Loads the installed tree the way the start-up of a batch job does.
bool load_installed_tree() {
  if (loaded) return true;
  if (!load_installed_data()) return false;

  // Zip codes of random places: 300 origins, each with random destinations.
  std::mt19937 random(20261222);
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  auto zip_of = [](uint16_t place) {
    char label[32];
    read_place_record(place, label);
    return std::string(label, 5);
  };
  std::vector<std::string> origins;
  for (int i = 0; i < kOrigins; ++i) origins.push_back(zip_of(static_cast<uint16_t>(any_place(random))));
  for (int i = 0; i < kRecords; ++i) {
    const std::string& origin = origins[static_cast<size_t>(i) * kOrigins / kRecords];
    sorted_job.push_back(origin + " " + zip_of(static_cast<uint16_t>(any_place(random))) + " ");
  }
  random_job = sorted_job;
  std::shuffle(random_job.begin(), random_job.end(), random);
  loaded = true;
  return true;
}

void run_job(benchmark::State& state, const std::vector<std::string>& job) {
  if (!load_installed_tree()) {
    state.SkipWithError("the data set is not installed in this build's drive");
    return;
  }
  platform::TextFile* sink = platform::text_create("/dev/null");
  const BatchFiles files{sink, sink, sink};
  for (auto _ : state) {
    BatchEngine engine;
    batch_begin(engine, nullptr, files, BatchHooks{nullptr, nullptr, nullptr});
    for (const std::string& record : job) batch_add_record(engine, record.c_str());
    batch_finish(engine);
  }
  platform::text_close(sink);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(job.size()));
}

void BM_BatchSortedByOrigin(benchmark::State& state) { run_job(state, sorted_job); }
void BM_BatchRandomOrder(benchmark::State& state) { run_job(state, random_job); }

BENCHMARK(BM_BatchSortedByOrigin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchRandomOrder)->Unit(benchmark::kMillisecond);

}  // namespace

