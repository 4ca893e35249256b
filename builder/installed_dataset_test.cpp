// The installed data set of this build: the network files agree with each
// other and practical routes run where a dispatcher would send a truck.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "base/config_file.h"
#include "builder/places_build.h"
#include "builder/town_centres.h"
#include "builder/waypoints.h"
#include "routing/network_format.h"

namespace {

std::string installed(const std::string& name) {
  return std::string(WAYLINE_TEST_DRIVE) + "/wayline/" + name;
}

std::vector<unsigned char> bytes_of(const std::string& name) {
  std::ifstream in(installed(name), std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint16_t> words_of(const std::string& name) {
  std::vector<unsigned char> b = bytes_of(name);
  std::vector<uint16_t> w(b.size() / 2);
  for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<uint16_t>(b[2 * i] | b[2 * i + 1] << 8);
  return w;
}

struct Network {
  std::vector<uint16_t> table[kNetworkFileCount];
  size_t nodes() const { return table[0].size() - 1; }
};

Network load(const std::string& name) {
  Network n;
  for (int i = 0; i < kNetworkFileCount; ++i) n.table[i] = words_of(name + kNetworkExtensions[i]);
  return n;
}

class InstalledDataset : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new Network(load("service"));
    shortest_ = new Network(load("shortest"));
  }
  static void TearDownTestSuite() {
    delete service_;
    delete shortest_;
  }
  static Network* service_;
  static Network* shortest_;
};
Network* InstalledDataset::service_ = nullptr;
Network* InstalledDataset::shortest_ = nullptr;

// A place's access pairs from the place files, by its label's name and state.
struct Access {
  int pairs = 0;
  uint16_t node[3];     // network node + 1
  uint16_t offset[3];   // tenths
};

// The access pairs of place record p; false when it has none.
bool access_of_record(size_t p, Access* access) {
  static const std::vector<uint16_t> czn = words_of("geocode.czn");
  if (p * 6 + 6 > czn.size()) return false;
  for (int k = 0; k < 3; ++k) {
    access->node[k] = czn[p * 6 + 2 * k];
    access->offset[k] = czn[p * 6 + 2 * k + 1];
    if (access->node[k] != 0) ++access->pairs;
  }
  return access->pairs > 0;
}

bool find_access(const std::string& name, const std::string& state, Access* access) {
  static const std::vector<unsigned char> labels = bytes_of("geocode.alp");
  for (size_t p = 0; p * 22 + 22 <= labels.size(); ++p) {
    std::string label(labels.begin() + static_cast<long>(p * 22), labels.begin() + static_cast<long>(p * 22 + 22));
    // The exact lookup's key: the name cut to the label's 13 characters.
    std::string padded = name.substr(0, 13);
    padded.resize(13, ' ');
    if (label.substr(6, 13) != padded || label.substr(20, 2) != state) continue;
    return access_of_record(p, access);
  }
  return false;
}

// A place's access pairs by one of its zip codes, through the zip index.
bool find_access_by_zip(int zip, Access* access) {
  static const std::vector<uint16_t> index = words_of("geocode.zip");
  if (zip < 0 || static_cast<size_t>(zip) >= index.size() || index[static_cast<size_t>(zip)] == 0)
    return false;
  return access_of_record(index[static_cast<size_t>(zip)] - 1u, access);
}

struct Trip {
  uint32_t tenths = 0;          // access legs included
  uint32_t toll_tenths = 0;
  uint32_t access_tenths = 0;   // of both ends
  uint32_t from_node = 0;       // the access nodes the route takes
  uint32_t to_node = 0;
  std::vector<uint32_t> state_tenths = std::vector<uint32_t>(98, 0);   // of its edges, by state code
  std::map<uint16_t, uint32_t> route_tenths;   // of its edges, by route number
  double largest_cost_ratio = 0;   // of its edges, cost over length
};

// The cheapest route between two places as the routing program charges it:
// access legs at twice their length, edges at their cost.
Trip cheapest_trip(const Network& n, const Access& from, const Access& to) {
  constexpr uint32_t kInf = 0xFFFFFFFF;
  std::vector<uint32_t> cost(n.nodes(), kInf), via(n.nodes(), kInf);
  using Item = std::pair<uint32_t, uint32_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  for (int k = 0; k < 3; ++k) {
    if (from.node[k] == 0) continue;
    uint32_t v = from.node[k] - 1u, c = 2u * from.offset[k];
    if (c < cost[v]) {
      cost[v] = c;
      heap.push({c, v});
    }
  }
  while (!heap.empty()) {
    auto [c, u] = heap.top();
    heap.pop();
    if (c != cost[u]) continue;
    for (uint32_t l = n.table[0][u]; l < n.table[0][u + 1]; ++l) {
      uint32_t v = n.table[1][l], nc = c + n.table[3][n.table[2][l]];
      if (nc < cost[v]) {
        cost[v] = nc;
        via[v] = l;
        heap.push({nc, v});
      }
    }
  }
  uint32_t best = kInf, end = 0, end_offset = 0;
  for (int k = 0; k < 3; ++k) {
    if (to.node[k] == 0 || cost[to.node[k] - 1u] == kInf) continue;
    uint32_t c = cost[to.node[k] - 1u] + 2u * to.offset[k];
    if (c < best) {
      best = c;
      end = to.node[k] - 1u;
      end_offset = to.offset[k];
    }
  }
  Trip trip;
  if (best == kInf) return trip;
  trip.tenths = end_offset;
  trip.access_tenths = end_offset;
  trip.to_node = end;
  trip.from_node = end;
  // Walk back: the link into v is one of the links of its predecessor u.
  for (uint32_t v = end; via[v] != kInf;) {
    uint32_t l = via[v], e = n.table[2][l];
    trip.tenths += n.table[4][e];
    if (n.table[5][e] >= kTollStateOffset) trip.toll_tenths += n.table[4][e];
    if (n.table[5][e] < trip.state_tenths.size()) trip.state_tenths[n.table[5][e]] += n.table[4][e];
    trip.route_tenths[n.table[6][e]] += n.table[4][e];
    if (n.table[4][e] > 0) {
      trip.largest_cost_ratio = std::max(trip.largest_cost_ratio, static_cast<double>(n.table[3][e]) / n.table[4][e]);
    }
    uint32_t u = static_cast<uint32_t>(std::upper_bound(n.table[0].begin(), n.table[0].end(), l) - n.table[0].begin()) - 1;
    v = u;
    trip.from_node = v;
    if (via[v] == kInf) {
      for (int k = 0; k < 3; ++k) {
        if (from.node[k] == v + 1) {
          trip.tenths += from.offset[k];
          trip.access_tenths += from.offset[k];
          break;
        }
      }
    }
  }
  return trip;
}

}  // namespace

TEST_F(InstalledDataset, NetworkFilesAgreeWithinAndAcrossNetworks) {
  const Network& n = *service_;
  ASSERT_GE(n.table[0].size(), 2u);
  size_t nodes = n.nodes(), links = n.table[1].size(), edges = n.table[3].size();
  EXPECT_LE(nodes, static_cast<size_t>(kMaxNetworkNodes));
  EXPECT_LE(edges, static_cast<size_t>(kMaxNetworkEdges));
  EXPECT_EQ(links, 2 * edges);
  EXPECT_EQ(n.table[0][nodes], links);
  for (int i = 0; i < kNetworkFileCount; ++i) {
    EXPECT_EQ(n.table[i].size(), shortest_->table[i].size()) << kNetworkExtensions[i];
  }
  EXPECT_NE(n.table[3], shortest_->table[3]);
  EXPECT_EQ(shortest_->table[3], shortest_->table[4]);   // shortest: cost = length
  for (int i : {0, 1, 2, 4, 5, 6}) EXPECT_EQ(n.table[i], shortest_->table[i]);
  // Each edge is named by exactly two links, which join its two ends.
  std::vector<int> uses(edges, 0);
  for (size_t v = 0; v < nodes; ++v) {
    for (uint32_t l = n.table[0][v]; l < n.table[0][v + 1]; ++l) {
      ASSERT_LT(n.table[2][l], edges);
      ASSERT_LT(n.table[1][l], nodes);
      ++uses[n.table[2][l]];
    }
  }
  for (int u : uses) ASSERT_EQ(u, 2);
  EXPECT_EQ(bytes_of("geocode.nid").size(), 15 * nodes);
}

TEST_F(InstalledDataset, OneConnectedNetwork) {
  const Network& n = *service_;
  std::vector<char> seen(n.nodes(), 0);
  std::vector<uint32_t> stack{0};
  seen[0] = 1;
  size_t reached = 1;
  while (!stack.empty()) {
    uint32_t u = stack.back();
    stack.pop_back();
    for (uint32_t l = n.table[0][u]; l < n.table[0][u + 1]; ++l) {
      uint16_t v = n.table[1][l];
      if (!seen[v]) {
        seen[v] = 1;
        ++reached;
        stack.push_back(v);
      }
    }
  }
  EXPECT_EQ(reached, n.nodes());
}

TEST_F(InstalledDataset, ConfigurationIsEditionTwoWithTheRouteTypeLeftToTheUser) {
  std::vector<unsigned char> cfg = bytes_of("wayline.cfg");
  ASSERT_EQ(cfg.size(), kConfigFileSize);
  ConfigSettings s = decode_config(cfg.data());
  EXPECT_EQ(s.edition, 2);
  EXPECT_EQ(s.route_type_setting, 0);
  EXPECT_NE(s.normal, s.screen_back);
  EXPECT_NE(s.highlight, s.highlight_back);
  EXPECT_EQ(s.beep_pitch, 0);
  EXPECT_GT(s.beep_length, 0);
  EXPECT_GT(s.printer_choice, 0);   // printing goes to LPT1, a printer
}

namespace {

struct CityPair {
  const char* from;
  const char* from_state;
  const char* to;
  const char* to_state;
  double miles;   // commonly quoted, downtown to downtown by the Interstates
};

Trip practical_trip(const Network& service, const CityPair& c) {
  Access from, to;
  EXPECT_TRUE(find_access(c.from, c.from_state, &from));
  EXPECT_TRUE(find_access(c.to, c.to_state, &to));
  return cheapest_trip(service, from, to);
}

}  // namespace

TEST_F(InstalledDataset, PracticalRoutesTakeTheInterstatesAndTurnpikes) {
  struct Case {
    CityPair pair;
    bool toll;
  };
  const Case cases[] = {
      {{"PITTSBURGH", "PA", "HARRISBURG", "PA", 205}, true},   // the Pennsylvania Turnpike
      {{"ATLANTA", "GA", "CHATTANOOGA", "TN", 118}, false},
      {{"DENVER", "CO", "CHEYENNE", "WY", 100}, false},
      {{"RICHMOND", "VA", "NORFOLK", "VA", 93}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pair.from) + " - " + c.pair.to);
    Access from, to;
    ASSERT_TRUE(find_access(c.pair.from, c.pair.from_state, &from));
    ASSERT_TRUE(find_access(c.pair.to, c.pair.to_state, &to));
    Trip trip = cheapest_trip(*service_, from, to);
    EXPECT_NEAR(trip.tenths / 10.0, c.pair.miles, c.pair.miles * 0.03);
    if (c.toll) {
      EXPECT_GT(trip.toll_tenths, trip.tenths / 2);
    } else {
      EXPECT_EQ(trip.toll_tenths, 0u);
    }
    // The shortest route is no dearer, as its search charges it: access
    // legs twice (so it may take a few more miles of road for less access).
    Trip shortest = cheapest_trip(*shortest_, from, to);
    EXPECT_LE(shortest.tenths + shortest.access_tenths, trip.tenths + trip.access_tenths);
  }
}

// Well-known pairs, at the mileage commonly quoted from downtown to
// downtown. A place's point lies within about 1.5 miles of its downtown (9
// in 10 cities), so a trip may honestly differ by 3 miles from the quoted
// figure at either end: 5% on the shorter trips.
TEST_F(InstalledDataset, PracticalMileagesAreThoseDriversQuote) {
  const CityPair pairs[] = {
      {"NEW YORK", "NY", "PHILADELPHIA", "PA", 95},
      {"CHICAGO", "IL", "MILWAUKEE", "WI", 92},
      {"DALLAS", "TX", "HOUSTON", "TX", 239},
      {"LOS ANGELES", "CA", "SAN DIEGO", "CA", 120},
      {"BALTIMORE", "MD", "WASHINGTON", "DC", 40},
      {"BOSTON", "MA", "HARTFORD", "CT", 102},
      {"SAINT LOUIS", "MO", "KANSAS CITY", "MO", 248},
      {"INDIANAPOLIS", "IN", "CHICAGO", "IL", 183},
      {"SEATTLE", "WA", "PORTLAND", "OR", 174},
      {"NASHVILLE", "TN", "MEMPHIS", "TN", 212},
      {"SALT LAKE CITY", "UT", "BOISE", "ID", 340},
      {"MINNEAPOLIS", "MN", "DES MOINES", "IA", 244},
      {"DALLAS", "TX", "AUSTIN", "TX", 195},
      {"ATLANTA", "GA", "BIRMINGHAM", "AL", 147},
      {"CLEVELAND", "OH", "COLUMBUS", "OH", 143},
      {"COLUMBUS", "OH", "CINCINNATI", "OH", 107},
      {"LOS ANGELES", "CA", "LAS VEGAS", "NV", 270},
      {"LOUISVILLE", "KY", "INDIANAPOLIS", "IN", 114},
      {"WASHINGTON", "DC", "RICHMOND", "VA", 108},
      {"DENVER", "CO", "COLORADO SPRINGS", "CO", 70},
      {"OKLAHOMA CITY", "OK", "TULSA", "OK", 106},
      {"ORLANDO", "FL", "TAMPA", "FL", 84},
      {"PHILADELPHIA", "PA", "PITTSBURGH", "PA", 305},
      // Onto and off the turnpikes where the files place an exit apart
      // from the crossing Interstate's ramp.
      {"CLEVELAND", "OH", "TOLEDO", "OH", 116},
      {"ALBANY", "NY", "SYRACUSE", "NY", 145},
  };
  double sum_off = 0;
  for (const CityPair& c : pairs) {
    SCOPED_TRACE(std::string(c.from) + " - " + c.to);
    Trip trip = practical_trip(*service_, c);
    EXPECT_NEAR(trip.tenths / 10.0, c.miles, c.miles * 0.05);
    sum_off += (trip.tenths / 10.0 - c.miles) / c.miles;
  }
  // No systematic error: lengths that fall short of the road, or places
  // pulled away from downtown, would show on every pair.
  EXPECT_NEAR(sum_off / std::size(pairs), 0.0, 0.015);
}

// Places where the towns are: a town's own zip codes route from its centre,
// not from the middle of a large rural delivery area (82070 Laramie's point
// lies 12 miles northwest of town, 86401 Kingman's 20 miles east, 88201
// Roswell's 20 miles northeast), and Galveston from the island, by I-45,
// not from the ferry landing across the channel. Miles as drivers quote
// them, downtown to downtown.
TEST_F(InstalledDataset, TownsRouteFromTheirCentres) {
  struct Case {
    const char* what;
    int from_zip;   // 0: by name
    CityPair pair;
    uint16_t main_route;   // carries most of the miles, 0 for any
  };
  const Case cases[] = {
      {"Cheyenne to Laramie's own zip", 82001, {"", "", "82070", "", 50}, 1080},
      {"Kingman's own zip to Las Vegas", 86401, {"", "", "LAS VEGAS", "NV", 105}, 0},
      {"Roswell's own zip to Carlsbad", 88201, {"", "", "CARLSBAD", "NM", 76}, 0},
      {"Roswell to Carlsbad", 0, {"ROSWELL", "NM", "CARLSBAD", "NM", 76}, 0},
      {"Houston to Galveston by I-45", 0, {"HOUSTON", "TX", "GALVESTON", "TX", 50}, 1045},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Access from, to;
    if (c.from_zip != 0) {
      ASSERT_TRUE(find_access_by_zip(c.from_zip, &from));
    } else {
      ASSERT_TRUE(find_access(c.pair.from, c.pair.from_state, &from));
    }
    if (std::string(c.pair.to_state).empty()) {
      ASSERT_TRUE(find_access_by_zip(std::atoi(c.pair.to), &to));
    } else {
      ASSERT_TRUE(find_access(c.pair.to, c.pair.to_state, &to));
    }
    const Trip trip = cheapest_trip(*service_, from, to);
    EXPECT_NEAR(trip.tenths / 10.0, c.pair.miles, c.pair.miles * 0.10);
    if (c.main_route != 0) {
      const auto on_route = trip.route_tenths.find(c.main_route);
      ASSERT_NE(on_route, trip.route_tenths.end());
      EXPECT_GT(on_route->second, trip.tenths / 2);
    }
  }
}

// Islands no road reaches have no access node: the lookup refuses them,
// and no trip runs a straight line over the water to them; also those the
// outline's scale joins to the mainland (Ocracoke NC, Peaks Island ME).
TEST_F(InstalledDataset, IslandsNoRoadReachesHaveNoAccess) {
  for (int zip : {2554, 43456, 27960, 4108}) {   // Nantucket MA, Put-in-Bay OH, Ocracoke, Peaks Island
    Access access;
    EXPECT_FALSE(find_access_by_zip(zip, &access)) << zip;
    EXPECT_EQ(access.pairs, 0) << zip;
  }
}

// Toll roads beyond the turnpike files, and a road of a toll authority that
// charges none.
TEST_F(InstalledDataset, TollMilesAreThoseOfTheTollRoads) {
  enum Toll { kNone, kSome, kMostly };
  struct Case {
    CityPair pair;
    Toll toll;
  };
  const Case cases[] = {
      // The Beaver Valley Expressway (I-376) between New Castle and Chippewa.
      {{"NEW CASTLE", "PA", "BEAVER FALLS", "PA", 0}, kMostly},
      // The Cross-Westchester Expressway (I-287), a Thruway road without tolls.
      {{"WHITE PLAINS", "NY", "PORT CHESTER", "NY", 0}, kNone},
      // Where it meets the Thruway, on the bridge over the Hudson.
      {{"TARRYTOWN", "NY", "NYACK", "NY", 0}, kSome},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pair.from) + " - " + c.pair.to);
    Trip trip = practical_trip(*service_, c.pair);
    ASSERT_GT(trip.tenths, 0u);
    switch (c.toll) {
      case kNone: EXPECT_EQ(trip.toll_tenths, 0u); break;
      case kSome: EXPECT_GT(trip.toll_tenths, 0u); break;
      case kMostly: EXPECT_GT(trip.toll_tenths, trip.tenths / 2); break;
    }
  }
}

namespace {

// The states a node touches: those of its edges.
bool node_in_state(const Network& n, uint32_t v, int state) {
  for (uint32_t l = n.table[0][v]; l < n.table[0][v + 1]; ++l) {
    if (n.table[5][n.table[2][l]] % kTollStateOffset == state) return true;
  }
  return false;
}

int state_index(const std::string& abbreviation) {
  static const std::vector<unsigned char> table = bytes_of("geocode.sta");
  for (size_t i = 0; i + 2 < table.size() + 1; i += 3) {
    if (table[i] == abbreviation[0] && table[i + 1] == abbreviation[1]) return static_cast<int>(i / 3);
  }
  return -1;
}

// Every place of the place file (its first record) with its point from the
// postal table, matched by the label's zip code.
struct PlacedRecord {
  double lat;
  double lon;
  int state;
  Access access;
};

const std::vector<PlacedRecord>& placed_records() {
  static std::vector<PlacedRecord> records;
  if (!records.empty()) return records;
  BuildLog log;
  BuildResult<TownTable> towns = read_town_table(WAYLINE_TEST_TOWN_TABLE);
  if (!towns) return records;
  BuildResult<PlaceBuild> read = read_postal_table(WAYLINE_TEST_POSTAL_TABLE, &log, &*towns);
  if (!read) return records;
  const PlaceBuild& build = *read;
  std::vector<int> place_of_zip(100000, -1);
  for (size_t i = 0; i < build.places.size(); ++i) place_of_zip[build.places[i].label_zip] = static_cast<int>(i);
  const std::vector<unsigned char> labels = bytes_of("geocode.alp");
  const std::vector<uint16_t> czn = words_of("geocode.czn");
  std::vector<char> seen(100000, 0);
  for (size_t r = 0; r * 22 + 22 <= labels.size() && r * 6 + 6 <= czn.size(); ++r) {
    int zip = std::stoi(std::string(labels.begin() + static_cast<long>(r * 22), labels.begin() + static_cast<long>(r * 22 + 5)));
    if (seen[zip] || place_of_zip[zip] < 0) continue;
    seen[zip] = 1;
    const BuiltPlace& p = build.places[place_of_zip[zip]];
    PlacedRecord rec{p.lat, p.lon, p.state, {}};
    for (int k = 0; k < 3; ++k) {
      rec.access.node[k] = czn[r * 6 + 2 * k];
      rec.access.offset[k] = czn[r * 6 + 2 * k + 1];
      if (rec.access.node[k] != 0) ++rec.access.pairs;
    }
    records.push_back(rec);
  }
  return records;
}

}  // namespace

// Most places lie near the network: at most 5% more than 10 miles of local
// road from it, at most 1% more than 20 (of the places a road reaches: the
// islands no road reaches are refused by the lookup, a few dozen).
TEST_F(InstalledDataset, PlacesLieNearTheNetwork) {
  const std::vector<PlacedRecord>& places = placed_records();
  ASSERT_GT(places.size(), 20000u);
  size_t over10 = 0, over20 = 0, unreached = 0;
  for (const PlacedRecord& p : places) {
    uint32_t nearest = 0xFFFF;
    for (int k = 0; k < 3; ++k) {
      if (p.access.node[k] != 0) nearest = std::min<uint32_t>(nearest, p.access.offset[k]);
    }
    if (nearest == 0xFFFF) {
      ++unreached;
      continue;
    }
    over10 += nearest > 100;
    over20 += nearest > 200;
  }
  EXPECT_LT(unreached, places.size() / 500);
  const double count = static_cast<double>(places.size() - unreached);
  EXPECT_LE(static_cast<double>(over10) / count, 0.05);
  EXPECT_LE(static_cast<double>(over20) / count, 0.01);
}

// Regional trips: a fixed random sample of place pairs 10 to 150 miles
// apart, route miles over straight-line miles between the place points. No
// trip between two places of one state leaves the state for an access leg.
TEST_F(InstalledDataset, RegionalTripsStayNearTheStraightLine) {
  const std::vector<PlacedRecord>& places = placed_records();
  ASSERT_GT(places.size(), 20000u);
  uint64_t state = 12345;
  auto pick = [&]() {
    state = state * 2862933555777941757ULL + 3037000493ULL;
    return static_cast<size_t>((state >> 32) % places.size());
  };
  std::vector<double> ratios;
  int same_state = 0, left_state = 0;
  std::string left;   // the first trip that leaves its state
  while (ratios.size() < 1000) {
    const PlacedRecord& a = places[pick()];
    const PlacedRecord& b = places[pick()];
    double straight = great_circle_miles(a.lat, a.lon, b.lat, b.lon);
    if (straight < 10 || straight > 150) continue;
    if (a.access.pairs == 0 || b.access.pairs == 0)
      continue;   // no road reaches it: the lookup refuses it
    Trip trip = cheapest_trip(*service_, a.access, b.access);
    ASSERT_GT(trip.tenths, 0u);
    ratios.push_back(trip.tenths / 10.0 / straight);
    if (a.state == b.state) {
      ++same_state;
      if (!node_in_state(*service_, trip.from_node, a.state) || !node_in_state(*service_, trip.to_node, b.state)) {
        ++left_state;
        if (left.empty())
          left = std::to_string(a.lat) + "," + std::to_string(a.lon) + " - " +
                 std::to_string(b.lat) + "," + std::to_string(b.lon);
      }
    }
  }
  std::sort(ratios.begin(), ratios.end());
  const double median = ratios[ratios.size() / 2], p95 = ratios[ratios.size() * 95 / 100];
  RecordProperty("circuity_median", std::to_string(median));
  RecordProperty("circuity_p95", std::to_string(p95));
  EXPECT_LE(p95, 1.9);
  // The aim is 1.30; within the network's edge limit it is 1.339 on this
  // sample (1.351 on the builder's), and no change may make it worse.
  EXPECT_LE(median, 1.34);
  EXPECT_GT(same_state, 300);
  EXPECT_EQ(left_state, 0) << left;
}

// Regional trips the network once sent far around, and an access leg that
// jumped the water to another state.
TEST_F(InstalledDataset, RegionalTripsTakeTheStateHighways) {
  struct Case {
    CityPair pair;
    double within;   // share of the miles
  };
  const Case cases[] = {
      {{"BAKERSFIELD", "CA", "FRESNO", "CA", 108}, 0.10},   // CA-99
      {{"HYANNIS", "MA", "BOSTON", "MA", 70}, 0.10},        // US-6 and MA-3
      // NY-27 to Hampton Bays, NY-24 (local road here) to Riverhead: about 30.
      {{"EAST HAMPTON", "NY", "RIVERHEAD", "NY", 30}, 0.10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pair.from) + " - " + c.pair.to);
    Trip trip = practical_trip(*service_, c.pair);
    EXPECT_NEAR(trip.tenths / 10.0, c.pair.miles, c.pair.miles * c.within);
    const int home = state_index(c.pair.from_state);
    uint32_t elsewhere = 0;
    for (size_t s = 0; s < trip.state_tenths.size(); ++s) {
      if (static_cast<int>(s % kTollStateOffset) != home) elsewhere += trip.state_tenths[s];
    }
    EXPECT_EQ(elsewhere, 0u);   // East Hampton - Riverhead credits nothing to Connecticut
    EXPECT_TRUE(node_in_state(*service_, trip.from_node, home));
    EXPECT_TRUE(node_in_state(*service_, trip.to_node, home));
  }
}

// Practical routes keep off the parkways closed to trucks; shortest routes
// may take them.
TEST_F(InstalledDataset, PracticalRoutesKeepOffParkwaysClosedToTrucks) {
  const CityPair pairs[] = {
      {"MIDDLETOWN", "NY", "NEW YORK", "NY", 0},
      {"PARAMUS", "NJ", "TOMS RIVER", "NJ", 0},
  };
  for (const CityPair& c : pairs) {
    SCOPED_TRACE(std::string(c.from) + " - " + c.to);
    Trip trip = practical_trip(*service_, c);
    ASSERT_GT(trip.tenths, 0u);
    EXPECT_LT(trip.largest_cost_ratio, 2.0);   // a closed parkway costs four times its length
  }
  // The parkways are there, for shortest routes at their length.
  int closed = 0;
  for (size_t e = 0; e < service_->table[3].size(); ++e) {
    if (service_->table[4][e] >= 10 && service_->table[3][e] >= 3.9 * service_->table[4][e]) {
      ++closed;
      EXPECT_EQ(shortest_->table[3][e], shortest_->table[4][e]);
    }
  }
  EXPECT_GT(closed, 5);
}

// Toll bridges and tunnels, and the Niagara Thruway, tolled at its Grand
// Island bridges only.
TEST_F(InstalledDataset, TollBridgesAndTunnelsAreTollMiles) {
  struct Case {
    CityPair pair;
    double least_toll_miles;
    double most_toll_miles;
  };
  const Case cases[] = {
      {{"NORFOLK", "VA", "CAPE CHARLES", "VA", 0}, 15, 25},           // Chesapeake Bay Bridge-Tunnel
      {{"MACKINAW CITY", "MI", "SAINT IGNACE", "MI", 0}, 3, 6},      // Mackinac Bridge
      {{"BUFFALO", "NY", "NIAGARA FALLS", "NY", 0}, 0.5, 4},         // the Grand Island bridges
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pair.from) + " - " + c.pair.to);
    Trip trip = practical_trip(*service_, c.pair);
    ASSERT_GT(trip.tenths, 0u);
    EXPECT_GE(trip.toll_tenths / 10.0, c.least_toll_miles);
    EXPECT_LE(trip.toll_tenths / 10.0, c.most_toll_miles);
  }
}

// The long trips keep their turnpike miles.
TEST_F(InstalledDataset, PittsburghToPhiladelphiaRunsOnTheTurnpike) {
  Trip trip = practical_trip(*service_, {"PITTSBURGH", "PA", "PHILADELPHIA", "PA", 305});
  EXPECT_GT(trip.toll_tenths, trip.tenths * 8 / 10);
}

namespace {

// The route number of a named route, by its name in the route name file.
uint16_t named_route_number(const std::string& name) {
  static const std::vector<unsigned char> names = bytes_of("geocode.rtn");
  std::string padded = name;
  padded.resize(6, ' ');
  for (size_t at = 0; at + 6 <= names.size(); at += 6) {
    if (std::string(names.begin() + static_cast<long>(at),
                    names.begin() + static_cast<long>(at + 6)) == padded) {
      return static_cast<uint16_t>(5001 + at / 6);
    }
  }
  return 0;
}

}   // namespace

// Trips the roads of the other systems make: across the rivers between
// states by the bridges no numbered route crosses (the Hood River Bridge a
// toll bridge), by a bannered route, by a freeway whose route file numbers no
// exit, and by a business route to a downtown on the river.
TEST_F(InstalledDataset, TheOtherSystemsTakeTripsTheWayDriversGo) {
  enum Toll { kFree, kTolled };
  struct Case {
    CityPair pair;
    double least;   // miles
    double most;
    const char* by;   // a named route the trip takes, or nothing
    Toll toll;
  };
  const Case cases[] = {
      // The Hood River Bridge, 4 miles; Lewis and Clark Bridge, 5.
      {{"HOOD RIVER", "OR", "WHITE SALMON", "WA", 4}, 2, 10, "HRivBr", kTolled},
      {{"LONGVIEW", "WA", "RAINIER", "OR", 5}, 2, 10, "LClkBr", kFree},
      // Bridge of the Gods, 4 miles, a toll bridge: over the bridge, not by
      // access legs that meet at its state line in mid-river.
      {{"CASCADE LOCKS", "OR", "STEVENSON", "WA", 4}, 2, 10, "BoGBr", kTolled},
      // US-1A from Ellsworth: about 47 miles.
      {{"BAR HARBOR", "ME", "BANGOR", "ME", 47}, 47 * 0.9, 47 * 1.1, "US1Alt", kFree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pair.from) + " - " + c.pair.to);
    Trip trip = practical_trip(*service_, c.pair);
    ASSERT_GT(trip.tenths, 0u);
    EXPECT_GE(trip.tenths / 10.0, c.least);
    EXPECT_LE(trip.tenths / 10.0, c.most);
    if (c.by != nullptr) {
      const uint16_t by = named_route_number(c.by);
      ASSERT_NE(by, 0) << c.by;
      EXPECT_GT(trip.route_tenths[by], 0u);
    }
    EXPECT_EQ(trip.toll_tenths > 0, c.toll == kTolled);
  }
  // Davenport's business route to downtown keeps the trip to Iowa City in Iowa.
  Trip iowa = practical_trip(*service_, {"DAVENPORT", "IA", "IOWA CITY", "IA", 57});
  ASSERT_GT(iowa.tenths, 0u);
  const int home = state_index("IA");
  for (size_t s = 0; s < iowa.state_tenths.size(); ++s) {
    if (static_cast<int>(s % kTollStateOffset) != home) {
      EXPECT_EQ(iowa.state_tenths[s], 0u) << s;
    }
  }
  EXPECT_TRUE(node_in_state(*service_, iowa.from_node, home));
}

// PA-283 between Harrisburg and Lancaster is a freeway whose file labels its
// interchanges by the roads they serve: practical routes take it, not the
// Turnpike (48 miles that way, 37 by PA-283 from downtown to downtown).
// Harrisburg reaches I-83 at its exit downtown, not across the river on the
// West Shore.
TEST_F(InstalledDataset, HarrisburgToLancasterTakesTheFreewayThatNumbersNoExits) {
  Trip trip = practical_trip(*service_, {"HARRISBURG", "PA", "LANCASTER", "PA", 37});
  ASSERT_GT(trip.tenths, 0u);
  EXPECT_EQ(trip.toll_tenths, 0u);
  EXPECT_GT(trip.route_tenths[3283], 250u);
  EXPECT_NEAR(trip.tenths / 10.0, 37, 37 * 0.1);
  EXPECT_NEAR((trip.tenths - trip.access_tenths) / 10.0, 37, 37 * 0.1);
}
