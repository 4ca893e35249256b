// The batch record engine: records looked up in input order, routed grouped
// by origin on worker threads, written in input order.
//
// A record's results do not depend on which records were routed before it:
// an origin's tree depends only on the network and the origin (the nodes it
// does not reach are never read), and a leg search starts afresh. So each
// record gets exactly the miles the one-record-after-another run gave it, and
// the output is the same for any chunk size, thread count or record order.
#include "batch/batch_engine.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/messages.h"
#include "base/program_state.h"
#include "places/places.h"
#include "platform/command_line.h"
#include "platform/system.h"
#include "routing/legs.h"
#include "routing/route_search.h"

namespace {

constexpr int kMaxThreads = 64;
// Without a setting at most this many: each thread holds a search context
// (about 350 KB), and more threads than this gain little on jobs of these
// sizes while memory keeps growing.
constexpr int kMaxMachineThreads = 16;

// One piece of routing work: an origin's group of two-stop records (their
// numbers in the chunk at grouped[first] .. grouped[first + count - 1]), or
// one record of more stops (record first, count 0).
struct WorkItem {
  uint32_t first;
  uint32_t count;
};

struct ChunkPlan {
  std::vector<uint64_t> grouped;   // origin << 32 | record, sorted
  std::vector<WorkItem> items;
};

// The record's miles per state, from the worker's counters into its arena;
// the counters are left clear for the next record.
void keep_state_miles(BatchWorker& worker, PlannedRecord& record, uint8_t worker_number) {
  record.worker = worker_number;
  record.states_at = static_cast<uint32_t>(worker.states.size());
  uint8_t count = 0;
  for (int entry = 0; entry < 2 * kStateCount; ++entry) {
    uint32_t& miles = worker.mileage.miles[entry];
    if (miles == 0) continue;
    worker.states.push_back({static_cast<uint8_t>(entry), miles});
    miles = 0;
    ++count;
  }
  record.state_count = count;
}

void route_item(BatchEngine& engine, const ChunkPlan& plan, const WorkItem& item,
                uint8_t worker_number) {
  BatchWorker& worker = engine.workers[worker_number];
  SearchContext& search = worker.search;
  if (item.count == 0) {   // a record of more than two stops, leg by leg
    PlannedRecord& record = engine.records[item.first];
    const uint16_t* stops = engine.stops.data() + record.stops_at;
    search.message = 0;
    int32_t trip = 0;
    for (int k = 1; k < record.stop_count; ++k) {
      const uint16_t leg = route_leg(search, stops[k - 1], stops[k], trip);
      engine.leg_miles[record.legs_at + static_cast<uint32_t>(k - 1)] = leg;
      trip += leg;
    }
    record.route_message = search.message;
    keep_state_miles(worker, record, worker_number);
    return;
  }
  const uint16_t origin = static_cast<uint16_t>(plan.grouped[item.first] >> 32);
  build_origin_tree(search, origin);
  for (uint32_t i = item.first; i < item.first + item.count; ++i) {
    PlannedRecord& record = engine.records[static_cast<uint32_t>(plan.grouped[i])];
    const uint16_t* stops = engine.stops.data() + record.stops_at;
    search.message = 0;
    engine.leg_miles[record.legs_at] = route_from_tree(search, stops[1], 0);
    record.route_message = search.message;
    keep_state_miles(worker, record, worker_number);
  }
}

ChunkPlan plan_chunk(const BatchEngine& engine) {
  ChunkPlan plan;
  const uint32_t count = static_cast<uint32_t>(engine.records.size());
  for (uint32_t r = 0; r < count; ++r) {
    const PlannedRecord& record = engine.records[r];
    if (!record.good) continue;
    if (record.stop_count == 2)
      plan.grouped.push_back(uint64_t{engine.stops[record.stops_at]} << 32 | r);
    else if (record.stop_count > 2)
      plan.items.push_back({r, 0});
  }
  std::sort(plan.grouped.begin(), plan.grouped.end());
  for (uint32_t i = 0; i < plan.grouped.size();) {
    uint32_t end = i + 1;
    while (end < plan.grouped.size() && plan.grouped[end] >> 32 == plan.grouped[i] >> 32) ++end;
    plan.items.push_back({i, end - i});
    i = end;
  }
  return plan;
}

// Builds the job's hierarchy once its origin trees, this chunk's with the
// earlier chunks', are enough to pay for it.
void plan_hierarchy(BatchEngine& engine, const ChunkPlan& plan, int threads) {
  if (engine.hierarchy_tried) return;
  for (const WorkItem& item : plan.items) engine.origin_trees += item.count > 0;
  if (engine.origin_trees < int64_t{engine.hierarchy_origins} * threads) return;
  engine.hierarchy_tried = true;
  build_hierarchy(*engine.tables, program.node_count, engine.hierarchy);
}

void route_chunk(BatchEngine& engine) {
  const ChunkPlan plan = plan_chunk(engine);
  if (plan.items.empty()) return;
  int threads = engine.threads;
  if (static_cast<size_t>(threads) > plan.items.size()) threads = static_cast<int>(plan.items.size());
  plan_hierarchy(engine, plan, threads);
  if (engine.hierarchy.nodes > 0) engine.hierarchy_used = true;
  if (engine.workers.size() < static_cast<size_t>(threads)) engine.workers.resize(static_cast<size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    BatchWorker& worker = engine.workers[static_cast<size_t>(t)];
    alloc_search_context(worker.search, &worker.mileage);
    worker.search.tables = engine.tables;
    worker.search.hierarchy = engine.hierarchy.nodes > 0 ? &engine.hierarchy : nullptr;
    std::memset(&worker.mileage, 0, sizeof worker.mileage);
    worker.states.clear();
  }
  std::atomic<uint32_t> next{0};
  auto work = [&engine, &plan, &next](uint8_t worker_number) {
    for (;;) {
      const uint32_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= plan.items.size()) return;
      route_item(engine, plan, plan.items[i], worker_number);
    }
  };
  std::vector<std::thread> helpers;
  for (int t = 1; t < threads; ++t) helpers.emplace_back(work, static_cast<uint8_t>(t));
  work(0);
  for (std::thread& helper : helpers) helper.join();
}

// The record's outcome, handed to the output.
bool hand_record(BatchEngine& engine, const PlannedRecord& record) {
  RecordOutcome outcome{};
  outcome.number = engine.written;
  outcome.text = engine.texts.data() + record.text_at;
  outcome.stops = engine.stops.data() + record.stops_at;
  outcome.stop_count = record.stop_count;
  outcome.good = record.good;
  outcome.lookup_message = record.lookup_message;
  if (record.good) {
    outcome.leg_miles = engine.leg_miles.data() + record.legs_at;
    for (int k = 1; k < record.stop_count; ++k) outcome.trip += outcome.leg_miles[k - 1];
    outcome.route_message = record.route_message;
    if (!engine.workers.empty() && record.state_count > 0)
      outcome.states = engine.workers[record.worker].states.data() + record.states_at;
    outcome.state_count = record.state_count;
  }
  return engine.output.record(engine.output.self, outcome);
}

void write_line(bool& whole, platform::TextFile* file, const char* line, int length) {
  if (file == nullptr) return;
  if (!platform::text_write(file, std::string_view(line, static_cast<size_t>(length))))
    whole = false;
}

// The lines of one record, as the one-record-after-another run wrote them.
bool write_record_files(void* self, const RecordOutcome& record) {
  const BatchFileOutput& output = *static_cast<const BatchFileOutput*>(self);
  const BatchFiles& files = output.files;
  bool whole = true;
  if (record.lookup_message != 0) set_message(record.lookup_message);
  char line[kBatchLineSize];
  if (!record.good) {
    const int length = format_bad_record_line(line, record.text);
    write_line(whole, files.mil, line, length);
    if (output.display != nullptr) output.display(line, true);
    write_line(whole, files.out, line, format_output_line(line, record.text, false, 0));
    return whole;
  }
  const uint16_t* stops = record.stops;
  for (int k = 1; k < record.stop_count; ++k) {
    const int length = format_leg_line(line, stops[k - 1], stops[k], record.leg_miles[k - 1]);
    write_line(whole, files.mil, line, length);
    write_line(whole, files.sta, line, length);
    if (output.display != nullptr) output.display(line, false);
  }
  if (record.route_message != 0) set_message(record.route_message);
  if (record.stop_count > 2)
    write_line(whole, files.sta, line,
               format_summary_line(line, stops[0], stops[record.stop_count - 1], record.trip));
  StateMileage miles{};
  for (int i = 0; i < record.state_count; ++i)
    miles.miles[record.states[i].entry] = record.states[i].miles;
  for (int16_t s = 0; s < kStateCount; ++s) {
    const uint32_t free_miles = miles.miles[s];
    const uint32_t toll_miles = miles.miles[s + kStateCount];
    if (free_miles == 0 && toll_miles == 0) continue;
    write_line(whole, files.sta, line, format_state_line(line, s, free_miles, toll_miles));
    batch_totals.miles[s] += free_miles;
    batch_totals.miles[s + kStateCount] += toll_miles;
  }
  write_line(whole, files.out, line, format_output_line(line, record.text, true, record.trip));
  return whole;
}

// Routes and writes the chunk, then empties it (keeping its blocks).
void run_chunk(BatchEngine& engine) {
  if (engine.records.empty()) return;
  route_chunk(engine);
  for (const PlannedRecord& record : engine.records) {
    ++engine.written;
    if (engine.hooks.record_begins != nullptr) engine.hooks.record_begins(engine.written);
    if (!hand_record(engine, record)) engine.write_failed = true;
    if (engine.hooks.record_ends != nullptr && !engine.hooks.record_ends()) {
      engine.halted = true;
      break;
    }
    if (engine.write_failed) break;
  }
  engine.texts.clear();
  engine.records.clear();
  engine.stops.clear();
  engine.leg_miles.clear();
}

}  // namespace

int batch_thread_count() {
  // A malformed setting ends the program, as in every program of the product.
  const long setting = platform::numeric_setting(platform::kThreadsVariable, 0);
  if (setting > 0) return setting < kMaxThreads ? static_cast<int>(setting) : kMaxThreads;
  const unsigned machine = std::thread::hardware_concurrency();
  if (machine == 0) return 1;
  return machine < static_cast<unsigned>(kMaxMachineThreads) ? static_cast<int>(machine)
                                                             : kMaxMachineThreads;
}

BatchOutput batch_file_output(BatchFileOutput& output) {
  return BatchOutput{write_record_files, &output};
}

void batch_begin(BatchEngine& engine, const ColumnFormat* columns, const BatchOutput& output,
                 const BatchHooks& hooks, const BatchRouting& routing) {
  engine.columns = columns;
  engine.output = output;
  engine.hooks = hooks;
  engine.tables = routing.tables;
  engine.threads = routing.threads < 1 ? 1 : routing.threads > kMaxThreads ? kMaxThreads : routing.threads;
  engine.texts.clear();
  engine.records.clear();
  engine.stops.clear();
  engine.leg_miles.clear();
  engine.hierarchy = NetworkHierarchy{};
  engine.hierarchy_tried = false;
  engine.hierarchy_used = false;
  engine.origin_trees = 0;
  engine.written = 0;
  engine.halted = false;
  engine.write_failed = false;
}

void batch_begin(BatchEngine& engine, const ColumnFormat* columns, const BatchFiles& files,
                 const BatchHooks& hooks) {
  engine.file_output = BatchFileOutput{files, hooks.display};
  BatchRouting routing;
  routing.threads = batch_thread_count();
  batch_begin(engine, columns, batch_file_output(engine.file_output), hooks, routing);
  // Workers allocate only as their miles per state outgrow what they had.
  if (engine.threads > 1) platform::share_one_heap();
}

bool batch_add_record(BatchEngine& engine, const char* record_text) {
  if (engine.halted || engine.write_failed) return false;
  // The lookups report their messages to the record; the message is shown
  // when the record is written, in its place among the others.
  char text[kRecordBufferSize];
  std::snprintf(text, sizeof text, "%s", record_text);
  int16_t message = 0;
  uint16_t stops[kMaxBatchStops];
  const int count = parse_stops(text, engine.columns, stops, &message);
  return batch_add_stops(engine, text, stops, count, message);
}

bool batch_add_stops(BatchEngine& engine, const char* record_text, const uint16_t* stops,
                     int count, int16_t lookup_message) {
  if (engine.halted || engine.write_failed) return false;
  if (count < 0) count = 0;
  if (count > kMaxBatchStops) count = kMaxBatchStops;
  PlannedRecord record{};
  size_t length = std::strlen(record_text);
  if (length > static_cast<size_t>(kRecordBufferSize - 1)) length = kRecordBufferSize - 1;
  record.text_at = static_cast<uint32_t>(engine.texts.size());
  record.text_length = static_cast<uint16_t>(length);
  engine.texts.append(record_text, length);
  engine.texts.push_back('\0');
  record.lookup_message = lookup_message;

  record.good = count >= 1;
  for (int k = 0; k < count; ++k)
    if (stops[k] == 0) record.good = false;
  record.stop_count = static_cast<uint8_t>(count);
  record.stops_at = static_cast<uint32_t>(engine.stops.size());
  engine.stops.insert(engine.stops.end(), stops, stops + count);
  record.legs_at = static_cast<uint32_t>(engine.leg_miles.size());
  if (record.good && count >= 2) engine.leg_miles.resize(engine.leg_miles.size() + static_cast<size_t>(count - 1));
  engine.records.push_back(record);

  if (engine.records.size() >= static_cast<size_t>(engine.chunk_records) ||
      engine.texts.size() >= kMaxChunkTextBytes)
    run_chunk(engine);
  return !engine.halted && !engine.write_failed;
}

bool batch_finish(BatchEngine& engine) {
  if (!engine.halted && !engine.write_failed) run_chunk(engine);
  for (BatchWorker& worker : engine.workers) free_search_context(worker.search);
  engine.workers.clear();
  engine.workers.shrink_to_fit();
  engine.hierarchy = NetworkHierarchy{};
  return !engine.halted && !engine.write_failed;
}
