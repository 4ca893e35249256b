// Whole batch jobs: the installed program run as a process on generated job
// files, timed from start to end, with its peak memory; and, in the same
// run, a textbook binary-heap Dijkstra given the same records sorted by
// origin (one search per origin, in process, no output), to compare with.
//
// Shapes: records / origins of two-stop records, sorted by origin or in
// random order. The program's thread count is its own (WAYLINE_THREADS
// passes through). Counters: records_per_s, and peak_rss_MB of the process.
// The data set must be installed in this build's drive. WAYLINE_JOB_DIR
// names a directory where the job files are written and kept (they are
// j<records>_<origins>_<sorted|random>.in); else they go to a temporary one.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/program_state.h"
#include "bench/installed_data.h"
#include "places/places.h"
#include "routing/network.h"
#include "tests/textbook_dijkstra.h"

namespace {

const std::string kDrive = WAYLINE_DRIVE_DIR;
const std::string kProgram = kDrive + "/wayline/wayline";

bool loaded = false;
std::string job_dir;

bool load_installed_tree() {
  if (loaded) return true;
  if (!std::filesystem::exists(kProgram) || !load_installed_data()) return false;
  if (const char* kept = std::getenv("WAYLINE_JOB_DIR")) {
    job_dir = kept;   // the job files stay there, for the peers to route
  } else {
    char pattern[] = "/tmp/wayline_jobs_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    job_dir = pattern;
    std::atexit([] { std::filesystem::remove_all(job_dir); });
  }
  loaded = true;
  return true;
}

using Record = std::pair<uint16_t, uint16_t>;   // origin, destination places

// The records of a shape, grouped by origin; the same for every run.
std::vector<Record> sorted_records(int64_t count, int64_t origins) {
  std::mt19937 random(static_cast<uint32_t>(count * 7 + origins));
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  std::vector<uint16_t> from;
  for (int64_t i = 0; i < origins; ++i) from.push_back(static_cast<uint16_t>(any_place(random)));
  std::vector<Record> records;
  for (int64_t i = 0; i < count; ++i)
    records.push_back({from[static_cast<size_t>(i * origins / count)],
                       static_cast<uint16_t>(any_place(random))});
  return records;
}

std::string zip_of(uint16_t place) {
  char label[kPlaceLabelSize + 1];
  read_place_record(place, label);
  return std::string(label, 5);
}

// Writes the shape's job (once) and returns its name in job_dir.
std::string job_file(int64_t count, int64_t origins, bool shuffled) {
  const std::string name = "j" + std::to_string(count) + "_" + std::to_string(origins) +
                           (shuffled ? "_random" : "_sorted");
  const std::string path = job_dir + "/" + name + ".in";
  if (std::filesystem::exists(path)) return name;
  std::vector<Record> records = sorted_records(count, origins);
  if (shuffled) std::shuffle(records.begin(), records.end(), std::mt19937(17));
  std::ofstream in(path, std::ios::binary);
  for (const Record& r : records) in << zip_of(r.first) << ' ' << zip_of(r.second) << "\r\n";
  return name;
}

// Runs "wayline p name" in job_dir; its wall time in seconds and peak RSS in
// KiB, or a time below 0 when it did not end well.
std::pair<double, long> run_program(const std::string& name) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(job_dir.c_str()) != 0) _exit(127);
    std::freopen("/dev/null", "w", stdout);
    execl(kProgram.c_str(), "wayline", "p", name.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return {-1, 0};
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {-1, 0};
  return {seconds, usage.ru_maxrss};
}

// Arguments: records, origins, 1 for random order.
void BM_Job(benchmark::State& state) {
  if (!load_installed_tree()) {
    state.SkipWithError("the data set is not installed in this build's drive");
    return;
  }
  const int64_t count = state.range(0);
  const std::string name = job_file(count, state.range(1), state.range(2) != 0);
  long peak = 0;
  for (auto _ : state) {
    const auto [seconds, rss] = run_program(name);
    if (seconds < 0) {
      state.SkipWithError("the job did not end well");
      return;
    }
    state.SetIterationTime(seconds);
    peak = std::max(peak, rss);
  }
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1024.0;
}

// The same records sorted by origin, by the textbook Dijkstra: one search
// per origin, the destinations' costs read from it.
void BM_TextbookJobSorted(benchmark::State& state) {
  if (!load_installed_tree()) {
    state.SkipWithError("the data set is not installed in this build's drive");
    return;
  }
  const int64_t count = state.range(0);
  const std::vector<Record> records = sorted_records(count, state.range(1));
  std::vector<uint16_t> destinations;
  std::vector<uint32_t> costs(records.size());
  for (auto _ : state) {
    for (size_t i = 0; i < records.size();) {
      size_t end = i;
      destinations.clear();
      while (end < records.size() && records[end].first == records[i].first)
        destinations.push_back(records[end++].second);
      textbook_costs_from(records[i].first, destinations.data(),
                          static_cast<int>(destinations.size()), costs.data() + i);
      i = end;
    }
    benchmark::DoNotOptimize(costs.data());
  }
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

void job_shapes(benchmark::internal::Benchmark* b) {
  for (int64_t random_order : {0, 1})
    for (const auto& [records, origins] :
         std::vector<std::pair<int64_t, int64_t>>{{10000, 300}, {100000, 300},
                                                  {10000, 3000}, {100000, 3000}})
      b->Args({records, origins, random_order});
}

// Medians of five runs each; the million-record job once, for its memory.
BENCHMARK(BM_Job)->Apply(job_shapes)->Args({1, 1, 0})->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Job)->Args({1000000, 3000, 1})->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_TextbookJobSorted)
    ->Args({10000, 300})->Args({100000, 300})->Args({10000, 3000})->Args({100000, 3000})
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
