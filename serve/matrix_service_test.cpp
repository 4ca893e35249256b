// The mileage matrix and the toll-free routes of the service, on the
// installed data set: each cell the batch job's miles for its pair, each
// cell's hours those of the pair's route, and routes, batches and matrices
// that avoid toll roads wherever a toll-free way exists.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "serve/test_support.h"

using nlohmann::json;

namespace {

class MatrixService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new ChildProcess;
    port_ = start_service(server_, {"--threads", "3", "--batch-threads", "4"});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_GT(port_, 0) << "wayline-serve did not start"; }

  static httplib::Client client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(120, 0);
    return c;
  }

  // count zip codes of the installed tree, at random (fixed seed), that the
  // lookup finds and the network reaches (a batch of each one to itself).
  static std::vector<std::string> routable_zips(unsigned seed, size_t count) {
    const std::vector<std::string> zips = installed_zips();
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pick(0, zips.size() - 1);
    std::vector<std::string> tried;
    json records = json::array();
    for (size_t i = 0; i < count + count / 2 + 20; ++i) {
      tried.push_back(zips[pick(random)]);
      records.push_back({tried.back(), tried.back()});
    }
    httplib::Client c = client();
    const httplib::Result answer = c.Post("/v1/batch", records.dump(), "application/json");
    std::vector<std::string> found;
    if (!answer || answer->status != 200) return found;
    const json reply = json::parse(answer->body);
    for (size_t i = 0; i < tried.size() && found.size() < count; ++i)
      if (reply["records"][i]["good"] == true && !reply["records"][i].contains("message"))
        found.push_back(tried[i]);
    return found;
  }

  static json matrix(const std::vector<std::string>& sources,
                     const std::vector<std::string>& destinations, const std::string& query) {
    httplib::Client c = client();
    const json body = {{"sources", sources}, {"destinations", destinations}};
    const httplib::Result answer = c.Post("/v1/matrix" + query, body.dump(), "application/json");
    EXPECT_TRUE(answer);
    if (!answer) return json();
    EXPECT_EQ(answer->status, 200) << answer->body.substr(0, 300);
    return json::parse(answer->body, nullptr, false);
  }

  static json get_json(const std::string& target) {
    httplib::Client c = client();
    const httplib::Result answer = c.Get(target);
    EXPECT_TRUE(answer) << target;
    if (!answer) return json();
    EXPECT_EQ(answer->status, 200) << target << ": " << answer->body.substr(0, 300);
    return json::parse(answer->body, nullptr, false);
  }

  static ChildProcess* server_;
  static int port_;
};

ChildProcess* MatrixService::server_ = nullptr;
int MatrixService::port_ = -1;

int32_t toll_of(const json& states) {
  int32_t toll = 0;
  for (const json& state : states) toll += tenths(state["toll"].get<double>());
  return toll;
}

// 100 sources and 100 other destinations: 10,000 cells, each the miles the
// batch job (the wayline program) gives the record of its pair, on both
// networks; and avoiding tolls, each the miles of the service's batch of the
// same pairs, toll-free exactly where the batch's record is.
TEST_F(MatrixService, EveryCellIsTheBatchJobsMilesForItsPair) {
  const std::vector<std::string> zips = routable_zips(2501, 200);
  ASSERT_EQ(zips.size(), 200u);
  const std::vector<std::string> sources(zips.begin(), zips.begin() + 100);
  const std::vector<std::string> destinations(zips.begin() + 100, zips.end());
  std::vector<std::vector<std::string>> lanes;
  for (const std::string& from : sources)
    for (const std::string& to : destinations) lanes.push_back({from, to});
  for (const char* type : {"practical", "shortest"}) {
    SCOPED_TRACE(type);
    const std::vector<JobRecord> job = run_batch_job(type[0], lanes);
    ASSERT_EQ(job.size(), lanes.size());
    const json answer = matrix(sources, destinations, std::string("?type=") + type);
    ASSERT_EQ(answer["miles"].size(), 100u);
    for (size_t i = 0; i < 100; ++i) {
      ASSERT_EQ(answer["miles"][i].size(), 100u);
      for (size_t j = 0; j < 100; ++j) {
        const JobRecord& record = job[i * 100 + j];
        ASSERT_TRUE(record.good) << sources[i] << " " << destinations[j];
        ASSERT_EQ(tenths(answer["miles"][i][j].get<double>()), record.miles)
            << sources[i] << " to " << destinations[j];
      }
    }
  }

  json records = json::array();
  for (const auto& lane : lanes) records.push_back(lane);
  httplib::Client c = client();
  const httplib::Result batch = c.Post("/v1/batch?avoid=tolls", records.dump(), "application/json");
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->status, 200) << batch->body.substr(0, 300);
  const json reply = json::parse(batch->body);
  EXPECT_EQ(reply["avoid"], "tolls");
  const json answer = matrix(sources, destinations, "?avoid=tolls");
  EXPECT_EQ(answer["avoid"], "tolls");
  int with_tolls = 0;
  for (size_t i = 0; i < 100; ++i)
    for (size_t j = 0; j < 100; ++j) {
      const json& record = reply["records"][i * 100 + j];
      ASSERT_EQ(tenths(answer["miles"][i][j].get<double>()), tenths(record["miles"].get<double>()))
          << sources[i] << " to " << destinations[j];
      const int32_t toll = tenths(answer["toll_miles"][i][j].get<double>());
      ASSERT_EQ(toll, toll_of(record["states"])) << sources[i] << " to " << destinations[j];
      ASSERT_EQ(record["toll_free"].get<bool>(), toll == 0);
      with_tolls += toll > 0;
    }
  std::printf("[ info ] %d of 10000 cells have no toll-free way\n", with_tolls);
}

// A cell's hours and miles are those of its pair's route; so are a GET's,
// and the CSV answer's lines, one per cell.
TEST_F(MatrixService, CellsAreTheRoutesOfTheirPairsInEveryForm) {
  const std::vector<std::string> zips = routable_zips(77, 24);
  ASSERT_EQ(zips.size(), 24u);
  const std::vector<std::string> sources(zips.begin(), zips.begin() + 4);
  const std::vector<std::string> destinations(zips.begin() + 4, zips.end());
  for (const char* query : {"?type=practical", "?type=shortest&avoid=tolls"}) {
    SCOPED_TRACE(query);
    const json answer = matrix(sources, destinations, query);
    ASSERT_EQ(answer["sources"].size(), sources.size());
    ASSERT_EQ(answer["destinations"].size(), destinations.size());
    for (size_t i = 0; i < sources.size(); ++i)
      for (size_t j = 0; j < destinations.size(); ++j) {
        const json route = get_json("/v1/route" + std::string(query) + "&stops=" + sources[i] +
                                    "," + destinations[j]);
        ASSERT_EQ(answer["miles"][i][j], route["miles"]) << sources[i] << " " << destinations[j];
        ASSERT_EQ(answer["hours"][i][j], route["hours"]) << sources[i] << " " << destinations[j];
      }
    std::string sources_text, destinations_text;
    for (const std::string& zip : sources) sources_text += (sources_text.empty() ? "" : ",") + zip;
    for (const std::string& zip : destinations)
      destinations_text += (destinations_text.empty() ? "" : ",") + zip;
    const std::string target = "/v1/matrix" + std::string(query) + "&sources=" + sources_text +
                               "&destinations=" + destinations_text;
    const json got = get_json(target);
    EXPECT_EQ(got, answer);
    httplib::Client c = client();
    const httplib::Result csv = c.Get(target, {{"Accept", "text/csv"}});
    ASSERT_TRUE(csv);
    ASSERT_EQ(csv->status, 200);
    EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=us-ascii");
    std::vector<std::string> lines;
    for (size_t at = 0; at < csv->body.size();) {
      const size_t end = csv->body.find("\r\n", at);
      ASSERT_NE(end, std::string::npos);
      lines.push_back(csv->body.substr(at, end - at));
      at = end + 2;
    }
    const bool avoid = answer.contains("toll_miles");
    EXPECT_EQ(lines[0], avoid ? "source,destination,miles,hours,toll_miles"
                              : "source,destination,miles,hours");
    ASSERT_EQ(lines.size(), 1 + sources.size() * destinations.size());
    for (size_t i = 0; i < sources.size(); ++i)
      for (size_t j = 0; j < destinations.size(); ++j) {
        auto name = [](const json& place) {
          return place["zip"].get<std::string>() + " " + place["city"].get<std::string>() + " " +
                 place["state"].get<std::string>();
        };
        std::string expected = name(answer["sources"][i]) + "," + name(answer["destinations"][j]) +
                               "," + answer["miles"][i][j].dump() + "," +
                               answer["hours"][i][j].dump();
        if (avoid) expected += "," + answer["toll_miles"][i][j].dump();
        EXPECT_EQ(lines[1 + i * destinations.size() + j], expected);
      }
  }
}

// 1,000 sources by 1,000 destinations: a million cells, every one a route
// (the network connects every place the lookup takes), a sample of them the
// routes of their pairs.
TEST_F(MatrixService, AThousandByAThousandAnswers) {
  const std::vector<std::string> zips = routable_zips(1000, 1000);
  ASSERT_EQ(zips.size(), 1000u);
  std::vector<std::string> destinations(zips.rbegin(), zips.rend());
  const json answer = matrix(zips, destinations, "");
  ASSERT_EQ(answer["miles"].size(), 1000u);
  ASSERT_EQ(answer["hours"].size(), 1000u);
  for (size_t i = 0; i < 1000; ++i) {
    ASSERT_EQ(answer["miles"][i].size(), 1000u);
    for (size_t j = 0; j < 1000; ++j)
      ASSERT_TRUE(answer["miles"][i][j].is_number()) << i << " " << j;
  }
  std::mt19937 random(3);
  for (int k = 0; k < 10; ++k) {
    const size_t i = random() % 1000, j = random() % 1000;
    const json route = get_json("/v1/route?stops=" + zips[i] + "," + destinations[j]);
    EXPECT_EQ(answer["miles"][i][j], route["miles"]) << zips[i] << " " << destinations[j];
  }
}

// A matrix is refused as a route is: the stop not found (its place counting
// the sources first, then the destinations), a body of another type, more
// cells than the limit.
TEST_F(MatrixService, RefusalsNameTheStop) {
  httplib::Client c = client();
  const httplib::Result unknown = c.Get("/v1/matrix?sources=15201,19103&destinations=10001,99999");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  const json error = json::parse(unknown->body);
  EXPECT_EQ(error["stop"], 3);
  EXPECT_EQ(error["code"], 7);
  const httplib::Result text = c.Post("/v1/matrix", "15201 19103", "text/plain");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->status, 415);
  std::vector<std::string> many(1001, "15201");
  const json body = {{"sources", many}, {"destinations", std::vector<std::string>(1000, "19103")}};
  const httplib::Result big = c.Post("/v1/matrix", body.dump(), "application/json");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
}

// A matrix past the deadline is stopped between its sources and answered
// 503, and counted: a thousand trees of the fewest toll miles on one thread
// take seconds.
TEST_F(MatrixService, AMatrixPastTheDeadlineIsStopped) {
  const std::vector<std::string> sources = routable_zips(99, 1000);
  ASSERT_EQ(sources.size(), 1000u);
  ChildProcess server;
  const int port = start_service(&server,
                                 {"--threads", "1", "--batch-threads", "1", "--deadline", "1"});
  ASSERT_GT(port, 0);
  const json body = {{"sources", sources}, {"destinations", {"19103"}}};
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(30, 0);
  const auto asked = std::chrono::steady_clock::now();
  const httplib::Result result = c.Post("/v1/matrix?avoid=tolls", body.dump(), "application/json");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 503);
  EXPECT_EQ(
      metric_value(c.Get("/metrics")->body,
                   "wayline_requests_cancelled_total{endpoint=\"matrix\",reason=\"deadline\"}"),
      1);
}

// Pittsburgh to Philadelphia takes the Turnpike; avoiding tolls, it takes
// no toll road at all, and says so, as a route, a batch record and a cell.
TEST_F(MatrixService, PittsburghToPhiladelphiaAvoidingTollsIsTollFree) {
  const json usual = get_json("/v1/route?stops=15201,19103");
  ASSERT_GT(toll_of(usual["states"]), 0) << "the usual route takes no toll road";
  EXPECT_FALSE(usual.contains("toll_free"));
  const json route = get_json("/v1/route?stops=15201,19103&avoid=tolls");
  EXPECT_EQ(route["avoid"], "tolls");
  EXPECT_EQ(route["toll_free"], true);
  EXPECT_GT(tenths(route["miles"].get<double>()), 2500);
  for (const json& state : route["states"]) EXPECT_EQ(state["toll"], 0.0) << state.dump();
  ASSERT_FALSE(route["stretches"].empty());
  for (const json& stretch : route["stretches"])
    EXPECT_EQ(stretch["toll"], false) << stretch.dump();
  EXPECT_EQ(route["stretches"].back()["end_place"]["city"], "PHILADELPHIA");
  int32_t stretch_miles = 0;
  for (const json& stretch : route["stretches"])
    stretch_miles += tenths(stretch["miles"].get<double>());
  EXPECT_EQ(stretch_miles, tenths(route["miles"].get<double>()));

  const json cell = get_json("/v1/matrix?sources=15201&destinations=19103&avoid=tolls");
  EXPECT_EQ(cell["miles"][0][0], route["miles"]);
  EXPECT_EQ(cell["toll_miles"][0][0], 0.0);
  httplib::Client c = client();
  const httplib::Result batch = c.Post("/v1/batch?avoid=tolls",
                                       R"([["15201","19103"],"15201 19103"])", "application/json");
  ASSERT_TRUE(batch);
  const json records = json::parse(batch->body)["records"];
  for (const json& record : records) {
    EXPECT_EQ(record["miles"], route["miles"]);
    EXPECT_EQ(record["toll_free"], true);
  }
}

// Chicago to Granger, Indiana: the town lies on the Indiana Toll Road, and
// no toll-free way reaches it. The route has the fewest toll miles there are
// (the route search's tests check that against a textbook search) and says
// it is not toll-free, as a route, a cell and a batch record.
TEST_F(MatrixService, ATripWithNoTollFreeWaySaysSo) {
  const json usual = get_json("/v1/route?stops=60601,46530");
  const json route = get_json("/v1/route?stops=60601,46530&avoid=tolls");
  EXPECT_EQ(route["toll_free"], false);
  const int32_t toll = toll_of(route["states"]);
  EXPECT_GT(toll, 0);
  EXPECT_LE(toll, toll_of(usual["states"]));
  const json cell = get_json("/v1/matrix?sources=60601&destinations=46530&avoid=tolls");
  EXPECT_EQ(tenths(cell["toll_miles"][0][0].get<double>()), toll);
  EXPECT_EQ(cell["miles"][0][0], route["miles"]);
  httplib::Client c = client();
  const httplib::Result as_json = c.Post("/v1/batch?avoid=tolls", R"(["60601 46530"])",
                                         "application/json");
  ASSERT_TRUE(as_json);
  EXPECT_EQ(json::parse(as_json->body)["records"][0]["toll_free"], false);
}

}   // namespace
