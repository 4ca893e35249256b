// The record engine of both batch runs and of the mileage service's batches:
// it plans before it routes.
//
// Every record's stops are looked up as it comes (in input order, on the
// calling thread); records of more than two stops are routed leg by leg,
// two-stop records wait, grouped by origin, until the job's records are all
// in: then each origin is routed once for all its records, by one sweep of
// its tree over the network's hierarchy (a point-to-point query for an
// origin of one or two records), origins and longer records side by side on
// worker threads, each with a search context of its own. Then the records
// are handed to the engine's output in input order. The job's records, its
// groups and its results are kept in stores that spill to a temporary file
// beyond a bound (batch/batch_store.h), so memory is bounded whatever the
// size of the job and a job of any size sweeps each origin's tree once. A
// run may also be cut into chunks of a given number of records (the batch
// screen shows its records as they go), each routed and written in turn.
//
// The engine is handed what it routes on (the network tables its search
// contexts read, how many threads it may use, the contexts of its caller's
// threads) and where its results go (an output). The batch job's output
// writes the files exactly as one record after another would have written
// them: the lines, the job totals and the operator messages. Apart from
// that output the engine writes nothing that is not its own (lookups report
// their messages per call), so several engines may run at once on the same
// shared, read-only tables.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "batch/batch_formats.h"
#include "batch/batch_store.h"
#include "platform/text_file.h"
#include "routing/network.h"
#include "routing/search_context.h"

struct BatchFiles {
  platform::TextFile* out;
  platform::TextFile* mil;
  platform::TextFile* sta;
};

// Receives each leg line (58 characters and a line feed) and each bad-record
// line of a record as it is written; bad_record tells which.
using ProgressDisplay = void (*)(const char* line, bool bad_record);

// What a run sees of its records as they are written, each may be null:
// record_begins with the record's number (from 1) before its lines,
// display with each of its leg and bad-record lines, and record_ends after
// it, whose false halts the job there (the records after it are dropped).
struct BatchHooks {
  void (*record_begins)(int32_t number);
  ProgressDisplay display;
  bool (*record_ends)();
};

// Bytes a run keeps in memory for its records, groups and results and its
// threads' search contexts (about kContextMemory each), before its stores
// spill to a temporary file; the stores keep a quarter of it at least.
constexpr size_t kBatchMemory = 16u << 20;
constexpr size_t kContextMemory = 700u << 10;

// A state's miles of one record: entry s toll-free, 49 + s toll.
struct StateMiles {
  uint8_t entry;
  uint32_t miles;   // 32 bits: a record of many stops drives more than 6553.5 miles
};

// One record's outcome as the engine hands it to its output, in input order.
// The pointers hold only during the call.
struct RecordOutcome {
  int32_t number;             // from 1 in the job
  const char* text;           // the record text
  const uint16_t* stops;      // stop_count places, 0 where a lookup failed
  int stop_count;
  bool good;                  // every stop found, at least one
  const uint16_t* leg_miles;  // stop_count - 1 legs in tenths, when good
  int32_t trip;               // tenths, the legs' sum
  const StateMiles* states;   // its miles per state (toll-free s, toll 49 + s)
  int state_count;
  int16_t lookup_message;     // what its lookups reported, 0 none
  int16_t route_message;      // what its routes reported, 0 none
};

// Where a run's results go: record receives each record's outcome in input
// order; its false (a write that failed) ends the run there.
struct BatchOutput {
  bool (*record)(void* self, const RecordOutcome& outcome);
  void* self;
};

// The batch job's output: each record's lines into the files (any may be
// null), shown through display, its miles per state added to batch_totals,
// its operator messages recorded as they arise.
struct BatchFileOutput {
  BatchFiles files{nullptr, nullptr, nullptr};
  ProgressDisplay display = nullptr;
  mutable std::string mil_lines{}, sta_lines{}, out_lines{};   // a record's lines of each file
};
BatchOutput batch_file_output(BatchFileOutput& output);

// What a run routes on: the network its search contexts search (the loaded
// one, or another set of tables of the same N), and at most how many threads
// it routes on (the calling one among them; 1-64). contexts, when given,
// holds `threads` search contexts for those tables that the run routes in
// (the first the calling thread's) instead of making its own: a service's
// threads keep theirs from one run to the next.
struct BatchRouting {
  const NetworkTables* tables = &network;
  int threads = 1;
  SearchContext* const* contexts = nullptr;
  bool avoid_tolls = false;   // every route the one of the fewest toll miles (search_context.h)
};

// The search context and results of one worker thread.
struct BatchWorker {
  SearchContext own;   // when the run makes its own
  SearchContext* search = nullptr;
  StateMileage* given_mileage = nullptr;   // a given context's own, put back at the end
  StateMileage mileage;
  std::vector<uint8_t> results;   // encoded results not yet in the store
};

struct BatchEngine {
  const ColumnFormat* columns = nullptr;
  BatchOutput output{nullptr, nullptr};
  BatchFileOutput file_output;   // the output of a batch job
  BatchHooks hooks{nullptr, nullptr, nullptr};
  // Records routed and written at a time; 0, the whole job at once.
  int32_t chunk_records = 0;
  // Bytes the run keeps in memory (see kBatchMemory), set before batch_begin.
  size_t memory = kBatchMemory;
  const NetworkTables* tables = &network;
  int threads = 1;
  SearchContext* const* contexts = nullptr;
  bool avoid_tolls = false;
  // The records gathered and not yet written, numbered from 0 in the job.
  EntryStore records{kBatchMemory / 3};   // each record: stops, lookup message, text
  KeyStore groups{kBatchMemory / 4};      // two-stop records: origin, number, destination
  EntryStore longer{kBatchMemory / 12};   // records of more stops: their stops
  EntryStore results{kBatchMemory / 3};   // each routed record: its legs' miles and states
  std::mutex results_lock;                // the workers hand their results in under it
  std::string waiting_texts;              // records not looked up yet (several threads look
  std::vector<uint32_t> waiting_at;       // them up at once), each ended by a zero byte
  int32_t gathered = 0;                   // records taken in the job so far
  int32_t written = 0;        // records written so far in the job
  bool halted = false;        // a hook halted the job
  bool write_failed = false;  // the output failed (a write to an output file)
  std::vector<BatchWorker> workers;
};

// Worker threads for a job: WAYLINE_THREADS, a number from 1 to 64 (1 runs
// everything on the calling thread; anything else ends the program as a
// setting not understood), else the machine's count, at most 16.
int batch_thread_count();

// Starts a batch job on the engine: no records, nothing written; its output
// the files (batch_file_output, showing lines through hooks.display), the
// loaded network, the thread count from batch_thread_count.
void batch_begin(BatchEngine& engine, const ColumnFormat* columns, const BatchFiles& files,
                 const BatchHooks& hooks);
// Starts a run with its own output and routing: the stops of a record are
// read in columns (null: free format).
void batch_begin(BatchEngine& engine, const ColumnFormat* columns, const BatchOutput& output,
                 const BatchHooks& hooks, const BatchRouting& routing);
// Adds a prepared record; a full chunk is routed and written. False when the
// job cannot go on: a hook halted it or a write failed.
bool batch_add_record(BatchEngine& engine, const char* record_text);
// Adds a record whose count stops (0-64) are already looked up (0 where a
// lookup failed, after lookup_message), as batch_add_record does.
bool batch_add_stops(BatchEngine& engine, const char* record_text, const uint16_t* stops,
                     int count, int16_t lookup_message);
// Routes and writes the records not yet written, and frees the engine's
// search contexts and stores. False as batch_add_record.
bool batch_finish(BatchEngine& engine);
