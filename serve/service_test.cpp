// The service as a client sees it: the real wayline-serve on a loopback
// port, asked with a real HTTP client, against the real batch job.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>

#include "base/messages.h"
#include "serve/test_support.h"

using nlohmann::json;

namespace {

enum class LogKind { text, json, off };

class ServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new ChildProcess;
    port_ = start_service(server_, {"--threads", "4", "--max-body", "65536", "--max-records", "100",
                                    "--max-query", "2048", "--max-legs", "200"});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_GT(port_, 0) << "wayline-serve did not start"; }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30, 0);
    return c;
  }

  // A request that got no answer gives a null value, and a body that is not JSON gives a discarded
  // one, because the last argument of parse turns exceptions off. Neither throws, so the
  // expectations that follow report the failure.
  static json body_of(const httplib::Result& result) {
    if (!result) return json();
    return json::parse(result->body, nullptr, false);
  }

  static ChildProcess* server_;
  static int port_;
};

ChildProcess* ServiceTest::server_ = nullptr;
// Stays -1 until SetUpTestSuite has run, which SetUp takes as not started.
int ServiceTest::port_ = -1;

// A refusal is a problem document (RFC 9457) of a kind the service knows,
// whose type documents it: its title begins its message (which the answers
// carried before problem documents), its detail says more.
void expect_problem_document(httplib::Client& client, const json& reply) {
  ASSERT_TRUE(reply.is_object());
  const std::string type = reply.value("type", "");
  ASSERT_EQ(type.rfind("/v1/problems/", 0), 0u) << reply;
  const std::string title = reply.value("title", "");
  EXPECT_FALSE(title.empty());
  EXPECT_FALSE(reply.value("detail", "").empty());
  if (title.rfind("A Record", 0) != 0) {
    EXPECT_NE(reply.value("message", "").find(title.substr(0, 12)), std::string::npos) << reply;
  }
  const httplib::Result page = client.Get(type);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200) << type;
  EXPECT_NE(page->body.find("<h1>" + title), std::string::npos) << title;
}

// Each stop is encoded by itself and the commas between them are added raw, so a space inside
// "HARRISBURG PA" is escaped while the commas still part the stops. The type goes in unencoded, so
// it must be a plain word.
std::string route_target(const std::vector<std::string>& stops, const char* type) {
  std::string target = "/v1/route?stops=";
  for (size_t i = 0; i < stops.size(); ++i)
    target += (i ? "," : "") + httplib::detail::encode_query_param(stops[i]);
  return target + "&type=" + type;
}

// Random lanes over the installed places: mostly two stops (the batch job
// reads those from the origin's tree), some of three and four (leg by leg).
std::vector<std::vector<std::string>> random_lanes(unsigned seed, int count) {
  // There must be at least one installed zip, since the range of the pick below ends at size() -
  // 1.
  const std::vector<std::string> zips = installed_zips();
  // The fixed seed makes a failing lane come up again on the next run with the same library and
  // data.
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> pick(0, zips.size() - 1);
  std::vector<std::vector<std::string>> lanes;
  for (int i = 0; i < count; ++i) {
    // Of each twenty lanes, number 9 has 3 stops, number 19 has 4 and the other eighteen have 2. A
    // count of 1000 thus gives 900 lanes of two stops, 50 of three and 50 of four.
    const size_t stops = i % 10 == 9 ? 3 + static_cast<size_t>(i % 20 == 19) : 2;
    std::vector<std::string> lane;
    // Picks are independent, so a place may come twice in one lane, even as neighbouring stops.
    for (size_t k = 0; k < stops; ++k) lane.push_back(zips[pick(random)]);
    lanes.push_back(lane);
  }
  return lanes;
}

using StateMiles = std::map<std::string, std::array<int32_t, 3>>;   // total, toll, free

// The state miles of a route's stretches as the batch job accounts them.
// The batch job's state miles from the route report's stretches: every
// stretch in its own state and toll status, but the last of each leg (the
// way into the destination place), which counts toll-free in the
// destination's state.
StateMiles batch_state_miles(const json& stretches) {
  StateMiles states;
  for (const json& s : stretches) {
    const int32_t miles = tenths(s["miles"].get<double>());
    // Skipping these keeps a state from getting an entry of three zeros, which would make the map
    // differ from the batch job's, as maps compare by their keys too.
    if (miles == 0) continue;
    // Only the last stretch of a leg carries end_place, and it counts as free whatever its toll
    // flag says. A 10 mile toll stretch followed by a 2 mile last stretch in the same state gives
    // total 12, toll 10, free 2.
    const bool toll = !s.contains("end_place") && s["toll"].get<bool>();
    auto& entry = states[s["state"].get<std::string>()];
    entry[0] += miles;
    entry[toll ? 1 : 2] += miles;
  }
  return states;
}

void expect_lanes_match_batch_job(httplib::Client& client, char type_letter, const char* type) {
  const auto lanes = random_lanes(type_letter == 'p' ? 1801 : 1802, 1000);
  const std::vector<JobRecord> job = run_batch_job(type_letter, lanes);
  ASSERT_EQ(job.size(), lanes.size());
  int routed = 0;
  for (size_t i = 0; i < lanes.size(); ++i) {
    SCOPED_TRACE(route_target(lanes[i], type));
    const httplib::Result result = client.Get(route_target(lanes[i], type));
    ASSERT_TRUE(result);
    const json reply = json::parse(result->body, nullptr, false);
    if (!job[i].good) {
      // A stop no road reaches: a bad record of the batch job, a refusal here.
      EXPECT_EQ(result->status, 422);
      EXPECT_EQ(reply["message"], "No Road Reaches This Place");
      EXPECT_EQ(reply["code"].get<int>(), kNoRoadReaches);
      continue;
    }
    if (result->status == 422) {
      // A place the network does not reach: the batch job gives it 0 miles.
      EXPECT_EQ(reply["message"], "Invalid Stop In List-No Route Generated");
      EXPECT_EQ(job[i].miles, 0);
      continue;
    }
    ASSERT_EQ(result->status, 200) << result->body;
    ++routed;
    EXPECT_EQ(reply["type"], type);
    EXPECT_EQ(tenths(reply["miles"].get<double>()), job[i].miles);
    ASSERT_EQ(reply["legs"].size(), lanes[i].size() - 1);
    int32_t leg_sum = 0;
    for (const json& leg : reply["legs"]) leg_sum += tenths(leg["miles"].get<double>());
    EXPECT_EQ(leg_sum, job[i].miles);

    StateMiles states;
    for (const json& s : reply["states"])
      states[s["state"].get<std::string>()] = {tenths(s["miles"].get<double>()),
                                               tenths(s["toll"].get<double>()),
                                               tenths(s["free"].get<double>())};
    EXPECT_EQ(states, job[i].states);

    // The stretches are the route report's, with route numbers, which the
    // batch job does not load; its state miles are the same all the same.
    EXPECT_EQ(batch_state_miles(reply["stretches"]), job[i].states);
    int32_t stretch_sum = 0;
    for (const json& s : reply["stretches"]) stretch_sum += tenths(s["miles"].get<double>());
    EXPECT_EQ(stretch_sum, job[i].miles);
  }
  EXPECT_GT(routed, 900);

  // The same lanes as batches of 100 records (origins mixed, so the service
  // groups them) give the same miles, record by record in input order.
  for (size_t first = 0; first < lanes.size(); first += 100) {
    std::string body;
    for (size_t i = first; i < first + 100 && i < lanes.size(); ++i) {
      for (size_t k = 0; k < lanes[i].size(); ++k) body += (k ? " " : "") + lanes[i][k];
      body += "\n";
    }
    const httplib::Headers json_answer = {{"Accept", "application/json"}};
    const httplib::Result result =
        client.Post(std::string("/v1/batch?type=") + type, json_answer, body, "text/plain");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    const json reply = json::parse(result->body, nullptr, false);
    ASSERT_EQ(reply["records"].size(), std::min<size_t>(100, lanes.size() - first));
    for (size_t i = 0; i < reply["records"].size(); ++i) {
      const json& record = reply["records"][i];
      ASSERT_EQ(record["good"].get<bool>(), job[first + i].good) << record;
      if (job[first + i].good) {
        EXPECT_EQ(tenths(record["miles"].get<double>()), job[first + i].miles) << record["record"];
      }
    }
  }
}

TEST_F(ServiceTest, RandomPracticalLanesGiveTheBatchJobsMiles) {
  httplib::Client c = client();
  expect_lanes_match_batch_job(c, 'p', "practical");
}

TEST_F(ServiceTest, RandomShortestLanesGiveTheBatchJobsMiles) {
  httplib::Client c = client();
  expect_lanes_match_batch_job(c, 's', "shortest");
}

// All three stops lie in Pennsylvania, which is why each stretch can be held to the state PA. The
// middle stop is given by name and the others by zip, so both kinds of lookup feed one route.
TEST_F(ServiceTest, RouteAnswerNamesPlacesLegsStatesAndStretches) {
  httplib::Client c = client();
  const httplib::Result result =
      c.Get(route_target({"15201", "HARRISBURG PA", "19103"}, "practical"));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200);
  EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
  const json reply = body_of(result);
  ASSERT_EQ(reply["stops"].size(), 3u);
  EXPECT_EQ(reply["stops"][1]["city"], "HARRISBURG");
  EXPECT_EQ(reply["stops"][1]["state"], "PA");
  // The whole place object is compared, so a leg must describe its ends with the same fields and
  // values as the stop list.
  EXPECT_EQ(reply["legs"][0]["from"], reply["stops"][0]);
  EXPECT_EQ(reply["legs"][1]["to"], reply["stops"][2]);
  ASSERT_FALSE(reply["stretches"].empty());
  // Each leg's last stretch ends at its destination place.
  int ends = 0;
  for (const json& s : reply["stretches"]) {
    EXPECT_FALSE(s["route"].get<std::string>().empty());
    EXPECT_EQ(s["state"], "PA");
    if (s.contains("end_place")) {
      // The count is raised before it is used, so the first end_place must be stop 1 and the
      // second stop 2. Stop 0 is only an origin and never ends a leg.
      EXPECT_EQ(s["end_place"], reply["stops"][static_cast<size_t>(++ends)]);
    }
  }
  // Three stops make two legs. Without this count, an answer with no end_place at all would pass
  // the loop.
  EXPECT_EQ(ends, 2);
  // Geometry is sent only when the request asks for it, and this one did not.
  EXPECT_FALSE(reply.contains("geometry"));
}

TEST_F(ServiceTest, GeometryIsALineStringAlongTheRoute) {
  httplib::Client c = client();
  const json reply = body_of(c.Get(route_target({"15201", "19103"}, "shortest") +
                                   "&geometry=geojson"));
  ASSERT_TRUE(reply.contains("geometry"));
  EXPECT_EQ(reply["geometry"]["type"], "LineString");
  const json& points = reply["geometry"]["coordinates"];
  ASSERT_GE(points.size(), 10u);
  for (const json& p : points) {
    EXPECT_GT(p[0].get<double>(), -80.6);   // Pittsburgh to Philadelphia, in Pennsylvania
    EXPECT_LT(p[0].get<double>(), -74.9);
    EXPECT_GT(p[1].get<double>(), 39.7);
    EXPECT_LT(p[1].get<double>(), 41.0);
  }
  EXPECT_LT(points.front()[0].get<double>(), -79.5);   // from the west end
  EXPECT_GT(points.back()[0].get<double>(), -75.5);    // to the east end
}

// The example jobs, run by the batch job and posted in its own format.
TEST_F(ServiceTest, BatchTextGivesTheOutFileOfTheExampleJobs) {
  struct Job {
    const char* name;
    const char* columns;   // the .fmt values, or null
  };
  httplib::Client c = client();
  // The first job runs with the default columns. The second has a .fmt file for the batch job, and
  // the service gets the same columns as a query parameter.
  for (const Job job : {Job{"sample", nullptr}, Job{"cities", "1,20,21,20"}}) {
    for (const char* type : {"p", "s"}) {
      SCOPED_TRACE(std::string(job.name) + " " + type);
      // The job is run on copies in a directory of its own, since it writes its .out beside the
      // .in, and the source tree must stay as it is.
      const std::string dir = make_temp_dir("wayline-example");
      const std::string examples = std::string(WAYLINE_SOURCE_DIR) + "/examples/";
      std::filesystem::copy_file(examples + job.name + ".in", dir + "/" + job.name + ".in");
      if (job.columns != nullptr)
        std::filesystem::copy_file(examples + job.name + ".fmt", dir + "/" + job.name + ".fmt");
      // The job takes a bare name and finds its files in the working directory, hence the cd. The
      // quotes keep paths with spaces whole.
      const std::string command = "cd '" + dir + "' && '" + WAYLINE_PROGRAM + "' " + type + " " +
                                  job.name + " > /dev/null 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0);
      const std::string expected = read_whole_file(dir + "/" + job.name + ".out");
      // Both files are read before the directory is removed, as the input is posted to the service
      // afterwards.
      const std::string input = read_whole_file(dir + "/" + job.name + ".in");
      remove_tree(dir);
      // An empty .out file would otherwise match an empty answer and prove nothing.
      ASSERT_FALSE(expected.empty());
      std::string target = std::string("/v1/batch?type=") +
                           (type[0] == 'p' ? "practical" : "shortest");
      if (job.columns != nullptr) target += std::string("&columns=") + job.columns;
      const httplib::Result result = c.Post(target, input, "text/plain");
      ASSERT_TRUE(result);
      ASSERT_EQ(result->status, 200) << result->body;
      // The whole text is compared, so spacing, line ends and bad record lines must agree with the
      // batch job as well as the miles.
      EXPECT_EQ(result->body, expected);

      // The same records in JSON give the same miles, in input order.
      if (job.columns != nullptr) continue;
      json records = json::array();
      std::istringstream lines(input);
      for (std::string line; std::getline(lines, line);) {
        // getline takes off the newline only, so a carriage return from a file with two-character
        // line ends would stay in the record string.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        records.push_back(line);
      }
      const json reply = body_of(c.Post(target, records.dump(), "application/json"));
      ASSERT_EQ(reply["records"].size(), records.size());
      std::istringstream out_lines(expected);
      size_t i = 0;
      // Output line i belongs to record i, because the batch job and the service both keep the
      // input order and give bad records their place.
      for (std::string line; std::getline(out_lines, line); ++i) {
        const json& record = reply["records"][i];
        if (line.find("<BAD RECORD>") != std::string::npos) {
          EXPECT_FALSE(record["good"].get<bool>()) << line;
        } else {
          ASSERT_TRUE(record["good"].get<bool>()) << line;
          char miles[16];
          std::snprintf(miles, sizeof miles, "%10.1f", record["miles"].get<double>());
          // The miles stand in the ten characters before the last one of the line: in a line of 80
          // characters these are positions 69 to 78. A value of 250.4 is printed as five spaces
          // and the number, so the width must match too.
          EXPECT_EQ(line.substr(line.size() - 11, 10), miles) << line;
        }
      }
    }
  }
}

// A JSON record may be a bare list of stops or an object with a stops field, and both may stand in
// one batch. A bad record does not fail the request: it carries its own message and the zero-based
// number of the stop at fault, and the batch counts it in bad.
TEST_F(ServiceTest, BatchStopListsAreLookedUpByNameOrZip) {
  httplib::Client c = client();
  const json reply = body_of(c.Post(
      "/v1/batch", R"([["15201", "PHILADELPHIA PA"], {"stops": ["15201", "ERIEVILLE PA"]}])",
      "application/json"));
  ASSERT_EQ(reply["records"].size(), 2u);
  EXPECT_TRUE(reply["records"][0]["good"].get<bool>());
  EXPECT_GT(reply["records"][0]["miles"].get<double>(), 250.0);
  EXPECT_FALSE(reply["records"][1]["good"].get<bool>());
  EXPECT_EQ(reply["records"][1]["message"], "City Name Not Found");
  EXPECT_EQ(reply["records"][1]["stop"], 1);
  EXPECT_EQ(reply["bad"], 1);
}

TEST_F(ServiceTest, EveryRefusalIsJsonWithItsStatusAndText) {
  struct Case {
    std::string target;
    int status;
    const char* message;
    int stop;   // -1 none
  };
  const std::string long_query = "/v1/route?stops=15201,19103&type=" + std::string(2100, 'x');
  std::string many_stops = "/v1/route?stops=15201";
  for (int i = 0; i < 64; ++i) many_stops += ",19103";
  const Case cases[] = {
      {"/v1/route", 400, "No Stops Given", -1},
      {"/v1/route?stops=15201,99999", 404, "Zip Code Not Found", 1},
      {"/v1/route?stops=NOWHERESVILLE%20PA,15201", 404, "City Name Not Found", 0},
      {"/v1/route?stops=15201,PITTSBURGH%20QQ", 404, "State Not Found", 1},
      {"/v1/route?stops=15201,1", 400, "Longer Name/Zip is Needed", 1},
      {"/v1/route?stops=15201,ERI", 400, "Longer Name/Zip is Needed", 1},
      {"/v1/route?stops=15201,,19103", 400, "Longer Name/Zip is Needed", 1},
      {"/v1/route?stops=15201,PITT*%20PA", 400, "Not a Zip Code or CITY ST", 1},
      {"/v1/route?stops=15201,15201abc", 400, "Not a Zip Code or CITY ST", 1},
      {"/v1/route?stops=15201%2019103", 400, "Not a Zip Code or CITY ST", 0},
      {"/v1/route?stops=1520,19103", 400, "Not a Zip Code or CITY ST", 0},
      {"/v1/route?stops=19103;PITTSBURGH%20PA%2015201", 400, "Not a Zip Code or CITY ST", 1},
      // Nantucket: an island no road reaches.
      {"/v1/route?stops=15201,02554", 422, "No Road Reaches This Place", 1},
      {"/v1/route?stops=NANTUCKET%20MA,15201", 422, "No Road Reaches This Place", 0},
      {many_stops, 400, "Too Many Stops (at most 64)", -1},
      {"/v1/route?stops=15201&type=fastest", 400, "Unknown Route Type", -1},
      {"/v1/route?stops=15201&type=", 400, "Unknown Route Type", -1},
      {"/v1/route?stops=15201&geometry=kml", 400, "Unknown Geometry Format (geojson or polyline6)",
       -1},
      {"/v1/route?stops=15201&from=19103", 400, "Unknown Parameter: from", -1},
      {long_query, 414, "Request Too Long (at most 2048 bytes)", -1},
      {"/v1/route?stops=" + std::string(9000, '1'), 414, "Request Too Long", -1},
      {"/v1/places", 400, "No Place Given", -1},
      {"/v1/places?q=QQQQ*%20PA", 404, "No Matching Names Found", -1},
      {"/v1/places?q=PITTSBURGH%20QQ", 404, "State Not Found", -1},
      {"/v1/places?q=P", 400, "Longer Name/Zip is Needed", -1},
      {"/v1/places?q=99999", 404, "Zip Code Not Found", -1},
      {"/v1/places?q=43456", 422, "No Road Reaches This Place", -1},
      {"/v1/batch?type=practical", 405, "Method Not Allowed", -1},
      {"/v2/route", 404, "Not Found", -1},
  };
  httplib::Client c = client();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.target.substr(0, 80));
    const httplib::Result result = c.Get(k.target);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, k.status);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/problem+json");
    const json reply = body_of(result);
    EXPECT_EQ(reply["status"], k.status);
    EXPECT_EQ(reply["message"], k.message);
    expect_problem_document(c, reply);
    if (k.status == 422) {
      EXPECT_EQ(reply["code"].get<int>(), kNoRoadReaches);
    }
    if (k.stop >= 0) {
      EXPECT_EQ(reply["stop"], k.stop);
    } else {
      EXPECT_FALSE(reply.contains("stop"));
    }
  }
}

TEST_F(ServiceTest, BatchRefusals) {
  struct Case {
    std::string target;
    std::string body;
    std::string type;
    int status;
    std::string message;
  };
  std::string many = "[";
  for (int i = 0; i < 101; ++i) many += std::string(i ? "," : "") + "\"15201 19103\"";
  many += "]";
  const Case cases[] = {
      {"/v1/batch", "[\"15201 19103\"", "application/json", 400, "Body is not JSON"},
      {"/v1/batch", "{}", "application/json", 400, "Body is not a JSON Array of Records"},
      {"/v1/batch", many, "application/json", 413, "Too Many Records (at most 100)"},
      {"/v1/batch", std::string(101, '\n'), "text/plain", 413, "Too Many Records (at most 100)"},
      {"/v1/batch", std::string(70000, '1'), "text/plain", 413, "Body Too Large"},
      {"/v1/batch",
       [] {
         std::string records;   // 4 records of 64 stops: 252 legs
         for (int r = 0; r < 4; ++r) {
           for (int k = 0; k < 64; ++k) records += "1 ";
           records += "\n";
         }
         return records;
       }(),
       "text/plain", 413, "Too Many Legs (at most 200)"},
      {"/v1/batch", "15201", "application/xml", 415, "Body Must be application/json or text/plain"},
      {"/v1/batch?columns=1,20,21", "15201", "text/plain", 400,
       "Format ( .FMT ) File has Improper Format"},
      {"/v1/batch?columns=1,20,21,20", "[]", "application/json", 400,
       "Columns Apply to a text/plain Body Only"},
      {"/v1/batch?type=scenic", "[]", "application/json", 400, "Unknown Route Type"},
      {"/v1/route?stops=15201,19103", "", "text/plain", 405, "Method Not Allowed"},
  };
  httplib::Client c = client();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.target + " " + k.body.substr(0, 40));
    const httplib::Result result = c.Post(k.target, k.body, k.type.c_str());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, k.status);
    const json reply = body_of(result);
    EXPECT_EQ(reply["status"], k.status);
    EXPECT_EQ(reply["message"], k.message);
    expect_problem_document(c, reply);
  }
  // Nothing is half answered: the service still answers afterwards.
  EXPECT_EQ(c.Get("/healthz")->status, 200);
}

TEST_F(ServiceTest, PlacesGiveThePickListOrTheOnePlace) {
  httplib::Client c = client();
  // The star asks for all names with this beginning, and the answer is a list even when several
  // places fit.
  const json prefix = body_of(c.Get("/v1/places?q=PITT*%20PA"));
  ASSERT_GE(prefix["count"].get<int>(), 2);
  EXPECT_EQ(prefix["places"].size(), prefix["count"].get<size_t>());
  for (const json& place : prefix["places"]) {
    // rfind with position 0 can match only at the start, so 0 means that the name begins with
    // PITT.
    EXPECT_EQ(place["city"].get<std::string>().rfind("PITT", 0), 0u);
    EXPECT_EQ(place["state"], "PA");
  }
  const json zips = body_of(c.Get("/v1/places?q=1520"));
  ASSERT_GE(zips["count"].get<int>(), 1);
  // Only the first three digits are held to the query, although four were given.
  for (const json& place : zips["places"]) EXPECT_EQ(place["zip"].get<std::string>().substr(0, 3), "152");
  // Lower case input must find the place that is stored in capitals.
  const json one = body_of(c.Get("/v1/places?q=harrisburg%20pa"));
  ASSERT_EQ(one["count"], 1);
  EXPECT_EQ(one["places"][0]["city"], "HARRISBURG");
}

TEST_F(ServiceTest, HealthAndMetrics) {
  httplib::Client c = client();
  const json health = body_of(c.Get("/healthz"));
  EXPECT_EQ(health["status"], "ok");
  EXPECT_GT(health["nodes"].get<int>(), 1000);
  c.Get("/v1/route?stops=15201,19103");
  c.Get("/v1/route?stops=15201,99999");
  const httplib::Result metrics = c.Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->get_header_value("Content-Type").rfind("text/plain", 0), 0u);
  for (const char* line :
       {"# TYPE wayline_http_requests_total counter",
        "wayline_http_requests_total{endpoint=\"route\",method=\"GET\",code=\"200\"}",
        "wayline_http_requests_total{endpoint=\"route\",method=\"GET\",code=\"404\"}",
        "wayline_http_request_duration_seconds_bucket{endpoint=\"route\",method=\"GET\",le=\"+"
        "Inf\"}",
        "# TYPE wayline_requests_total counter",
        "wayline_requests_total{endpoint=\"route\",status=\"200\"}",
        "wayline_requests_total{endpoint=\"route\",status=\"404\"}",
        "wayline_requests_total{endpoint=\"healthz\",status=\"200\"}",
        "# TYPE wayline_request_seconds histogram",
        "wayline_request_seconds_bucket{endpoint=\"route\",le=\"+Inf\"}",
        "wayline_build_info{version=\"" WAYLINE_VERSION "\"} 1\n",
        "# TYPE process_cpu_seconds_total counter"})
    EXPECT_NE(metrics->body.find(line), std::string::npos) << line;
  // This request is in flight while its answer is made; the service's own
  // process is measured.
  EXPECT_GE(metric_value(metrics->body, "wayline_http_requests_in_flight"), 1);
  EXPECT_GT(metric_value(metrics->body, "process_resident_memory_bytes"), 10e6);
  EXPECT_GT(metric_value(metrics->body, "process_open_fds"), 5);
  EXPECT_GT(metric_value(metrics->body, "process_start_time_seconds"), 1.7e9);
  // The old series and the new count the same requests.
  EXPECT_EQ(
      metric_value(metrics->body, "wayline_requests_total{endpoint=\"route\",status=\"404\"}"),
      metric_value(metrics->body,
                   "wayline_http_requests_total{endpoint=\"route\",method=\"GET\",code=\"404\"}"));
}

// The faults an integrator found, each as a request and its answer now.
TEST_F(ServiceTest, RequestsAsIntegratorsSendThem) {
  struct Case {
    const char* name;
    std::string method;
    std::string target;
    std::string content_type;   // of the body, "" none
    std::string body;
    int status;
    const char* message;                          // a refusal's, or null for an answer
    std::pair<const char*, const char*> header;   // one header the answer must carry
  };
  const Case cases[] = {
      {"semicolons separate stops",
       "GET",
       "/v1/route?stops=15201;19103",
       "",
       "",
       200,
       nullptr,
       {"Content-Type", "application/json"}},
      {"bars separate stops", "GET", "/v1/route?stops=15201%7C19103", "", "", 200, nullptr, {}},
      {"a blank does not",
       "GET",
       "/v1/route?stops=15201%2019103",
       "",
       "",
       400,
       "Not a Zip Code or CITY ST",
       {"Content-Type", "application/problem+json"}},
      {"ZIP+4", "GET", "/v1/route?stops=15201-1234,19103", "", "", 200, nullptr, {}},
      {"the batch job's route type letter",
       "GET",
       "/v1/route?stops=15201,19103&type=s",
       "",
       "",
       200,
       nullptr,
       {}},
      {"a route type in capitals",
       "GET",
       "/v1/route?stops=15201,19103&type=Practical",
       "",
       "",
       200,
       nullptr,
       {}},
      {"a POST to a GET endpoint, no body",
       "POST",
       "/v1/route",
       "",
       "",
       405,
       "Method Not Allowed",
       {"Allow", "GET, HEAD, OPTIONS"}},
      {"a DELETE of the batch",
       "DELETE",
       "/v1/batch",
       "",
       "",
       405,
       "Method Not Allowed",
       {"Allow", "POST, OPTIONS"}},
      {"curl --data's form",
       "POST",
       "/v1/batch",
       "application/x-www-form-urlencoded",
       "15201 19103",
       415,
       "Body Must be application/json or text/plain",
       {"Accept-Post", "application/json, text/plain"}},
      {"a media type in capitals, with a charset",
       "POST",
       "/v1/batch",
       "Text/Plain; charset=utf-8",
       "15201 19103\n",
       200,
       nullptr,
       {}},
      {"OPTIONS", "OPTIONS", "/v1/route", "", "", 204, nullptr, {"Allow", "GET, HEAD, OPTIONS"}},
      {"OPTIONS of the web page",
       "OPTIONS",
       "/",
       "",
       "",
       204,
       nullptr,
       {"Allow", "GET, HEAD, OPTIONS"}},
      {"OPTIONS of a path nobody serves", "OPTIONS", "/nowhere", "", "", 404, "Not Found", {}},
      {"a problem type's page",
       "GET",
       "/v1/problems/not-a-zip-code-or-city-st",
       "",
       "",
       200,
       nullptr,
       {"Content-Type", "text/html; charset=utf-8"}},
      {"a problem type there is not",
       "GET",
       "/v1/problems/no-such-problem",
       "",
       "",
       404,
       "Not Found",
       {}},
  };
  httplib::Client c = client();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    httplib::Request request;
    request.method = k.method;
    request.path = k.target;
    if (!k.content_type.empty()) request.set_header("Content-Type", k.content_type);
    request.body = k.body;
    const httplib::Result result = c.send(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, k.status) << result->body;
    if (k.header.first != nullptr) {
      EXPECT_EQ(result->get_header_value(k.header.first), k.header.second);
    }
    if (k.message != nullptr) {
      const json reply = body_of(result);
      EXPECT_EQ(reply["message"], k.message);
      expect_problem_document(c, reply);
    }
  }
  // Every way of separating the same stops routes the same trip, and a
  // ZIP+4 is its zip code.
  const json comma = body_of(c.Get("/v1/route?stops=15201,19103,10001"));
  ASSERT_EQ(comma["stops"].size(), 3u);
  for (const char* stops : {"15201;19103;10001", "15201%3B19103%7C10001", "15201|19103%2C10001",
                            "15201-0001,191031234,10001"}) {
    const json reply = body_of(c.Get(std::string("/v1/route?stops=") + stops));
    EXPECT_EQ(reply["stops"], comma["stops"]) << stops;
    EXPECT_EQ(reply["miles"], comma["miles"]) << stops;
  }
  for (const char* type : {"s", "S", "Shortest", "SHORTEST"}) {
    const json reply = body_of(c.Get(std::string("/v1/route?stops=15201,19103&type=") + type));
    EXPECT_EQ(reply["type"], "shortest") << type;
    EXPECT_EQ(reply["miles"], body_of(c.Get("/v1/route?stops=15201,19103&type=shortest"))["miles"]);
  }
  // A stop of a batch's list that is no place entry makes its record bad, by name.
  const json batch = body_of(
      c.Post("/v1/batch", R"([["15201abc", "19103"], ["15201", "19103"]])", "application/json"));
  ASSERT_EQ(batch["records"].size(), 2u);
  EXPECT_FALSE(batch["records"][0]["good"].get<bool>());
  EXPECT_EQ(batch["records"][0]["message"], "Not a Zip Code or CITY ST");
  EXPECT_EQ(batch["records"][0]["stop"], 0);
  EXPECT_FALSE(batch["records"][0].contains("code"));
  EXPECT_TRUE(batch["records"][1]["good"].get<bool>());
  EXPECT_EQ(batch["bad"], 1);
}

// A prefix lists each place once, as the pick list does.
TEST_F(ServiceTest, PlacesAreListedOnceEach) {
  httplib::Client c = client();
  for (const char* q : {"152", "15*", "1520", "10*", "PITT*%20PA", "S*%20TX"}) {
    SCOPED_TRACE(q);
    const json reply = body_of(c.Get(std::string("/v1/places?q=") + q));
    ASSERT_GE(reply["count"].get<int>(), 1);
    EXPECT_EQ(reply["places"].size(), reply["count"].get<size_t>());
    std::set<std::string> seen;
    for (const json& place : reply["places"])
      EXPECT_TRUE(seen.insert(place.dump()).second) << place;
  }
}

TEST_F(ServiceTest, VersionAndDescription) {
  httplib::Client c = client();
  const json version = body_of(c.Get("/v1/version"));
  EXPECT_EQ(version["name"], "wayline-serve");
  EXPECT_EQ(version["version"], WAYLINE_VERSION);
  EXPECT_EQ(version["api"], "v1");
  EXPECT_EQ(version["types"], json::parse(R"(["practical", "shortest"])"));
  EXPECT_EQ(version["nodes"], body_of(c.Get("/healthz"))["nodes"]);
  const httplib::Result described = c.Get("/v1/openapi.json");
  ASSERT_TRUE(described);
  EXPECT_EQ(described->get_header_value("Content-Type"), "application/json");
  const json document = body_of(described);
  EXPECT_EQ(document["openapi"], "3.1.0");
  EXPECT_EQ(document["info"]["version"], WAYLINE_VERSION);
  // The document served is the one kept in the repository, its version filled in.
  json kept = json::parse(read_whole_file(std::string(WAYLINE_SOURCE_DIR) + "/serve/openapi.json"));
  kept["info"]["version"] = WAYLINE_VERSION;
  EXPECT_EQ(document, kept);
}

// A page of another origin calls the service from a browser: its preflight,
// its answers and its refusals carry the cross-origin headers; an origin not
// named gets none.
TEST(ServiceCrossOrigin, PreflightAndAnswersOfAnAllowedOrigin) {
  ChildProcess server;
  const int port = start_service(&server,
                                 {"--threads", "2", "--cors", "https://dispatch.example.com"});
  ASSERT_GT(port, 0);
  httplib::Client c("127.0.0.1", port);
  const httplib::Headers page = {{"Origin", "https://dispatch.example.com"}};
  httplib::Request preflight;
  preflight.method = "OPTIONS";
  preflight.path = "/v1/batch";
  preflight.headers = {{"Origin", "https://dispatch.example.com"},
                       {"Access-Control-Request-Method", "POST"},
                       {"Access-Control-Request-Headers", "content-type"}};
  const httplib::Result asked = c.send(preflight);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->status, 204);
  EXPECT_EQ(asked->get_header_value("Access-Control-Allow-Origin"), "https://dispatch.example.com");
  EXPECT_EQ(asked->get_header_value("Access-Control-Allow-Methods"), "POST, OPTIONS");
  EXPECT_EQ(asked->get_header_value("Access-Control-Allow-Headers"), "content-type");
  EXPECT_EQ(asked->get_header_value("Access-Control-Max-Age"), "7200");
  EXPECT_NE(asked->get_header_value("Vary").find("Origin"), std::string::npos);
  for (const char* target :
       {"/v1/route?stops=15201,19103", "/v1/route?stops=15201,99999", "/nowhere/at/all"}) {
    SCOPED_TRACE(target);
    const httplib::Result answer = c.Get(target, page);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"),
              "https://dispatch.example.com");
    EXPECT_EQ(answer->get_header_value("Vary"), "Origin");
  }
  const httplib::Result other = c.Get("/v1/route?stops=15201,19103",
                                      httplib::Headers{{"Origin", "https://evil.example"}});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));
  // Without --cors, nothing of the kind.
  ChildProcess plain;
  const int plain_port = start_service(&plain, {"--threads", "1"});
  ASSERT_GT(plain_port, 0);
  httplib::Client p("127.0.0.1", plain_port);
  const httplib::Result closed = p.send(preflight);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->status, 204);
  EXPECT_EQ(closed->get_header_value("Allow"), "POST, OPTIONS");
  EXPECT_FALSE(closed->has_header("Access-Control-Allow-Origin"));
  EXPECT_FALSE(closed->has_header("Vary"));
}

// The access log: a line a request on standard error, as text by default,
// as JSON when asked, none when off; a request refused while it is framed
// is logged too.
TEST(ServiceAccessLog, OneLineARequest) {
  struct Run {
    std::vector<std::string> words;
    LogKind kind;
  };
  for (const Run& run : {Run{{}, LogKind::text}, Run{{"--log", "json"}, LogKind::json},
                         Run{{"--log", "off"}, LogKind::off}}) {
    SCOPED_TRACE(static_cast<int>(run.kind));
    ChildProcess server;
    std::vector<std::string> words = {"--threads", "1"};
    words.insert(words.end(), run.words.begin(), run.words.end());
    const int port = start_service(&server, words);
    ASSERT_GT(port, 0);
    {
      httplib::Client c("127.0.0.1", port);
      ASSERT_EQ(c.Get("/v1/route?stops=15201,19103")->status, 200);
      ASSERT_EQ(c.Get("/v1/route?stops=15201,99999")->status, 404);
      ASSERT_EQ(c.Head("/healthz")->status, 200);
    }
    const int raw = connect_loopback(port);
    send_bytes(raw, "GET /healthz HTTP/1.1\r\n\r\n");   // no Host: 400
    read_until_closed(raw, 2000);
    close(raw);
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    server.pid = -1;
    std::vector<std::string> lines;
    std::istringstream errors(child_errors(server));
    for (std::string line; std::getline(errors, line);)
      if (is_access_log_line(line)) lines.push_back(line);
    if (run.kind == LogKind::off) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 4u) << child_errors(server);
    struct Expected {
      const char* method;
      const char* target;
      int status;
    };
    // The target as sent (the client encodes the commas).
    const Expected expected[] = {{"GET", "/v1/route?stops=15201%2C19103", 200},
                                 {"GET", "/v1/route?stops=15201%2C99999", 404},
                                 {"HEAD", "/healthz", 200},
                                 {"GET", "/healthz", 400}};
    bool logged[std::size(expected)] = {};
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(lines[i]);
      std::string method, target, client;
      int status = 0;
      long bytes = -1;
      double seconds = -1;
      if (run.kind == LogKind::json) {
        const json line = json::parse(lines[i], nullptr, false);
        ASSERT_TRUE(line.is_object());
        method = line["method"];
        target = line["target"];
        client = line["client"];
        status = line["status"];
        bytes = line["bytes"];
        seconds = line["seconds"];
      } else {
        // TIME CLIENT "METHOD TARGET" STATUS BYTES SECONDS
        std::istringstream words_of(lines[i]);
        std::string time, quoted_method, quoted_target;
        words_of >> time >> client >> quoted_method >> quoted_target >> status >> bytes >> seconds;
        method = quoted_method.substr(1);
        target = quoted_target.substr(0, quoted_target.size() - 1);
      }
      // Lines of different connections come in the order their exchanges
      // ended, which the clients do not fix: each line is matched to the
      // request it names, and each request is logged once.
      const Expected* named = nullptr;
      for (size_t k = 0; k < std::size(expected); ++k)
        if (!logged[k] && method == expected[k].method && target == expected[k].target) {
          named = &expected[k];
          logged[k] = true;
          break;
        }
      ASSERT_NE(named, nullptr) << "a line for no request sent, or a request logged twice";
      EXPECT_EQ(status, named->status);
      EXPECT_EQ(client, "127.0.0.1");
      EXPECT_GE(seconds, 0.0);
      if (named->status == 200 && method == "GET") {
        EXPECT_GT(bytes, 500);   // the route's JSON
      }
      if (method == "HEAD") {
        EXPECT_EQ(bytes, 0);
      }
    }
  }
}

// A client that connects and never finishes its request is let go after the
// read timeout; the others are answered meanwhile.
TEST(ServiceTimeout, ASilentClientIsDroppedAfterTheReadTimeout) {
  // This server is its own, with a timeout of 1 second to keep the wait short, and with a second
  // thread that can answer others while the silent client holds one.
  ChildProcess server;
  const int port = start_service(&server, {"--read-timeout", "1", "--threads", "2"});
  ASSERT_GT(port, 0);
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The empty line that ends the headers is missing, so the server has to wait for more. The send
  // below leaves out the closing null byte of the array.
  const char partial[] = "GET /v1/route?stops=15201,19103 HTTP/1.1\r\nHost: x\r\n";
  ASSERT_GT(send(s, partial, sizeof partial - 1, 0), 0);
  httplib::Client other("127.0.0.1", port);
  EXPECT_EQ(other.Get("/healthz")->status, 200);
  // Five seconds is well beyond the server's timeout of one, so recv runs into it only if the
  // server never lets go, and then returns -1.
  timeval wait{5, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char reply[512];
  const ssize_t got = recv(s, reply, sizeof reply, 0);
  EXPECT_LE(got, static_cast<ssize_t>(sizeof reply));
  // Closed (0) or answered with a refusal, never left hanging (-1 after 5 s).
  EXPECT_GE(got, 0);
  close(s);
}

TEST(ServiceStart, SigtermEndsTheServiceCleanly) {
  ChildProcess server;
  const int port = start_service(&server, {"--threads", "2"});
  ASSERT_GT(port, 0);
  httplib::Client c("127.0.0.1", port);
  // A request answered first shows that the service is up and serving when the signal comes.
  ASSERT_EQ(c.Get("/healthz")->status, 200);
  kill(server.pid, SIGTERM);
  int status = -1;
  ASSERT_EQ(waitpid(server.pid, &status, 0), server.pid);
  // The child has been reaped, so the system may give its pid to another process; the object must
  // not keep it.
  server.pid = -1;
  // A process that the signal itself had killed would not count as exited, so this shows that the
  // service caught SIGTERM and returned by itself.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ServiceStart, HelpListsTheSettingsAndBadOptionsAreRefused) {
  ChildProcess help;
  ASSERT_TRUE(start_child(WAYLINE_SERVE_PROGRAM, {"--help"}, &help));
  std::string text, line;
  while (read_child_line(help, 5000, &line)) text += line + "\n";
  EXPECT_NE(text.find("WAYLINE_LISTEN"), std::string::npos);
  EXPECT_NE(text.find("--read-timeout"), std::string::npos);
  ChildProcess version;
  ASSERT_TRUE(start_child(WAYLINE_SERVE_PROGRAM, {"--version"}, &version));
  ASSERT_TRUE(read_child_line(version, 5000, &line));
  EXPECT_EQ(line, "wayline-serve " WAYLINE_VERSION);
  const std::string bad = std::string("'") + WAYLINE_SERVE_PROGRAM + "' --threads 0 2>/dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(bad.c_str())), 2);
}

// Two copies share a port only when each asks to (without it the second is
// refused: HttpStop).
TEST(ServiceStart, CopiesShareAPortWhenEachAsks) {
  ChildProcess first;
  const int port = start_service(&first, {"--threads", "1", "--reuse-port", "yes"});
  ASSERT_GT(port, 0);
  ChildProcess second;
  EXPECT_EQ(start_service(&second, {"--threads", "1", "--reuse-port", "yes", "--listen",
                                    "127.0.0.1:" + std::to_string(port)}),
            port);
  const httplib::Result health = httplib::Client("127.0.0.1", port).Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
}

}  // namespace
