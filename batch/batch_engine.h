// The record engine of both batch runs and of the mileage service's batches:
// it plans before it routes.
//
// Records are taken in chunks of bounded size. Within a chunk every record's
// stops are looked up (in input order, on the calling thread), the two-stop
// records are grouped by origin, each origin's tree is built once and every
// record of the group is read from it; a record of more stops is routed leg
// by leg. Origin groups and multi-stop records run side by side on worker
// threads, each with a search context of its own. Then the records are
// handed to the engine's output in input order. Memory is bounded by the
// chunk, whatever the size of the job.
//
// The engine is handed what it routes on (the network tables its search
// contexts read, how many threads it may use) and where its results go (an
// output). The batch job's output writes the files exactly as one record
// after another would have written them: the lines, the job totals and the
// operator messages. Apart from that output the engine writes nothing that
// is not its own (lookups report their messages per call), so several
// engines may run at once on the same shared, read-only tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "batch/batch_formats.h"
#include "platform/text_file.h"
#include "routing/hierarchy.h"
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

// Records of a chunk at most, and bytes of record text at most.
constexpr int32_t kDefaultChunkRecords = 131072;
constexpr uint32_t kMaxChunkTextBytes = 8u << 20;

// One stop list and its results: kept per record of the chunk.
struct PlannedRecord {
  uint32_t text_at;        // record text in BatchEngine::texts
  uint32_t stops_at;       // stops in BatchEngine::stops
  uint32_t legs_at;        // leg miles in BatchEngine::leg_miles
  uint32_t states_at;      // miles per state in the worker's arena
  uint16_t text_length;
  uint8_t stop_count;      // 0-64
  uint8_t state_count;     // entries in the arena
  uint8_t worker;          // whose arena
  bool good;
  int16_t lookup_message;  // what the record's lookups left in message_code
  int16_t route_message;   // what its routes recorded, 0 none
};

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
};
BatchOutput batch_file_output(BatchFileOutput& output);

// What a run routes on: the network its search contexts search (the loaded
// one, or another set of tables of the same N), and at most how many threads
// it routes a chunk on (the calling one among them; 1-64).
struct BatchRouting {
  const NetworkTables* tables = &network;
  int threads = 1;
};

// Once a job's chunks have had this many origin trees for each thread that
// routes them, this chunk's included, the trees are swept over a hierarchy
// of the network (routing/hierarchy.h), built then for the rest of the job:
// the build takes about as long as this many sweeps save over plain
// searches. The trees, and so every result, are the same either way.
constexpr int32_t kHierarchyOriginsPerThread = 400;

// The search context and results of one worker thread.
struct BatchWorker {
  SearchContext search;
  StateMileage mileage;
  std::vector<StateMiles> states;
};

struct BatchEngine {
  const ColumnFormat* columns = nullptr;
  BatchOutput output{nullptr, nullptr};
  BatchFileOutput file_output;   // the output of a batch job
  BatchHooks hooks{nullptr, nullptr, nullptr};
  int32_t chunk_records = kDefaultChunkRecords;
  const NetworkTables* tables = &network;
  int threads = 1;
  int32_t hierarchy_origins = kHierarchyOriginsPerThread;   // 0: every chunk
  NetworkHierarchy hierarchy;     // built for the job when a chunk calls for it
  bool hierarchy_tried = false;   // built, or found not to be had
  bool hierarchy_used = false;    // some chunk of the job was routed over it
  int64_t origin_trees = 0;       // trees of the chunks planned until it was built
  // The chunk being planned.
  std::string texts;
  std::vector<PlannedRecord> records;
  std::vector<uint16_t> stops;
  std::vector<uint16_t> leg_miles;
  std::vector<BatchWorker> workers;
  int32_t written = 0;        // records written so far in the job
  bool halted = false;        // a hook halted the job
  bool write_failed = false;  // the output failed (a write to an output file)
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
// search contexts. False as batch_add_record.
bool batch_finish(BatchEngine& engine);
