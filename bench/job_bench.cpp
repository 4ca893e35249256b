// Whole batch jobs: the installed program run as a process on generated job
// files, timed from start to end, with its peak memory; in the same run the
// previous build's program on the same files (WAYLINE_BENCH_PREVIOUS names
// it, e.g. /work/ref/build/drive/wayline/wayline; skipped when unset), and a
// textbook binary-heap Dijkstra given its best case: the same records sorted
// by origin (one search per origin, in process, no output), and for records
// of more stops their legs as two-stop records so sorted.
//
// Shapes: records / origins of two-stop records, sorted by origin or in
// random order; records of five stops; the million-record job; a one-record
// job (start-up). The programs' thread count is their own (WAYLINE_THREADS
// passes through: set it to 1 for one thread against one thread). Counters:
// records_per_s, and peak_rss_MB of the process. The data set must be
// installed in this build's drive. WAYLINE_JOB_DIR names a directory where
// the job files are written and kept (j<records>_<origins>_<sorted|random>.in,
// m<records>_<stops>.in); else they go to a temporary one.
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

// Records of `stops` places each, all at random; the same for every run.
std::vector<std::vector<uint16_t>> multi_stop_records(int64_t count, int64_t stops) {
  std::mt19937 random(static_cast<uint32_t>(count * 11 + stops));
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  std::vector<std::vector<uint16_t>> records(static_cast<size_t>(count));
  for (auto& record : records)
    for (int64_t k = 0; k < stops; ++k) record.push_back(static_cast<uint16_t>(any_place(random)));
  return records;
}

std::string zip_of(uint16_t place) {
  char label[kPlaceLabelSize + 1];
  read_place_record(place, label);
  return std::string(label, 5);
}

// Writes the shape's job (once) and returns its name in job_dir. stops 2:
// records / origins of two-stop records; more: records of that many stops.
std::string job_file(int64_t count, int64_t origins, bool shuffled, int64_t stops) {
  const std::string name = stops > 2 ? "m" + std::to_string(count) + "_" + std::to_string(stops)
                                     : "j" + std::to_string(count) + "_" + std::to_string(origins) +
                                           (shuffled ? "_random" : "_sorted");
  const std::string path = job_dir + "/" + name + ".in";
  if (std::filesystem::exists(path)) return name;
  std::ofstream in(path, std::ios::binary);
  if (stops > 2) {
    for (const auto& record : multi_stop_records(count, stops)) {
      for (size_t k = 0; k < record.size(); ++k) in << (k > 0 ? " " : "") << zip_of(record[k]);
      in << "\r\n";
    }
    return name;
  }
  std::vector<Record> records = sorted_records(count, origins);
  if (shuffled) std::shuffle(records.begin(), records.end(), std::mt19937(17));
  for (const Record& r : records) in << zip_of(r.first) << ' ' << zip_of(r.second) << "\r\n";
  return name;
}

struct ProgramRun {
  double seconds;   // wall time, below 0 when it did not end well
  double cpu;       // user and system time of the process
  long rss;         // peak RSS, KiB
};

// Runs "program p name" in job_dir.
ProgramRun run_program(const std::string& program, const std::string& name) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(job_dir.c_str()) != 0) _exit(127);
    unsetenv("WAYLINE_DRIVE");   // each program finds its own data set beside it
    std::freopen("/dev/null", "w", stdout);
    execl(program.c_str(), "wayline", "p", name.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return {-1, 0, 0};
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {-1, 0, 0};
  auto of = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return {seconds, of(usage.ru_utime) + of(usage.ru_stime), usage.ru_maxrss};
}

// Arguments: records, origins, 1 for random order, stops. Each run of this
// build's program is followed by one of the previous build's, when there is
// one: counters previous_s and vs_previous (this build's time over the
// previous one's, run by run) and peak_rss_MB of each; cpu_s and
// previous_cpu_s, the processes' user and system time (on a busy machine
// the fairer figure for a run on one thread).
void BM_Job(benchmark::State& state) {
  if (!load_installed_tree()) {
    state.SkipWithError("the data set is not installed in this build's drive");
    return;
  }
  const char* previous = std::getenv("WAYLINE_BENCH_PREVIOUS");
  const bool paired = previous != nullptr && std::filesystem::exists(previous);
  const int64_t count = state.range(0);
  const std::string name = job_file(count, state.range(1), state.range(2) != 0, state.range(3));
  long peak = 0, previous_peak = 0;
  double previous_seconds = 0, ratio = 0, cpu = 0, previous_cpu = 0;
  for (auto _ : state) {
    const ProgramRun run = run_program(kProgram, name);
    if (run.seconds < 0) {
      state.SkipWithError("the job did not end well");
      return;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.rss);
    cpu += run.cpu;
    if (!paired) continue;
    const ProgramRun before = run_program(previous, name);
    if (before.seconds < 0) {
      state.SkipWithError("the previous build's job did not end well");
      return;
    }
    previous_seconds += before.seconds;
    previous_cpu += before.cpu;
    ratio += run.seconds / before.seconds;
    previous_peak = std::max(previous_peak, before.rss);
  }
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1024.0;
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
  if (paired) {
    const double runs = static_cast<double>(state.iterations());
    state.counters["previous_cpu_s"] = previous_cpu / runs;
    state.counters["previous_s"] = previous_seconds / runs;
    state.counters["vs_previous"] = ratio / runs;
    state.counters["previous_rss_MB"] = static_cast<double>(previous_peak) / 1024.0;
  }
}

// The textbook's costs of records from their origins, the records grouped
// by origin: one search per origin.
void textbook_by_origin(const std::vector<Record>& records, std::vector<uint32_t>& costs) {
  std::vector<uint16_t> destinations;
  costs.resize(records.size());
  for (size_t i = 0; i < records.size();) {
    size_t end = i;
    destinations.clear();
    while (end < records.size() && records[end].first == records[i].first)
      destinations.push_back(records[end++].second);
    textbook_costs_from(records[i].first, destinations.data(),
                        static_cast<int>(destinations.size()), costs.data() + i);
    i = end;
  }
}

// The same records sorted by origin, by the textbook Dijkstra; records of
// more stops as their legs, sorted by origin.
void BM_TextbookJobSorted(benchmark::State& state) {
  if (!load_installed_tree()) {
    state.SkipWithError("the data set is not installed in this build's drive");
    return;
  }
  const int64_t count = state.range(0);
  std::vector<Record> records;
  if (state.range(3) > 2) {
    for (const auto& record : multi_stop_records(count, state.range(3)))
      for (size_t k = 1; k < record.size(); ++k) records.push_back({record[k - 1], record[k]});
    std::sort(records.begin(), records.end());
  } else {
    records = sorted_records(count, state.range(1));
  }
  std::vector<uint32_t> costs;
  for (auto _ : state) {
    textbook_by_origin(records, costs);
    benchmark::DoNotOptimize(costs.data());
  }
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

// {records, origins, random, stops}
const std::vector<std::vector<int64_t>> kShapes = {
    {10000, 300, 0, 2},   {100000, 300, 0, 2}, {10000, 3000, 0, 2}, {100000, 3000, 0, 2},
    {10000, 300, 1, 2},   {100000, 300, 1, 2}, {10000, 3000, 1, 2}, {100000, 3000, 1, 2},
    {10000, 10000, 1, 2}, {5000, 0, 0, 5},     {1, 1, 0, 2}};
const std::vector<int64_t> kMillion = {1000000, 3000, 1, 2};

void job_shapes(benchmark::internal::Benchmark* b) {
  for (const auto& shape : kShapes) b->Args(shape);
}
void textbook_shapes(benchmark::internal::Benchmark* b) {
  for (const auto& shape : kShapes)
    if (shape[2] == 0 || shape[1] == 10000) b->Args(shape);   // the order is nothing to it
}

// Medians of five runs each; the million-record job once, for its memory
// (the textbook's three times, in process).
BENCHMARK(BM_Job)
    ->Apply(job_shapes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Job)->Args(kMillion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TextbookJobSorted)
    ->Apply(textbook_shapes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TextbookJobSorted)
    ->Args(kMillion)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
