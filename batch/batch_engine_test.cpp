#include "batch/batch_engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/program_state.h"
#include "batch/batch_run.h"
#include "places/places.h"
#include "platform/test_doubles.h"
#include "routing/legs.h"
#include "routing/route_search.h"
#include "tests/fixture_tree.h"

namespace {

// Sets WAYLINE_THREADS while it lives.
struct ThreadSetting {
  explicit ThreadSetting(const char* value) {
    if (value != nullptr)
      setenv("WAYLINE_THREADS", value, 1);
    else
      unsetenv("WAYLINE_THREADS");
  }
  ~ThreadSetting() { unsetenv("WAYLINE_THREADS"); }
};

// What a job wrote: the four files, and each record's progress lines (leg
// and bad-record lines) and .OUT line by record number.
struct JobResult {
  std::string out, mil, sta, tot;
  std::vector<std::string> record_lines;
  int16_t message = 0;
  bool finished = false;
};

JobResult* capturing = nullptr;

void capture_begins(int32_t number) {
  capturing->record_lines.resize(static_cast<size_t>(number));
}
void capture_line(const char* line, bool bad_record) {
  capturing->record_lines.back() += (bad_record ? "bad " : "leg ") + std::string(line);
}

// Runs the records (already prepared) on the engine with the given chunk
// size and thread setting (null: the machine's count).
JobResult run_job(const std::string& dir, const std::vector<std::string>& records,
                  int32_t chunk_records, const char* threads, bool (*record_ends)() = nullptr,
                  const NetworkTables* tables = &network, size_t memory = kBatchMemory,
                  bool watched = true) {
  ThreadSetting setting(threads);
  JobResult result;
  capturing = &result;
  const std::string base = dir + "/engine";
  platform::TextFile* out = platform::text_create(base + ".out");
  platform::TextFile* mil = platform::text_create(base + ".mil");
  platform::TextFile* sta = platform::text_create(base + ".sta");
  clear_state_mileage();
  std::memset(&batch_totals, 0, sizeof batch_totals);
  program.message_code = 0;
  BatchEngine engine;
  engine.memory = memory;
  batch_begin(engine, nullptr, BatchFiles{out, mil, sta},
              watched ? BatchHooks{capture_begins, capture_line, record_ends}
                      : BatchHooks{nullptr, nullptr, nullptr});
  engine.chunk_records = chunk_records;
  engine.tables = tables;
  bool going = true;
  for (size_t i = 0; i < records.size() && going; ++i) going = batch_add_record(engine, records[i].c_str());
  result.finished = batch_finish(engine) && going;
  result.message = program.message_code;
  platform::text_close(out);
  platform::text_close(mil);
  platform::text_close(sta);
  platform::TextFile* tot = platform::text_create(base + ".tot");
  write_totals_file(tot, static_cast<int32_t>(records.size()), false);
  platform::text_close(tot);
  result.out = read_whole_file(base + ".out");
  result.mil = read_whole_file(base + ".mil");
  result.sta = read_whole_file(base + ".sta");
  result.tot = read_whole_file(base + ".tot");
  capturing = nullptr;
  return result;
}

// A job over the installed data set: two-stop records from a few origins,
// some records of more stops, records of one stop, and bad ones.
std::vector<std::string> mixed_job(int count, int origins) {
  std::mt19937 random(1717);
  std::uniform_int_distribution<uint32_t> any_place(1, places.place_count);
  auto zip = [&]() {
    char label[kPlaceLabelSize + 1];
    read_place_record(static_cast<uint16_t>(any_place(random)), label);
    return std::string(label, 5);
  };
  std::vector<std::string> from;
  for (int i = 0; i < origins; ++i) from.push_back(zip());
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) {
    const std::string& origin = from[static_cast<size_t>(i) % from.size()];
    switch (i % 37) {
      case 5: records.push_back(origin + " " + zip() + " " + zip() + " " + zip() + " "); break;
      case 11: records.push_back(origin + " 99999 "); break;   // no such zip: bad
      case 19: records.push_back("no zip at all "); break;     // no stop: bad
      case 23: records.push_back(origin + " "); break;         // one stop: 0 miles
      case 29: records.push_back(origin + " " + origin + " "); break;
      default: records.push_back(origin + " " + zip() + " "); break;
    }
  }
  return records;
}

class BatchEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!use_installed_tree(tree, "service")) GTEST_SKIP() << "no data set installed";
    program.edition = 1;
    program.batch_mode = 1;
    dir = ::testing::TempDir() + "/engine_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  FixtureTree tree;
  std::string dir;
};

void expect_same_files(const JobResult& a, const JobResult& b) {
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.mil, b.mil);
  EXPECT_EQ(a.sta, b.sta);
  EXPECT_EQ(a.tot, b.tot);
  EXPECT_EQ(a.message, b.message);
}

// Record by record, as the run wrote them before it planned: each record a
// chunk of its own, on one thread.
TEST_F(BatchEngineTest, ChunkSizeAndThreadCountNeverChangeTheOutput) {
  const std::vector<std::string> job = mixed_job(600, 40);
  const JobResult one_by_one = run_job(dir, job, 1, "1");
  ASSERT_EQ(lines_of(one_by_one.out).size(), job.size());
  EXPECT_NE(one_by_one.out.find("<BAD RECORD>"), std::string::npos);
  for (int32_t chunk : {2, 7, 64, 0}) {
    for (const char* threads : {"1", "3", static_cast<const char*>(nullptr)}) {
      SCOPED_TRACE("chunk " + std::to_string(chunk) + ", threads " +
                   (threads != nullptr ? threads : "default"));
      expect_same_files(run_job(dir, job, chunk, threads), one_by_one);
    }
  }
}

// Trees swept and legs found over the hierarchy are the plain search's: the
// same lines, whatever the chunks and threads.
TEST_F(BatchEngineTest, TheHierarchyNeverChangesTheOutput) {
  ASSERT_NE(network.hierarchy, nullptr);
  NetworkTables plain_tables = network;
  plain_tables.hierarchy = nullptr;
  const std::vector<std::string> job = mixed_job(900, 300);
  const JobResult plain = run_job(dir, job, 0, "1", nullptr, &plain_tables);
  for (int32_t chunk : {7, 0}) {
    for (const char* threads : {"1", "3"}) {
      SCOPED_TRACE("chunk " + std::to_string(chunk) + ", threads " + threads);
      expect_same_files(run_job(dir, job, chunk, threads), plain);
    }
  }
}

// A job's own files, with nothing watching its records, are looked up and
// written on several threads, and a job too large for its memory spills to
// a temporary file: the same bytes either way.
TEST_F(BatchEngineTest, ThreadsAndMemoryNeverChangeTheJobsFiles) {
  // More records than the threads write at a time, the last of them fewer.
  const std::vector<std::string> job = mixed_job(4000, 200);
  const JobResult one = run_job(dir, job, 0, "1", nullptr, &network, kBatchMemory, false);
  ASSERT_EQ(lines_of(one.out).size(), job.size());
  for (const char* threads : {"1", "3", "8"}) {
    for (size_t memory : {kBatchMemory, size_t{40000}}) {
      SCOPED_TRACE(std::string("threads ") + threads + ", memory " + std::to_string(memory));
      expect_same_files(run_job(dir, job, 0, threads, nullptr, &network, memory, false), one);
    }
  }
}

TEST_F(BatchEngineTest, ShuffledRecordsGiveEachRecordItsLines) {
  const std::vector<std::string> job = mixed_job(500, 25);
  std::vector<size_t> order(job.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(99));
  std::vector<std::string> shuffled;
  for (size_t i : order) shuffled.push_back(job[i]);

  const JobResult in_order = run_job(dir, job, 0, nullptr);
  const JobResult mixed = run_job(dir, shuffled, 64, nullptr);
  const std::vector<std::string> out = lines_of(in_order.out);
  const std::vector<std::string> mixed_out = lines_of(mixed.out);
  ASSERT_EQ(out.size(), job.size());
  ASSERT_EQ(mixed_out.size(), job.size());
  ASSERT_EQ(mixed.record_lines.size(), job.size());
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(mixed_out[i], out[order[i]]);
    EXPECT_EQ(mixed.record_lines[i], in_order.record_lines[order[i]]);
  }
  EXPECT_EQ(mixed.tot, in_order.tot);
}

int ends_seen = 0;
bool halt_after_five() { return ++ends_seen < 5; }

TEST_F(BatchEngineTest, AHaltEndsTheJobAfterTheRecordItFollows) {
  const std::vector<std::string> job = mixed_job(40, 3);
  ends_seen = 0;
  const JobResult halted = run_job(dir, job, 16, nullptr, halt_after_five);
  EXPECT_FALSE(halted.finished);
  EXPECT_EQ(ends_seen, 5);
  EXPECT_EQ(lines_of(halted.out).size(), 5u);
  const JobResult whole = run_job(dir, job, 16, nullptr);
  EXPECT_TRUE(whole.finished);
  EXPECT_EQ(whole.out.substr(0, halted.out.size()), halted.out);
}

TEST_F(BatchEngineTest, LookupMessagesComeInRecordOrder) {
  // The last message of the job is the one its last failing record gave,
  // however far ahead the lookups ran.
  const std::vector<std::string> job = {"15201 99999 ", "15201 19103 ", "1 19103 ",
                                        "15201 19103 "};
  const JobResult result = run_job(dir, job, 0, nullptr);
  program.message_code = 0;
  char text[] = "1";
  find_place(text);
  EXPECT_EQ(result.message, program.message_code);
  EXPECT_NE(result.message, 0);
}

// An output of the engine's own, as the mileage service has: each record's
// .OUT line and state lines, kept in memory.
struct MemoryOutput {
  std::string out, states;
  int32_t last_number = 0;
  bool in_order = true;
  static bool keep(void* self, const RecordOutcome& record) {
    auto& output = *static_cast<MemoryOutput*>(self);
    output.in_order = output.in_order && record.number == output.last_number + 1;
    output.last_number = record.number;
    char line[kBatchLineSize];
    format_output_line(line, record.text, record.good, record.trip);
    output.out += line;
    StateMileage miles{};
    for (int i = 0; i < record.state_count; ++i)
      miles.miles[record.states[i].entry] = record.states[i].miles;
    for (int16_t s = 0; s < kStateCount; ++s)
      if (miles.miles[s] != 0 || miles.miles[s + kStateCount] != 0) {
        format_state_line(line, s, miles.miles[s], miles.miles[s + kStateCount]);
        output.states += line;
      }
    return true;
  }
};

// The state lines of a .STA file, without the leg and summary lines.
std::string state_lines(const std::string& sta) {
  std::string kept;
  for (const std::string& line : lines_of(sta))
    if (!line.empty() && line[0] >= 'A' && line[0] <= 'Z') kept += line;
  return kept;
}

// Engines on several threads at once, each routing on threads of its own
// into its own output, touch nothing of each other's: each gives the lines
// the batch job wrote on one thread, and the job's totals and operator
// message are left alone.
TEST_F(BatchEngineTest, EnginesRunningAtOnceEachGiveTheJobsLines) {
  const std::vector<std::string> job = mixed_job(900, 50);
  const JobResult alone = run_job(dir, job, 0, "1");
  // The lines as formatted: the text files end each with CR LF.
  auto without_cr = [](std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  };
  const std::string expected_out = without_cr(alone.out);
  const std::string expected_states = state_lines(without_cr(alone.sta));
  ASSERT_FALSE(expected_states.empty());
  std::memset(&batch_totals, 0, sizeof batch_totals);
  program.message_code = 0;
  std::vector<MemoryOutput> outputs(4);
  std::vector<std::thread> runs;
  for (size_t e = 0; e < outputs.size(); ++e)
    runs.emplace_back([&job, &outputs, e] {
      BatchEngine engine;
      BatchRouting routing;
      routing.threads = 2 + static_cast<int>(e % 2);
      engine.chunk_records = e == 0 ? 100 : 0;
      batch_begin(engine, nullptr, BatchOutput{MemoryOutput::keep, &outputs[e]},
                  BatchHooks{nullptr, nullptr, nullptr}, routing);
      for (const std::string& record : job) batch_add_record(engine, record.c_str());
      batch_finish(engine);
    });
  for (std::thread& run : runs) run.join();
  for (const MemoryOutput& output : outputs) {
    EXPECT_TRUE(output.in_order);
    EXPECT_EQ(output.last_number, static_cast<int32_t>(job.size()));
    EXPECT_EQ(output.out, expected_out);
    EXPECT_EQ(output.states, expected_states);
  }
  for (int64_t miles : batch_totals.miles) EXPECT_EQ(miles, 0);
  EXPECT_EQ(program.message_code, 0);
}

TEST(BatchThreads, TheSettingIsANumberFromOneTo64ElseTheMachinesCount) {
  const int machine = [] {
    ThreadSetting none(nullptr);
    return batch_thread_count();
  }();
  EXPECT_GE(machine, 1);
  // -1: the setting is refused, and the program ends as for a word of its
  // command line it does not understand.
  const struct {
    const char* setting;
    int threads;
  } cases[] = {{"1", 1},     {"8", 8},   {"64", 64}, {"", machine}, {"0", -1},     {"-3", -1},
               {"four", -1}, {"2x", -1}, {" 2", -1}, {"65", -1},    {"100000", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    ThreadSetting setting(c.setting);
    platform::use_test_doubles();
    testing::internal::CaptureStderr();
    int threads = 0;
    int status = -1;
    try {
      threads = batch_thread_count();
    } catch (const platform::ProgramExit& exit) {
      status = exit.status;
    }
    const std::string error = testing::internal::GetCapturedStderr();
    if (c.threads > 0) {
      EXPECT_EQ(threads, c.threads);
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(status, 2);
      EXPECT_NE(error.find(std::string("WAYLINE_THREADS=\"") + c.setting +
                           "\" is not a number from 1 to 64"),
                std::string::npos)
          << error;
    }
  }
}

}  // namespace
