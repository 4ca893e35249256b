#include "builder/state_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "builder/us_states.h"

namespace {

using json = nlohmann::json;

// A topology whose "states" are every state of the table, each drawn by the
// geometry given for it or by default as the square of arcs 0 and 1, plus
// Alaska (not in the table). The arcs are quantized and delta-encoded:
// scale 0.5 x 0.25 degree from -100, 30.
//   arc 0: (-100,30) (-99,30) (-99,31)      arc 1: (-99,31) (-100,31) (-100,30)
//   arc 2: (-99,31) (-98,31) (-98,30) (-100,30)
std::string topology(const std::map<std::string, std::string>& geometries,
                     const std::string& arcs =
                         "[[[0,0],[2,0],[0,4]],[[2,4],[-2,0],[0,-4]],"
                         "[[2,4],[2,0],[0,-4],[-4,0]]]") {
  std::string text = R"({"type":"Topology","transform":{"scale":[0.5,0.25],"translate":[-100,30]},)"
                     R"("objects":{"states":{"type":"GeometryCollection","geometries":[)";
  auto add = [&](const std::string& name, const std::string& geometry) {
    if (text.back() != '[') text += ',';
    text += geometry.substr(0, geometry.size() - 1) + R"(,"properties":{"name":")" + name + "\"}}";
  };
  for (const UsState& state : kUsStates) {
    auto it = geometries.find(state.name);
    if (it != geometries.end() && it->second.empty()) continue;   // left out
    add(state.name,
        it != geometries.end() ? it->second : R"({"type":"MultiPolygon","arcs":[[[0,1]]]})");
  }
  add("Alaska", R"({"type":"Polygon","arcs":[[0,1]]})");
  return text + "]}},\"arcs\":" + arcs + "}";
}

json built(const std::string& text) {
  std::string map;
  std::string error;
  EXPECT_TRUE(build_state_map(text, &map, &error)) << error;
  return json::parse(map);
}

TEST(StateMap, DecodesSharedAndReversedArcsIntoOneFeatureAStateInTableOrder) {
  const json map = built(topology({{"Arkansas", R"({"type":"Polygon","arcs":[[-2,2]]})"}}));
  ASSERT_EQ(map["type"], "FeatureCollection");
  ASSERT_EQ(map["features"].size(), size_t{kUsStateCount});   // Alaska left out
  for (int s = 0; s < kUsStateCount; ++s) {
    EXPECT_EQ(map["features"][s]["id"], kUsStates[s].abbreviation);
    EXPECT_EQ(map["features"][s]["properties"]["name"], kUsStates[s].name);
    EXPECT_EQ(map["features"][s]["geometry"]["type"], "MultiPolygon");
  }
  EXPECT_EQ(map["features"][0]["geometry"]["coordinates"],
            json::parse("[[[[-100,30],[-99,30],[-99,31],[-100,31],[-100,30]]]]"));
  // Arc 1 backwards, then arc 2: the shared corner once.
  EXPECT_EQ(map["features"][1]["geometry"]["coordinates"],
            json::parse("[[[[-100,30],[-100,31],[-99,31],[-98,31],[-98,30],[-100,30]]]]"));
}

TEST(StateMap, RoundsToTenThousandthsAndDropsRepeatsAndSpecks) {
  // Plain positions (no transform). Alabama's exterior repeats a position
  // once rounded; its second polygon rounds to a single position and is left
  // out; its hole is kept.
  std::string text = topology(
      {{"Alabama", R"({"type":"MultiPolygon","arcs":[[[0,1],[2]],[[3]]]})"}},
      "[[[-88.47134,31.89386],[-88.47126,31.89394],[-88,31.5]],"
      "[[-88,31.5],[-88.5,31],[-88.47134,31.89386]],"
      "[[-88.2,31.4],[-88.3,31.4],[-88.3,31.3],[-88.2,31.4]],"
      "[[-80.00001,30],[-80.00004,30.00001],[-80,30.00002],[-80.00001,30]]]");
  const std::string transform = R"("transform":{"scale":[0.5,0.25],"translate":[-100,30]},)";
  text.erase(text.find(transform), transform.size());
  const json map = built(text);
  EXPECT_EQ(map["features"][0]["geometry"]["coordinates"],
            json::parse("[[[[-88.4713,31.8939],[-88,31.5],[-88.5,31],[-88.4713,31.8939]],"
                        "[[-88.2,31.4],[-88.3,31.4],[-88.3,31.3],[-88.2,31.4]]]]"));
  EXPECT_EQ(map["features"][1]["geometry"]["coordinates"],
            json::parse("[[[[-88.4713,31.8939],[-88,31.5],[-88.5,31],[-88.4713,31.8939]]]]"));
}

TEST(StateMap, RefusesWhatIsNotSuchATopology) {
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {"{\"type\":\"Topology\",", "not JSON"},
      {R"({"type":"FeatureCollection","features":[]})", "not a TopoJSON topology"},
      {topology({{"Wyoming", ""}}), "no state named Wyoming"},
      {topology({{"Ohio", R"({"type":"Polygon","arcs":[[0,7]]})"}}), "arc index 7 is out of range"},
      {topology({{"Ohio", R"({"type":"Point","coordinates":[0,0]})"}}), "Ohio: a state's geometry"},
      {topology({{"Iowa", R"({"type":"Polygon","arcs":[[0,"1"]]})"}}), "not a whole number"},
      {topology({}, "[[[0,0]]]"), "fewer than two positions"},
      {topology({}, "[[[0,0],[1e300,0]]]"), "leaves the globe"},
      {topology({}, "[[[0,0],[1]]]"), "not two numbers"},
  };
  for (const auto& c : cases) {
    std::string map = "left over";
    std::string error;
    EXPECT_FALSE(build_state_map(c.text, &map, &error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_TRUE(map.empty());
  }
  // A state named twice.
  std::string twice = topology({});
  twice.insert(twice.find("]}},\"arcs\""),
               R"(,{"type":"Polygon","arcs":[[0,1]],"properties":{"name":"Ohio"}})");
  std::string map;
  std::string error;
  EXPECT_FALSE(build_state_map(twice, &map, &error));
  EXPECT_EQ(error, "Ohio is named twice");
}

// Whether (lon, lat) lies inside a ring (even-odd rule; the map's rings are
// small enough for a plane test).
bool inside(const json& ring, double lon, double lat) {
  bool in = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const double xi = ring[i][0], yi = ring[i][1], xj = ring[j][0], yj = ring[j][1];
    if ((yi > lat) != (yj > lat) && lon < (xj - xi) * (lat - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

std::string state_at(const json& map, double lon, double lat) {
  for (const json& feature : map["features"])
    for (const json& polygon : feature["geometry"]["coordinates"]) {
      bool in = inside(polygon[0], lon, lat);
      for (size_t hole = 1; hole < polygon.size(); ++hole)
        in = in && !inside(polygon[hole], lon, lat);
      if (in) return feature["id"];
    }
  return "";
}

TEST(StateMap, TheBuiltMapPutsKnownTownsInTheirStates) {
  std::ifstream file(std::string(WAYLINE_TEST_DRIVE) + "/wayline/web/states.json");
  ASSERT_TRUE(file) << "no web/states.json in the build's installed tree";
  const json map = json::parse(std::string(std::istreambuf_iterator<char>(file), {}));
  ASSERT_EQ(map["features"].size(), size_t{kUsStateCount});
  const struct {
    double lon, lat;
    const char* state;
  } towns[] = {{-79.9959, 40.4406, "PA"},  {-75.1652, 39.9526, "PA"},  {-73.9857, 40.7484, "NY"},
               {-104.9903, 39.7392, "CO"}, {-122.4194, 37.7749, "CA"}, {-77.0369, 38.9072, "DC"},
               {-80.1918, 25.7617, "FL"},  {-97.7431, 30.2672, "TX"},  {-68.7778, 44.8012, "ME"},
               {-122.3321, 47.6062, "WA"}, {-90.0715, 29.9511, "LA"},  {-87.6298, 41.8781, "IL"}};
  for (const auto& town : towns)
    EXPECT_EQ(state_at(map, town.lon, town.lat), town.state) << town.lon << "," << town.lat;
  EXPECT_EQ(state_at(map, -87.1, 43.0), "");    // Lake Michigan
  EXPECT_EQ(state_at(map, -150.0, 61.2), "");   // Anchorage: Alaska is not drawn
}

}   // namespace
