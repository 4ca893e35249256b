// Batches on the service's batch engine: many origins routed on several
// engine threads, and many requests at once, each answered exactly as the
// batch job (on one thread) answers the same records.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "serve/test_support.h"

using nlohmann::json;

namespace {

// A job of many origins: two-stop records of 60 origins, records of three
// and four stops, records with a zip code that is not there, records
// without a stop, in an order that mixes the origins.
std::vector<std::vector<std::string>> mixed_lanes(unsigned seed, int count) {
  const std::vector<std::string> zips = installed_zips();
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> pick(0, zips.size() - 1);
  std::vector<std::string> origins;
  for (int i = 0; i < 60; ++i) origins.push_back(zips[pick(random)]);
  std::vector<std::vector<std::string>> lanes;
  for (int i = 0; i < count; ++i) {
    const std::string& origin = origins[pick(random) % origins.size()];
    if (i % 29 == 7) {
      lanes.push_back({origin, "99999"});        // bad: no such zip code
    } else if (i % 31 == 11) {
      lanes.push_back({"nowhere", "at", "all"});   // bad: no stop
    } else if (i % 13 == 5) {
      std::vector<std::string> lane = {origin};
      for (int k = 0; k < 2 + i % 2; ++k) lane.push_back(zips[pick(random)]);
      lanes.push_back(lane);
    } else {
      lanes.push_back({origin, zips[pick(random)]});
    }
  }
  return lanes;
}

std::string job_text(const std::vector<std::vector<std::string>>& lanes, size_t first,
                     size_t count) {
  std::string text;
  for (size_t i = first; i < first + count && i < lanes.size(); ++i) {
    for (size_t k = 0; k < lanes[i].size(); ++k) text += (k ? " " : "") + lanes[i][k];
    text += "\n";
  }
  return text;
}

// The .out file of "wayline TYPE JOB" on the text, the job on one thread.
std::string batch_job_out(char type, const std::string& text) {
  const std::string dir = make_temp_dir("wayline-job");
  write_whole_file(dir + "/lanes.in", text);
  const std::string command = "cd '" + dir + "' && WAYLINE_THREADS=1 '" + WAYLINE_PROGRAM + "' " +
                              type + " lanes > /dev/null 2>&1";
  const std::string out =
      std::system(command.c_str()) == 0 ? read_whole_file(dir + "/lanes.out") : std::string();
  remove_tree(dir);
  return out;
}

std::string joined(const std::vector<std::string>& lines, size_t first, size_t count) {
  std::string text;
  for (size_t i = first; i < first + count && i < lines.size(); ++i) text += lines[i];
  return text;
}

// Few worker threads, so that the machine's other cores are there to lend.
constexpr int kWorkerThreads = 3;

class BatchEngineService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new ChildProcess;
    port_ = start_service(server_, {"--threads", std::to_string(kWorkerThreads), "--batch-threads",
                                    "6", "--max-records", "5000", "--max-body", "1048576"});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_GT(port_, 0) << "wayline-serve did not start"; }

  static httplib::Client client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(60, 0);
    return c;
  }

  static uint64_t helper_threads_lent() {
    httplib::Client c = client();
    const httplib::Result metrics = c.Get("/metrics");
    if (!metrics) return 0;
    const std::string name = "\nwayline_batch_helper_threads_total ";
    const size_t at = metrics->body.find(name);
    return at == std::string::npos ? 0 : std::strtoull(metrics->body.c_str() + at + name.size(),
                                                       nullptr, 10);
  }

  static ChildProcess* server_;
  static int port_;
};

ChildProcess* BatchEngineService::server_ = nullptr;
int BatchEngineService::port_ = -1;

TEST_F(BatchEngineService, ManyOriginsOnSeveralEngineThreadsGiveTheBatchJobsBytes) {
  const std::vector<std::vector<std::string>> lanes = mixed_lanes(1818, 3000);
  const std::string text = job_text(lanes, 0, lanes.size());
  httplib::Client c = client();
  for (const char* type : {"practical", "shortest"}) {
    SCOPED_TRACE(type);
    const std::string expected = batch_job_out(type[0] == 'p' ? 'p' : 's', text);
    ASSERT_EQ(lines_of(expected).size(), lanes.size());
    const uint64_t lent_before = helper_threads_lent();
    const httplib::Result result = c.Post(std::string("/v1/batch?type=") + type, text, "text/plain");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body.substr(0, 200);
    EXPECT_EQ(result->body, expected);
    if (std::thread::hardware_concurrency() > kWorkerThreads) {
      EXPECT_GT(helper_threads_lent(), lent_before) << "the batch ran on one thread only";
    }

    // The same records as JSON lists of stops: the same miles, record by record.
    json records = json::array();
    for (const auto& lane : lanes) records.push_back(lane);
    const httplib::Result answer =
        c.Post(std::string("/v1/batch?type=") + type, records.dump(), "application/json");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    const json reply = json::parse(answer->body, nullptr, false);
    ASSERT_EQ(reply["records"].size(), lanes.size());
    const std::vector<std::string> lines = lines_of(expected);
    for (size_t i = 0; i < lanes.size(); ++i) {
      const json& record = reply["records"][i];
      const bool bad = lines[i].find("<BAD RECORD>") != std::string::npos;
      ASSERT_EQ(record["good"].get<bool>(), !bad) << lines[i];
      if (bad) continue;
      char miles[16];
      std::snprintf(miles, sizeof miles, "%10.1f", record["miles"].get<double>());
      EXPECT_EQ(lines[i].substr(lines[i].size() - 12, 10), miles) << lines[i];
    }
  }
}

// Batches, routes and place lookups at once from many clients: each answer
// is its own, exactly what the batch job or the lookup gives alone.
TEST_F(BatchEngineService, ConcurrentRequestsEachGetTheirOwnAnswers) {
  const std::vector<std::vector<std::string>> lanes = mixed_lanes(2020, 1600);
  const std::string expected_all = batch_job_out('p', job_text(lanes, 0, lanes.size()));
  const std::vector<std::string> lines = lines_of(expected_all);
  ASSERT_EQ(lines.size(), lanes.size());
  constexpr size_t kSlice = 100;
  struct Lookup {
    const char* query;
    int status;
    const char* message;   // for a refusal
  } lookups[] = {
      {"PITTSBURGH%20PA", 200, nullptr}, {"XANADU%20PA", 404, "City Name Not Found"},
      {"99999", 404, "Zip Code Not Found"}, {"PITTSBURGH%20XX", 404, "State Not Found"},
      {"PIT", 400, "Longer Name/Zip is Needed"},
  };
  std::atomic<int> wrong{0};
  std::atomic<int> failed{0};
  auto client_work = [&](size_t worker) {
    httplib::Client c = client();
    for (size_t round = 0; round < 4; ++round) {
      const size_t first = ((worker * 4 + round) * kSlice) % lanes.size();
      const httplib::Result batch =
          c.Post("/v1/batch?type=practical", job_text(lanes, first, kSlice), "text/plain");
      if (!batch || batch->status != 200) {
        ++failed;
        continue;
      }
      if (batch->body != joined(lines, first, kSlice)) ++wrong;
      for (const Lookup& lookup : lookups) {
        const httplib::Result place = c.Get(std::string("/v1/places?q=") + lookup.query);
        if (!place) {
          ++failed;
          continue;
        }
        const json body = json::parse(place->body, nullptr, false);
        if (place->status != lookup.status ||
            (lookup.message != nullptr && body.value("message", "") != lookup.message))
          ++wrong;
      }
      // A two-stop lane of the slice by the route endpoint.
      for (size_t i = first; i < first + kSlice; ++i) {
        if (lanes[i].size() != 2 || lines[i].find("<BAD RECORD>") != std::string::npos) continue;
        const httplib::Result route = c.Get("/v1/route?stops=" + lanes[i][0] + "," + lanes[i][1]);
        if (!route || route->status != 200) {
          ++failed;
          break;
        }
        char miles[16];
        std::snprintf(miles, sizeof miles, "%10.1f",
                      json::parse(route->body, nullptr, false)["miles"].get<double>());
        if (lines[i].substr(lines[i].size() - 12, 10) != miles) ++wrong;
        break;
      }
    }
  };
  std::vector<std::thread> clients;
  for (size_t t = 0; t < 12; ++t) clients.emplace_back(client_work, t);
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
}

// Input files that the batch job reads its own way: the service's text body
// is read by the same reader, so each gets the same .out both ways.
TEST_F(BatchEngineService, EveryInputFileGetsTheSameOutBothWays) {
  const std::string pair = "15201 19103";
  const std::string files[] = {
      std::string("15201\0"
                  "19103\n15201 19\0"
                  "103\n",
                  24),                                                  // a NUL inside a line
      std::string(254 - pair.size(), ' ') + pair + "\n15201 19103\n",   // exactly 254 characters
      std::string(243, ' ') + pair + "\r\n" + pair + "\n",              // the same, ended CR LF
      std::string(255 - pair.size(), ' ') + pair + "\n",                // 255: two records
      std::string(300, '1') + "\n" + pair + "\n",
      pair + "\r" + pair + "\n",       // a lone carriage return
      pair + "\n\n\n" + pair,          // empty lines, no last line end
      pair + "\n\x1A" + pair + "\n",   // Ctrl-Z ends the file
  };
  httplib::Client c = client();
  for (const std::string& file : files) {
    SCOPED_TRACE(testing::PrintToString(file.substr(0, 60)));
    const std::string expected = batch_job_out('p', file);
    ASSERT_FALSE(expected.empty());
    const httplib::Result result = c.Post("/v1/batch", file, "text/plain");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    EXPECT_EQ(result->body, expected);
  }
}

// A tree whose configuration offers the shortest network only: a practical
// batch is refused whole, as a practical route is, and never answered with
// miles it was not routed for.
TEST(BatchNetworkNotAvailable, TheWholeBatchIsRefused) {
  const std::string root = make_temp_dir("wayline-shortest-only");
  ASSERT_FALSE(root.empty());
  const std::string tree = root + "/wayline";
  std::filesystem::copy(WAYLINE_DATA_DIR, tree, std::filesystem::copy_options::recursive);
  std::string config = read_whole_file(tree + "/wayline.cfg");
  ASSERT_GE(config.size(), 6u);
  config[4] = 1;   // the route type setting: shortest only
  config[5] = 0;
  write_whole_file(tree + "/wayline.cfg", config);
  ChildProcess server;
  const int port = start_service(&server, {"--data", tree});
  ASSERT_GT(port, 0);
  httplib::Client c("127.0.0.1", port);
  for (const char* body : {"15201 19103\n", "99999 19103\n"}) {
    const httplib::Result refused = c.Post("/v1/batch?type=practical", body, "text/plain");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    const json error = json::parse(refused->body, nullptr, false);
    EXPECT_EQ(error.value("message", ""), "This Network is Not Available");
    EXPECT_EQ(error.value("code", 0), 11);
  }
  const httplib::Result route = c.Get("/v1/route?stops=15201,19103&type=practical");
  ASSERT_TRUE(route);
  EXPECT_EQ(route->status, 403);
  const httplib::Result shortest = c.Post("/v1/batch?type=shortest", "15201 19103\n", "text/plain");
  ASSERT_TRUE(shortest);
  EXPECT_EQ(shortest->status, 200);
  EXPECT_EQ(shortest->body, batch_job_out('s', "15201 19103\n"));
  stop_child(server);
  remove_tree(root);
}

}  // namespace
