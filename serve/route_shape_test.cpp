// The road's shape and the drive time of routes on the installed data, as a
// client of the real service gets them, checked with measures of the test's
// own (haversine lengths, cross-track distances by bearings, a polyline
// decoder).
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

#include "serve/test_support.h"

using nlohmann::json;

namespace {

class RouteShapeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new ChildProcess;
    port_ = start_service(server_, {"--threads", "4"});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_GT(port_, 0) << "wayline-serve did not start"; }

  static json route(const std::string& query) {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30, 0);
    const httplib::Result result = c.Get("/v1/route?" + query);
    if (!result || result->status != 200) {
      ADD_FAILURE() << query << ": " << (result ? result->body : "no answer");
      return json::object();
    }
    return json::parse(result->body, nullptr, false);
  }

  static ChildProcess* server_;
  static int port_;
};

ChildProcess* RouteShapeTest::server_ = nullptr;
int RouteShapeTest::port_ = -1;

constexpr double kRadiusMiles = 3958.8;
constexpr double kRadiusMetres = kRadiusMiles * 1609.344;

struct LonLat {
  double lon;
  double lat;
};

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// Haversine, in radians of arc.
double arc(LonLat a, LonLat b) {
  const double dlat = radians(b.lat - a.lat), dlon = radians(b.lon - a.lon);
  const double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
                   std::cos(radians(a.lat)) * std::cos(radians(b.lat)) * std::sin(dlon / 2) *
                       std::sin(dlon / 2);
  return 2 * std::asin(std::sqrt(std::min(1.0, h)));
}

double bearing(LonLat a, LonLat b) {
  const double dlon = radians(b.lon - a.lon);
  return std::atan2(std::sin(dlon) * std::cos(radians(b.lat)),
                    std::cos(radians(a.lat)) * std::sin(radians(b.lat)) -
                        std::sin(radians(a.lat)) * std::cos(radians(b.lat)) * std::cos(dlon));
}

// Metres from p to the great-circle segment a-b: the cross-track distance
// where p's foot falls between a and b (by along-track distance), else the
// distance to the nearer end.
double metres_to_segment(LonLat p, LonLat a, LonLat b) {
  const double ab = arc(a, b), ap = arc(a, p);
  if (ab == 0) return ap * kRadiusMetres;
  const double turn = bearing(a, p) - bearing(a, b);
  const double across = std::asin(std::sin(ap) * std::sin(turn));
  const double along = std::acos(std::max(-1.0, std::min(1.0, std::cos(ap) / std::cos(across))));
  if (std::cos(turn) < 0 || along > ab) return std::min(ap, arc(p, b)) * kRadiusMetres;
  return std::fabs(across) * kRadiusMetres;
}

std::vector<LonLat> line_of(const json& geometry) {
  std::vector<LonLat> points;
  for (const json& p : geometry["coordinates"])
    points.push_back({p[0].get<double>(), p[1].get<double>()});
  return points;
}

double line_miles(const std::vector<LonLat>& line) {
  double miles = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i) miles += arc(line[i], line[i + 1]) * kRadiusMiles;
  return miles;
}

// The encoded polyline algorithm read back, at 1e6.
std::vector<LonLat> decode_polyline6(const std::string& text) {
  std::vector<LonLat> points;
  long long value[2] = {0, 0};
  size_t at = 0;
  while (at < text.size()) {
    for (long long& v : value) {
      long long bits = 0;
      int shift = 0;
      int chunk = 0;
      do {
        chunk = text.at(at++) - 63;
        bits |= static_cast<long long>(chunk & 0x1F) << shift;
        shift += 5;
      } while (chunk >= 0x20);
      v += (bits & 1) != 0 ? ~(bits >> 1) : bits >> 1;
    }
    points.push_back({static_cast<double>(value[1]) / 1e6, static_cast<double>(value[0]) / 1e6});
  }
  return points;
}

// Miles of a route on the network: its miles less the local roads at its
// ends, which the line does not draw (the tree holds no place positions).
double network_miles(const json& answer) {
  double miles = answer["miles"].get<double>();
  for (const json& s : answer["stretches"])
    if (s["route"] == "Local") miles -= s["miles"].get<double>();
  return miles;
}

TEST_F(RouteShapeTest, TenLongTripsFollowTheRoadAndSimplifyWithin100Metres) {
  const char* trips[] = {"15201,94102", "10001,90012", "02108,98101", "33131,98101", "60601,77002",
                         "30303,80202", "19103,85004", "55401,70112", "78205,04101", "37203,97204"};
  for (const char* stops : trips) {
    SCOPED_TRACE(stops);
    const std::string query = std::string("stops=") + stops + "&geometry=geojson";
    const json full = route(query + "&overview=full");
    const json simplified = route(query);
    const std::vector<LonLat> line = line_of(full["geometry"]);
    const std::vector<LonLat> kept = line_of(simplified["geometry"]);
    ASSERT_GE(line.size(), 100u);
    // The line runs the road the miles were measured on.
    EXPECT_NEAR(line_miles(line) / network_miles(full), 1.0, 0.01);
    // The simplified line keeps points of the full one, its ends among them,
    // and no point of the full one lies more than 100 m from it.
    ASSERT_LT(kept.size(), line.size());
    std::vector<size_t> at;
    for (size_t i = 0; i < line.size() && at.size() < kept.size(); ++i)
      if (line[i].lon == kept[at.size()].lon && line[i].lat == kept[at.size()].lat) at.push_back(i);
    ASSERT_EQ(at.size(), kept.size());
    EXPECT_EQ(at.front(), 0u);
    EXPECT_EQ(at.back(), line.size() - 1);
    double farthest = 0;
    for (size_t k = 0; k + 1 < at.size(); ++k)
      for (size_t i = at[k] + 1; i < at[k + 1]; ++i)
        farthest = std::max(farthest, metres_to_segment(line[i], line[at[k]], line[at[k + 1]]));
    EXPECT_LE(farthest, 100.0);
    // polyline6 is the same line, latitude first.
    const json polyline = route(std::string("stops=") + stops +
                                "&geometry=polyline6&overview=full");
    ASSERT_TRUE(polyline["geometry"].is_string());
    const std::vector<LonLat> decoded = decode_polyline6(polyline["geometry"].get<std::string>());
    ASSERT_EQ(decoded.size(), line.size());
    for (size_t i = 0; i < line.size(); ++i) {
      EXPECT_NEAR(decoded[i].lon, line[i].lon, 1e-9);
      EXPECT_NEAR(decoded[i].lat, line[i].lat, 1e-9);
    }
  }
}

TEST_F(RouteShapeTest, HoursFollowTheSpeedsTable) {
  // Hours derived by hand from the stretches' miles at the speeds of the
  // table: local roads 30 mph, Interstates 60, toll roads 58, US highways
  // and named roads 50.
  struct Case {
    const char* query;
    double miles;
    double hours;
  };
  const Case cases[] = {
      {"stops=15201,19103", 302.6, 5.23},     // 2.2 local, 31.9 free, 268.5 toll
      {"stops=60601,80202", 1008.3, 16.90},   // 2.5 local, 906.7 free, 99.1 toll
      // 5.0 local, 38.2 free, 247.5 toll, 14.4 on US-11 and a bridge at 50
      {"stops=15201,HARRISBURG%20PA,19103", 305.1, 5.36},
  };
  // Each figure is rounded to the hundredth on its own.
  constexpr double kRounding = 0.005 + 1e-9;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const json answer = route(c.query);
    EXPECT_DOUBLE_EQ(answer["miles"].get<double>(), c.miles);
    EXPECT_DOUBLE_EQ(answer["hours"].get<double>(), c.hours);
    double leg_hours = 0;
    for (const json& leg : answer["legs"]) leg_hours += leg["hours"].get<double>();
    EXPECT_NEAR(leg_hours, c.hours, kRounding * static_cast<double>(answer["legs"].size()));
    double stretch_hours = 0;
    for (const json& s : answer["stretches"]) {
      const std::string road = s["route"];
      const double miles = s["miles"].get<double>(), hours = s["hours"].get<double>();
      SCOPED_TRACE(road + " " + std::to_string(miles));
      stretch_hours += hours;
      if (road == "Local") {
        EXPECT_NEAR(hours, miles / 30, kRounding);
      } else if (road.rfind("I-", 0) == 0) {
        EXPECT_NEAR(hours, miles / (s["toll"].get<bool>() ? 58 : 60), kRounding);
      } else {
        EXPECT_GE(hours, miles / 60 - kRounding);
        EXPECT_LE(hours, miles / 45 + kRounding);
      }
    }
    EXPECT_NEAR(stretch_hours, c.hours,
                kRounding * static_cast<double>(answer["stretches"].size()));
  }
}

// A tree whose drive time or shape file is missing or damaged still routes,
// with the same miles: without hours, or refusing a geometry.
TEST(RouteShapeFiles, AMissingOrDamagedFileLeavesOnlyItsPartOut) {
  struct Case {
    const char* file;
    bool cut;   // one byte short, else removed
    bool hours;
    bool geometry;
  };
  const Case cases[] = {{"edges.spd", false, false, true},
                        {"edges.spd", true, false, true},
                        {"edges.pts", false, true, false},
                        {"edges.pts", true, true, false},
                        {"nodes.pts", true, true, false}};
  const std::string root = make_temp_dir("wayline-shape-files");
  ASSERT_FALSE(root.empty());
  const std::string tree = root + "/wayline";
  std::filesystem::copy(WAYLINE_DATA_DIR, tree, std::filesystem::copy_options::recursive);
  const char* route = "/v1/route?stops=15201,HARRISBURG%20PA,19103";
  json intact;
  {
    ChildProcess server;
    httplib::Client c("127.0.0.1", start_service(&server, {"--data", tree}));
    const httplib::Result answer = c.Get(route);
    ASSERT_TRUE(answer);
    intact = json::parse(answer->body);
    ASSERT_TRUE(intact.contains("hours"));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.cut ? " cut" : " removed"));
    const std::string path = tree + "/" + c.file;
    const std::string bytes = read_whole_file(path);
    if (c.cut) {
      write_whole_file(path, bytes.substr(0, bytes.size() - 1));
    } else {
      std::filesystem::remove(path);
    }
    ChildProcess server;
    const int port = start_service(&server, {"--data", tree});
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    const httplib::Result answer = client.Get(route);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    const json reply = json::parse(answer->body);
    EXPECT_EQ(reply["miles"], intact["miles"]);
    EXPECT_EQ(reply["states"], intact["states"]);
    EXPECT_EQ(reply.contains("hours"), c.hours);
    EXPECT_EQ(reply["stretches"][0].contains("hours"), c.hours);
    const httplib::Result drawn = client.Get(std::string(route) + "&geometry=polyline6");
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->status, c.geometry ? 200 : 404);
    if (!c.geometry) {
      EXPECT_NE(drawn->body.find("Route Geometry Not Installed"), std::string::npos);
    }
    write_whole_file(path, bytes);
  }
  remove_tree(root);
}

}   // namespace
