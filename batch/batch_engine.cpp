// The batch record engine: records looked up in input order, routed grouped
// by origin on worker threads, written in input order.
//
// A record's results do not depend on which records were routed before it:
// an origin's tree depends only on the network and the origin (the nodes it
// does not reach are never read), a point-to-point query gives the route its
// origin's tree gives, and a leg search starts afresh. So each record gets
// exactly the miles the one-record-after-another run gave it, and the output
// is the same for any chunk size, thread count, memory bound or record order.
//
// Entries of the stores (batch_store.h), each under the record's number:
//   records  stop count (1 byte), good (1), lookup message (2), the stops
//            (2 each), the record text (the rest)
//   groups   origin << 48 | number << 16 | destination, of each good
//            two-stop record
//   longer   the stops of each good record of more than two stops
//   results  route message (2 bytes), state count (1: the count, and 0x80
//            when each state's miles take 2 bytes, else 4), the legs' miles
//            (2 each), then each state: its entry (1) and its miles
#include "batch/batch_engine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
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
// (about 600 KB), and more threads than this gain little on jobs of these
// sizes while memory keeps growing.
constexpr int kMaxMachineThreads = 16;
// An origin of at most this many records is routed by a point-to-point query
// for each (about half a sweep with a hierarchy); more share one tree.
constexpr size_t kQueryRecords = 2;
// Bytes of results a worker gathers before it hands them to the store.
constexpr size_t kWorkerResults = 32768;

template <typename T>
void put(std::vector<uint8_t>& out, T value) {
  uint8_t bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

template <typename T>
T take(const uint8_t*& at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
  return value;
}

// Hands the worker's gathered results to the engine's store.
void hand_results(BatchEngine& engine, BatchWorker& worker) {
  if (worker.results.empty()) return;
  const std::lock_guard<std::mutex> hold(engine.results_lock);
  const uint8_t* at = worker.results.data();
  const uint8_t* end = at + worker.results.size();
  while (at < end) {
    const uint32_t number = take<uint32_t>(at);
    const uint16_t size = take<uint16_t>(at);
    engine.results.add(number, at, size);
    at += size;
  }
  worker.results.clear();
}

// A routed record's result, from its legs and the worker's miles per state
// (which are left clear for the next record).
void keep_result(BatchEngine& engine, BatchWorker& worker, uint32_t number, int16_t message,
                 const uint16_t* legs, int leg_count) {
  uint8_t entry[4 + 2 + 2 + 1 + 2 * kMaxBatchStops + 5 * 2 * kStateCount];
  uint8_t* at = entry + 6;
  std::memcpy(at, &message, 2);
  at += 2;
  uint8_t* count_at = at++;
  std::memcpy(at, legs, 2 * static_cast<size_t>(leg_count));
  at += 2 * leg_count;
  uint8_t entries[2 * kStateCount];
  uint8_t count = 0;
  uint32_t most = 0;
  uint32_t* miles = worker.mileage.miles;
  for (int e = 0; e < 2 * kStateCount; ++e) {
    most = std::max(most, miles[e]);
    entries[count] = static_cast<uint8_t>(e);
    count = static_cast<uint8_t>(count + (miles[e] != 0));
  }
  const bool narrow = most <= 0xFFFF;
  *count_at = static_cast<uint8_t>(count | (narrow ? 0x80 : 0));
  for (int i = 0; i < count; ++i) {
    *at++ = entries[i];
    const uint32_t m = miles[entries[i]];
    if (narrow) {
      const uint16_t narrow_miles = static_cast<uint16_t>(m);
      std::memcpy(at, &narrow_miles, 2);
      at += 2;
    } else {
      std::memcpy(at, &m, 4);
      at += 4;
    }
    miles[entries[i]] = 0;
  }
  const uint16_t size = static_cast<uint16_t>(at - entry - 6);
  std::memcpy(entry, &number, 4);
  std::memcpy(entry + 4, &size, 2);
  worker.results.insert(worker.results.end(), entry, at);
  if (worker.results.size() >= kWorkerResults) hand_results(engine, worker);
}

// Worker t of `count`: the origins o with o % count == t and the longer
// records n with n % count == t.
void route_share(BatchEngine& engine, int t, int count) {
  BatchWorker& worker = engine.workers[static_cast<size_t>(t)];
  SearchContext& search = *worker.search;
  const bool hierarchy = search.tables->hierarchy != nullptr;
  const size_t query_records = hierarchy ? kQueryRecords : 1;
  auto route_two = [&](uint64_t key, bool from_tree) {
    const uint16_t origin = static_cast<uint16_t>(key >> 48);
    const uint16_t destination = static_cast<uint16_t>(key & 0xFFFF);
    search.message = 0;
    const uint16_t miles = from_tree ? route_from_tree(search, destination, 0)
                                     : route_from_origin(search, origin, destination, 0);
    keep_result(engine, worker, static_cast<uint32_t>(key >> 16), search.message, &miles, 1);
  };

  KeyStore::Cursor groups(engine.groups);
  std::vector<uint64_t> waiting;   // the first records of an origin, until it has enough
  int32_t origin = -1;
  bool swept = false;
  auto end_origin = [&]() {
    if (!swept)
      for (uint64_t key : waiting) route_two(key, false);
    waiting.clear();
    swept = false;
  };
  for (uint64_t key; groups.next(key);) {
    const int32_t o = static_cast<int32_t>(key >> 48);
    if (o % count != t) continue;
    if (o != origin) {
      end_origin();
      origin = o;
    }
    if (swept) {
      route_two(key, true);
      continue;
    }
    waiting.push_back(key);
    if (waiting.size() <= query_records) continue;
    build_origin_tree(search, static_cast<uint16_t>(o));
    swept = true;
    for (uint64_t early : waiting) route_two(early, true);
    waiting.clear();
  }
  end_origin();

  EntryStore::Cursor longer(engine.longer);
  uint16_t legs[kMaxBatchStops];
  uint16_t stops[kMaxBatchStops];
  for (EntryStore::Entry entry; longer.next(entry);) {
    if (static_cast<int64_t>(entry.key % static_cast<uint64_t>(count)) != t) continue;
    const int stop_count = entry.size / 2;
    std::memcpy(stops, entry.bytes, entry.size);
    search.message = 0;
    int32_t trip = 0;
    for (int k = 1; k < stop_count; ++k) {
      legs[k - 1] = route_leg(search, stops[k - 1], stops[k], trip);
      trip += legs[k - 1];
    }
    keep_result(engine, worker, static_cast<uint32_t>(entry.key), search.message, legs,
                stop_count - 1);
  }
  hand_results(engine, worker);
}

void route_gathered(BatchEngine& engine) {
  engine.groups.seal();
  engine.longer.seal();
  if (engine.groups.size() == 0 && engine.longer.size() == 0) return;
  int threads = engine.threads;
  if (static_cast<uint64_t>(threads) > engine.groups.size() + engine.longer.size())
    threads = static_cast<int>(engine.groups.size() + engine.longer.size());
  if (engine.workers.size() < static_cast<size_t>(threads)) engine.workers.resize(static_cast<size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    BatchWorker& worker = engine.workers[static_cast<size_t>(t)];
    if (engine.contexts != nullptr) {
      if (worker.search != engine.contexts[t]) {
        worker.search = engine.contexts[t];
        worker.given_mileage = worker.search->mileage;
      }
    } else {
      worker.search = &worker.own;
      alloc_search_context(worker.own, &worker.mileage);
      worker.own.tables = engine.tables;
    }
    worker.search->mileage = &worker.mileage;
    set_avoid_tolls(*worker.search, engine.avoid_tolls);
    worker.search->tree_origin = 0;   // its tables' tree, if any, is another run's
    std::memset(&worker.mileage, 0, sizeof worker.mileage);
  }
  std::vector<std::thread> helpers;
  for (int t = 1; t < threads; ++t) helpers.emplace_back(route_share, std::ref(engine), t, threads);
  route_share(engine, 0, threads);
  for (std::thread& helper : helpers) helper.join();
  engine.results.seal();
}

void write_line(bool& whole, platform::TextFile* file, const char* line, int length) {
  if (file == nullptr) return;
  if (!platform::text_write(file, std::string_view(line, static_cast<size_t>(length))))
    whole = false;
}

// What the lines of records leave besides their text: the miles per state
// for the job's totals and the last operator message, 0 none.
struct LinesLeft {
  int64_t totals[2 * kStateCount] = {};
  int16_t message = 0;
};

// Appends the lines of one record to each file's text, as the
// one-record-after-another run wrote them, showing its leg lines.
void format_record(const RecordOutcome& record, ProgressDisplay display, std::string& mil,
                   std::string& sta, std::string& out, LinesLeft& left) {
  if (record.lookup_message != 0) left.message = record.lookup_message;
  char line[kBatchLineSize];
  if (!record.good) {
    const int length = format_bad_record_line(line, record.text);
    mil.append(line, static_cast<size_t>(length));
    if (display != nullptr) display(line, true);
    out.append(line, static_cast<size_t>(format_output_line(line, record.text, false, 0)));
    return;
  }
  const uint16_t* stops = record.stops;
  for (int k = 1; k < record.stop_count; ++k) {
    const int length = format_leg_line(line, stops[k - 1], stops[k], record.leg_miles[k - 1]);
    mil.append(line, static_cast<size_t>(length));
    sta.append(line, static_cast<size_t>(length));
    if (display != nullptr) display(line, false);
  }
  if (record.route_message != 0) left.message = record.route_message;
  if (record.stop_count > 2)
    sta.append(line, static_cast<size_t>(format_summary_line(
                         line, stops[0], stops[record.stop_count - 1], record.trip)));
  // The states in order, each with its toll-free and its toll miles: the
  // entries come in order, toll-free ones (below 49) first.
  int free_at = 0, toll_at = 0;
  while (toll_at < record.state_count && record.states[toll_at].entry < kStateCount) ++toll_at;
  const int free_end = toll_at;
  while (free_at < free_end || toll_at < record.state_count) {
    const int free_state = free_at < free_end ? record.states[free_at].entry : kStateCount;
    const int toll_state = toll_at < record.state_count ? record.states[toll_at].entry - kStateCount
                                                        : kStateCount;
    const int16_t s = static_cast<int16_t>(std::min(free_state, toll_state));
    const uint32_t free_miles = free_state == s ? record.states[free_at++].miles : 0;
    const uint32_t toll_miles = toll_state == s ? record.states[toll_at++].miles : 0;
    sta.append(line, static_cast<size_t>(format_state_line(line, s, free_miles, toll_miles)));
    left.totals[s] += free_miles;
    left.totals[s + kStateCount] += toll_miles;
  }
  out.append(line, static_cast<size_t>(format_output_line(line, record.text, true, record.trip)));
}

// Writes lines formatted by format_record into the files, adds their miles
// to the job's totals and records their message.
bool write_lines(const BatchFiles& files, std::string_view mil, std::string_view sta,
                 std::string_view out, const LinesLeft& left) {
  bool whole = true;
  write_line(whole, files.mil, mil.data(), static_cast<int>(mil.size()));
  write_line(whole, files.sta, sta.data(), static_cast<int>(sta.size()));
  write_line(whole, files.out, out.data(), static_cast<int>(out.size()));
  for (int entry = 0; entry < 2 * kStateCount; ++entry)
    batch_totals.miles[entry] += left.totals[entry];
  if (left.message != 0) set_message(left.message);
  return whole;
}

// The lines of one record, as the one-record-after-another run wrote them;
// each file's lines of the record in one write.
bool write_record_files(void* self, const RecordOutcome& record) {
  const BatchFileOutput& output = *static_cast<const BatchFileOutput*>(self);
  std::string& mil = output.mil_lines;
  std::string& sta = output.sta_lines;
  std::string& out = output.out_lines;
  mil.clear();
  sta.clear();
  out.clear();
  LinesLeft left;
  // The lookup's message is recorded before any line is shown.
  if (record.lookup_message != 0) set_message(record.lookup_message);
  format_record(record, output.display, mil, sta, out, left);
  return write_lines(output.files, mil, sta, out, left);
}

// A record's outcome from its store entries (result null when it has
// none), in buffers of its own.
struct Decoded {
  char text[kRecordBufferSize];
  uint16_t stops[kMaxBatchStops];
  uint16_t legs[kMaxBatchStops];
  StateMiles states[2 * kStateCount];
};

RecordOutcome decode(const uint8_t* record, uint16_t record_size, const uint8_t* result,
                     Decoded& d) {
  const uint8_t* at = record;
  RecordOutcome outcome{};
  outcome.stop_count = take<uint8_t>(at);
  outcome.good = take<uint8_t>(at) != 0;
  outcome.lookup_message = take<int16_t>(at);
  std::memcpy(d.stops, at, 2 * static_cast<size_t>(outcome.stop_count));
  at += 2 * outcome.stop_count;
  const size_t length = record_size - static_cast<size_t>(at - record);
  std::memcpy(d.text, at, length);
  d.text[length] = '\0';
  outcome.text = d.text;
  outcome.stops = d.stops;
  if (!outcome.good || outcome.stop_count < 2) return outcome;
  if (result == nullptr) {   // never routed: only a store that could not be read back
    outcome.good = false;
    return outcome;
  }
  outcome.route_message = take<int16_t>(result);
  const uint8_t count = take<uint8_t>(result);
  for (int k = 1; k < outcome.stop_count; ++k) {
    d.legs[k - 1] = take<uint16_t>(result);
    outcome.trip += d.legs[k - 1];
  }
  for (int i = 0; i < (count & 0x7F); ++i) {
    const uint8_t entry = take<uint8_t>(result);
    const uint32_t miles = (count & 0x80) != 0 ? take<uint16_t>(result) : take<uint32_t>(result);
    d.states[i] = {entry, miles};
  }
  outcome.leg_miles = d.legs;
  outcome.states = d.states;
  outcome.state_count = count & 0x7F;
  return outcome;
}

// The stores read back in input order, a record at a time: its entry and
// its result's, when it has one.
struct GatheredReader {
  EntryStore::Cursor records;
  EntryStore::Cursor results;
  EntryStore::Entry result{};
  bool have_result;
  GatheredReader(const EntryStore& record_store, const EntryStore& result_store)
      : records(record_store), results(result_store) {
    have_result = results.next(result);
  }
  // The next record; its result is null when it has none.
  bool next(EntryStore::Entry& record, const EntryStore::Entry*& its_result) {
    if (!records.next(record)) return false;
    its_result = nullptr;
    if (have_result && result.key == record.key) its_result = &result;
    return true;
  }
  void taken() { have_result = results.next(result); }
};

// Records written at a time by each thread, when the job's own files are
// written on several.
constexpr size_t kLinesBlock = 512;

// The records, written to the job's files by several threads: each formats
// a block of records into text, and the blocks are written in input order.
void write_files_on_threads(BatchEngine& engine, GatheredReader& reader, int threads) {
  struct Block {
    std::vector<uint8_t>
        bytes;   // each record: its size (2), its entry, its result's size (2), its result
    std::vector<uint32_t> at;
    std::string mil, sta, out;
    std::vector<std::array<uint32_t, 3>> ends;   // where each record's lines of each file end
    std::vector<LinesLeft> left;                 // of each record
  };
  std::vector<Block> blocks(static_cast<size_t>(threads));
  bool more = true;
  while (more && !engine.write_failed) {
    // A block of records for each thread, copied out of the stores.
    for (Block& block : blocks) {
      block.bytes.clear();
      block.at.clear();
      block.ends.clear();
      for (EntryStore::Entry record; block.at.size() < kLinesBlock;) {
        const EntryStore::Entry* result = nullptr;
        if (!reader.next(record, result)) {
          more = false;
          break;
        }
        block.at.push_back(static_cast<uint32_t>(block.bytes.size()));
        put(block.bytes, record.size);
        block.bytes.insert(block.bytes.end(), record.bytes, record.bytes + record.size);
        const uint16_t result_size = result != nullptr ? result->size : 0xFFFF;
        put(block.bytes, result_size);
        if (result != nullptr) {
          block.bytes.insert(block.bytes.end(), result->bytes, result->bytes + result->size);
          reader.taken();
        }
      }
    }
    auto format = [&blocks](size_t b) {
      Block& block = blocks[b];
      block.mil.clear();
      block.sta.clear();
      block.out.clear();
      block.ends.clear();
      block.left.assign(block.at.size(), LinesLeft{});
      Decoded decoded;
      for (const uint32_t offset : block.at) {
        const uint8_t* at = block.bytes.data() + offset;
        const uint16_t record_size = take<uint16_t>(at);
        const uint8_t* record = at;
        at += record_size;
        const uint16_t result_size = take<uint16_t>(at);
        const RecordOutcome outcome = decode(record, record_size,
                                             result_size == 0xFFFF ? nullptr : at, decoded);
        format_record(outcome, nullptr, block.mil, block.sta, block.out,
                      block.left[block.ends.size()]);
        block.ends.push_back({static_cast<uint32_t>(block.mil.size()),
                              static_cast<uint32_t>(block.sta.size()),
                              static_cast<uint32_t>(block.out.size())});
      }
    };
    std::vector<std::thread> helpers;
    for (size_t b = 1; b < blocks.size(); ++b)
      if (!blocks[b].at.empty()) helpers.emplace_back(format, b);
    format(0);
    for (std::thread& helper : helpers) helper.join();
    // Record by record, as the one-record-after-another run wrote them: a
    // failed write ends the job there.
    for (const Block& block : blocks) {
      std::array<uint32_t, 3> from{0, 0, 0};
      for (size_t i = 0; i < block.ends.size() && !engine.write_failed; ++i) {
        const std::array<uint32_t, 3>& to = block.ends[i];
        ++engine.written;
        if (!write_lines(engine.file_output.files,
                         std::string_view(block.mil).substr(from[0], to[0] - from[0]),
                         std::string_view(block.sta).substr(from[1], to[1] - from[1]),
                         std::string_view(block.out).substr(from[2], to[2] - from[2]),
                         block.left[i]))
          engine.write_failed = true;
        from = to;
      }
    }
  }
}

// Routes and writes what was gathered, in input order, then empties the stores.
void run_chunk(BatchEngine& engine) {
  if (engine.gathered == engine.written) return;
  route_gathered(engine);
  engine.records.seal();
  GatheredReader reader(engine.records, engine.results);
  const bool own_files = engine.output.record == write_record_files &&
                         engine.output.self == &engine.file_output &&
                         engine.file_output.display == nullptr &&
                         engine.hooks.record_begins == nullptr &&
                         engine.hooks.record_ends == nullptr;
  if (own_files && engine.threads > 1) {
    write_files_on_threads(engine, reader, engine.threads);
  } else {
    Decoded decoded;
    EntryStore::Entry record;
    const EntryStore::Entry* result = nullptr;
    while (!engine.halted && !engine.write_failed && reader.next(record, result)) {
      RecordOutcome outcome = decode(record.bytes, record.size,
                                     result != nullptr ? result->bytes : nullptr, decoded);
      if (result != nullptr) reader.taken();
      outcome.number = ++engine.written;
      if (engine.hooks.record_begins != nullptr) engine.hooks.record_begins(outcome.number);
      if (!engine.output.record(engine.output.self, outcome)) engine.write_failed = true;
      if (engine.hooks.record_ends != nullptr && !engine.hooks.record_ends()) engine.halted = true;
    }
  }
  engine.records.clear();
  engine.groups.clear();
  engine.longer.clear();
  engine.results.clear();
}

void free_workers(BatchEngine& engine) {
  for (BatchWorker& worker : engine.workers) {
    if (worker.search == &worker.own)
      free_search_context(worker.own);
    else if (worker.search != nullptr)
      worker.search->mileage = worker.given_mileage;
  }
  engine.workers.clear();
  engine.workers.shrink_to_fit();
}

// Records looked up a block at a time on each thread.
constexpr size_t kLookupBlock = 512;

bool gather(BatchEngine& engine, const char* record_text, const uint16_t* stops, int count,
            int16_t lookup_message);
void look_up_waiting(BatchEngine& engine);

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
  engine.contexts = routing.contexts;
  engine.avoid_tolls = routing.avoid_tolls;
  const size_t contexts = routing.contexts != nullptr ? 0 : engine.threads * kContextMemory;
  const size_t stores = std::max(engine.memory > contexts ? engine.memory - contexts : 0,
                                 engine.memory / 4);
  engine.records = EntryStore(stores / 3);
  engine.groups = KeyStore(stores / 4);
  engine.longer = EntryStore(stores / 12);
  engine.results = EntryStore(stores / 3);
  engine.waiting_texts.clear();
  engine.waiting_at.clear();
  engine.gathered = 0;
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
  // Workers allocate only as their results outgrow what they had.
  if (engine.threads > 1) platform::share_heaps(1);
}

bool batch_add_record(BatchEngine& engine, const char* record_text) {
  if (engine.halted || engine.write_failed) return false;
  // Records are looked up a block at a time, on several threads, when the
  // run has them and writes nothing before the job is all in.
  if (engine.threads > 1 && engine.chunk_records == 0) {
    const size_t length = std::min(std::strlen(record_text),
                                   static_cast<size_t>(kRecordBufferSize - 1));
    engine.waiting_at.push_back(static_cast<uint32_t>(engine.waiting_texts.size()));
    engine.waiting_texts.append(record_text, length);
    engine.waiting_texts.push_back('\0');
    if (engine.waiting_at.size() >= kLookupBlock * static_cast<size_t>(engine.threads))
      look_up_waiting(engine);
    return true;
  }
  // The lookups report their messages to the record; the message is shown
  // when the record is written, in its place among the others.
  char text[kRecordBufferSize];
  std::snprintf(text, sizeof text, "%s", record_text);
  int16_t message = 0;
  uint16_t stops[kMaxBatchStops];
  const int count = parse_stops(text, engine.columns, stops, &message);
  return gather(engine, text, stops, count, message);
}

bool batch_add_stops(BatchEngine& engine, const char* record_text, const uint16_t* stops,
                     int count, int16_t lookup_message) {
  if (engine.halted || engine.write_failed) return false;
  look_up_waiting(engine);
  return gather(engine, record_text, stops, count, lookup_message);
}

namespace {

bool gather(BatchEngine& engine, const char* record_text, const uint16_t* stops, int count,
            int16_t lookup_message) {
  if (count < 0) count = 0;
  if (count > kMaxBatchStops) count = kMaxBatchStops;
  size_t length = std::strlen(record_text);
  if (length > static_cast<size_t>(kRecordBufferSize - 1)) length = kRecordBufferSize - 1;
  bool good = count >= 1;
  for (int k = 0; k < count; ++k)
    if (stops[k] == 0) good = false;
  const uint32_t number = static_cast<uint32_t>(engine.gathered++);

  uint8_t entry[4 + 2 * kMaxBatchStops + kRecordBufferSize];
  entry[0] = static_cast<uint8_t>(count);
  entry[1] = good ? 1 : 0;
  std::memcpy(entry + 2, &lookup_message, 2);
  if (count > 0) std::memcpy(entry + 4, stops, 2 * static_cast<size_t>(count));   // null when none
  std::memcpy(entry + 4 + 2 * count, record_text, length);
  engine.records.add(number, entry, static_cast<uint16_t>(4 + 2 * count + length));
  if (good && count == 2)
    engine.groups.add(uint64_t{stops[0]} << 48 | uint64_t{number} << 16 | stops[1]);
  else if (good && count > 2)
    engine.longer.add(number, stops, static_cast<uint16_t>(2 * count));

  if (engine.chunk_records > 0 && engine.gathered - engine.written >= engine.chunk_records)
    run_chunk(engine);
  return !engine.halted && !engine.write_failed;
}

// Looks up the records waiting, a share on each thread, and gathers them in
// their order.
void look_up_waiting(BatchEngine& engine) {
  const size_t count = engine.waiting_at.size();
  if (count == 0) return;
  struct Looked {
    int16_t message;
    int8_t stop_count;
    uint16_t stops[kMaxBatchStops];
  };
  std::vector<Looked> looked(count);
  auto look_up = [&engine, &looked, count](size_t first, size_t step) {
    char text[kRecordBufferSize];
    for (size_t i = first; i < count; i += step) {
      std::snprintf(text, sizeof text, "%s", engine.waiting_texts.data() + engine.waiting_at[i]);
      looked[i].message = 0;
      looked[i].stop_count = static_cast<int8_t>(
          parse_stops(text, engine.columns, looked[i].stops, &looked[i].message));
    }
  };
  const size_t threads = std::min<size_t>(static_cast<size_t>(engine.threads), (count + 63) / 64);
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) helpers.emplace_back(look_up, t, threads);
  look_up(0, threads);
  for (std::thread& helper : helpers) helper.join();
  for (size_t i = 0; i < count; ++i)
    gather(engine, engine.waiting_texts.data() + engine.waiting_at[i], looked[i].stops,
           looked[i].stop_count, looked[i].message);
  engine.waiting_texts.clear();
  engine.waiting_at.clear();
}

}   // namespace

bool batch_finish(BatchEngine& engine) {
  look_up_waiting(engine);
  if (!engine.halted && !engine.write_failed) run_chunk(engine);
  free_workers(engine);
  engine.records.clear();
  engine.groups.clear();
  engine.longer.clear();
  engine.results.clear();
  return !engine.halted && !engine.write_failed;
}
