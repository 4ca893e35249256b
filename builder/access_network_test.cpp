#include "builder/access_network.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "builder/place_files.h"
#include "builder/us_states.h"
#include "builder/waypoints.h"

namespace {

std::string row(const char* zip, const char* name, const char* state, double lat, double lon) {
  char b[256];
  std::snprintf(b, sizeof b, "US\t%s\t%s\tState\t%s\tCounty\t001\t\t\t%.4f\t%.4f\t4\n", zip, name, state, lat, lon);
  return b;
}

// The access pairs (node + 1, tenths) of the first place record written.
std::vector<unsigned> access_of(const std::string& table, const std::vector<NodePoint>& nodes, const char* zip) {
  BuildLog log;
  BuildResult<PlaceBuild> built = build_places_from_text(table, &log);
  EXPECT_TRUE(built) << built.error();
  const PlaceBuild places = built ? *built : PlaceBuild{};
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("wl_access_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  BuildResult<PlaceFileBytes> written = write_place_files(places, nodes, dir.string(), &log);
  EXPECT_TRUE(written) << written.error();
  std::ifstream alp_in(dir / "geocode.alp", std::ios::binary), czn_in(dir / "geocode.czn", std::ios::binary);
  std::string alp(std::istreambuf_iterator<char>(alp_in), {}), czn(std::istreambuf_iterator<char>(czn_in), {});
  std::filesystem::remove_all(dir);
  std::vector<unsigned> pairs;
  for (size_t r = 0; r * 22 + 22 <= alp.size(); ++r) {
    if (alp.compare(r * 22, 5, zip) != 0) continue;
    for (size_t k = 0; k < 3; ++k) {
      size_t at = r * 12 + k * 4;
      if (at + 4 > czn.size()) break;
      unsigned node = static_cast<unsigned char>(czn[at]) | static_cast<unsigned char>(czn[at + 1]) << 8;
      if (node != 0) pairs.push_back(node - 1);
    }
    break;
  }
  return pairs;
}

const int kNY = state_index_of("NY");
const int kCT = state_index_of("CT");

}  // namespace

// A place takes the nodes of its own state, unless it lies near the line
// and its own state has no node near: East Hampton is not reached from
// Old Saybrook, across the Sound.
TEST(AccessChoice, StaysInThePlacesStateUnlessItLiesNearTheLine) {
  struct Case {
    const char* what;
    std::string towns;
    std::vector<NodePoint> nodes;
    std::vector<unsigned> expected;   // access nodes, nearest first
  };
  const std::string east_hampton = row("11937", "East Hampton", "NY", 41.00, -72.20);
  const Case cases[] = {
      {"the other state's node is nearer, across water",
       east_hampton + row("06475", "Old Saybrook", "CT", 41.29, -72.38),
       {{41.28, -72.36, kCT}, {40.92, -72.66, kNY}},
       {1}},
      {"far from the line, the own state's node far beyond the other's",
       east_hampton + row("06475", "Old Saybrook", "CT", 41.29, -72.38),
       {{41.15, -72.20, kCT}, {41.00, -72.65, kNY}},
       {1}},
      {"near the line, the own state's node a little farther",
       row("10573", "Port Chester", "NY", 41.00, -73.66) +
           row("06830", "Greenwich", "CT", 41.02, -73.63),
       {{41.01, -73.64, kCT}, {41.05, -73.70, kNY}},
       {1}},
      {"near the line, the own state's node far away: both, so trips within the state stay in it",
       row("10573", "Port Chester", "NY", 41.00, -73.66) +
           row("06830", "Greenwich", "CT", 41.02, -73.63),
       {{41.01, -73.64, kCT}, {41.25, -73.90, kNY}},
       {0, 1}},
      {"a node at the state line belongs to both states",
       east_hampton + row("06475", "Old Saybrook", "CT", 41.29, -72.38),
       {{41.10, -72.20, kCT, {}, {}, kNY}, {40.80, -72.60, kNY}},
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string zip = c.towns.substr(3, 5);
    EXPECT_EQ(access_of(c.towns, c.nodes, zip.c_str()), c.expected);
  }
}

// Two access nodes near each other in a straight line but far apart on the
// roads have water or a mountain between them: the second is left out.
TEST(AccessChoice, LeavesOutANodeAcrossWater) {
  const std::string town = row("55604", "Grand Marais", "MN", 47.75, -90.33);
  // Node 0 on the near shore, 1 mile off; node 1 on the far shore, 6 miles
  // the other way (7 miles from node 0); node 2 the far way round.
  auto nodes_with = [](std::vector<std::pair<int, uint16_t>> shore_links) {
    std::vector<NodePoint> n = {{47.765, -90.33, 0}, {47.663, -90.33, 0}, {47.70, -89.40, 0}};
    for (NodePoint& p : n) p.state = state_index_of("MN");
    n[0].links = shore_links;
    n[0].links.push_back({2, 400});
    n[1].links = {{2, 400}};
    n[2].links = {{0, 400}, {1, 400}};
    for (auto [to, tenths] : shore_links) n[static_cast<size_t>(to)].links.push_back({0, tenths});
    return n;
  };
  EXPECT_EQ(access_of(town, nodes_with({}), "55604"), (std::vector<unsigned>{0}));
  // With a bridge of 8 miles between them both are offered.
  EXPECT_EQ(access_of(town, nodes_with({{1, 80}}), "55604"), (std::vector<unsigned>{0, 1}));
  EXPECT_EQ(network_tenths(nodes_with({}), 0, 1, 1000), 800u);
  EXPECT_EQ(network_tenths(nodes_with({}), 0, 1, 500), 501u);
}

// A chosen node that another chosen node reaches over the network for no
// more than its own access leg costs serves no trip: it gives its slot to a
// nearer node that does. The practical costs count too: where the road
// between the two is dear (a two-lane road), the node is kept.
TEST(AccessChoice, ANodeAChosenOneReachesForLessGivesItsSlotToANearerOne) {
  const std::string town = row("15001", "Aliquippa", "PA", 40.0, -80.0);
  const double mile = 1.0 / 69.09;   // degrees of latitude
  const int pa = state_index_of("PA");
  // Node 0 half a mile north on road 1; node 1 0.8 miles north on road 1,
  // 1.5 miles from node 0 by road; node 2 a mile south on road 2, 0.3 miles
  // from node 0 by road; node 3 1.4 miles east on road 3, 3 miles from node 0.
  auto nodes_with = [&](uint16_t practical_0_to_2) {
    std::vector<NodePoint> n = {{40.0 + 0.5 * mile, -80.0, pa, {1}},
                                {40.0 + 0.8 * mile, -80.0, pa, {1}},
                                {40.0 - 1.0 * mile, -80.0, pa, {2}},
                                {40.0, -80.0 + 1.4 * mile / std::cos(40.0 * 3.14159265358979 / 180.0), pa, {3}}};
    n[0].links = {{1, 15}, {2, 3}, {3, 30}};
    n[0].link_costs = {15, practical_0_to_2, 30};
    n[1].links = {{0, 15}};
    n[2].links = {{0, 3}};
    n[2].link_costs = {practical_0_to_2};
    n[3].links = {{0, 30}};
    return n;
  };
  struct Case {
    const char* what;
    uint16_t practical_0_to_2;
    std::vector<unsigned> expected;   // nearest first
  };
  const Case cases[] = {
      {"node 2, on a road of its own, is reached through node 0 for less: node 1 takes its slot", 3, {0, 1, 3}},
      {"the road to node 2 is dear on practical routes: node 2 is kept", 40, {0, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(access_of(town, nodes_with(c.practical_0_to_2), "15001"), c.expected);
  }
  const std::vector<NodePoint> nodes = nodes_with(3);
  EXPECT_TRUE(access_node_dominated(nodes, 0, 6, 2, 12));     // 2 x 6 + 3 <= 2 x 12
  EXPECT_FALSE(access_node_dominated(nodes, 0, 6, 1, 10));    // 12 + 15 > 20
  EXPECT_FALSE(access_node_dominated(nodes, 2, 12, 0, 6));    // the farther node dominates no nearer one
  std::vector<NodePoint> unlinked = nodes;
  unlinked[2].links.clear();
  unlinked[2].link_costs.clear();
  EXPECT_FALSE(access_node_dominated(unlinked, 0, 6, 2, 12));   // no links: nothing is known
}
