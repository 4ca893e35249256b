#include "builder/network_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "builder/route_fixture.h"

namespace {

constexpr NetworkLimits kRoomy{32767, 32767};

BuiltNetwork build(const std::vector<SourceRoute>& routes, const std::vector<TollStretch>& tolls = {},
                   NetworkLimits limits = kRoomy) {
  BuildResult<BuiltNetwork> net = build_network(NetworkSources{.routes = routes, .tolls = tolls}, limits);
  EXPECT_TRUE(net) << net.error();
  return net ? *net : BuiltNetwork{};
}

BuiltNetwork build_with_places(const std::vector<SourceRoute>& routes, const std::vector<PlacePoint>& places,
                               NetworkLimits limits) {
  BuildResult<BuiltNetwork> net = build_network(NetworkSources{.routes = routes, .places = places}, limits);
  EXPECT_TRUE(net) << net.error();
  return net ? *net : BuiltNetwork{};
}

int node_at(const BuiltNetwork& net, double lat, double lon) {
  for (size_t v = 0; v < net.node_lat.size(); ++v) {
    if (net.node_lat[v] == lat && net.node_lon[v] == lon) return static_cast<int>(v);
  }
  return -1;
}

std::vector<int> edges_at(const BuiltNetwork& net, int node) {
  std::vector<int> edges;
  for (uint32_t l = net.first_link[node]; l < net.first_link[node + 1]; ++l) {
    edges.push_back(net.link_edge[l]);
  }
  return edges;
}

int state(const char* abbreviation) { return state_index_of(abbreviation); }

}  // namespace

TEST(BuildNetwork, MergesPointsWithTheSameParsedCoordinates) {
  // Two routes cross at one point, written differently in each file.
  BuiltNetwork net = build({
      route("usai", "PA", "I-79", "pa.i079",
            pt("1", "40.0", "-80.0") + pt("I-80", "41.55479", "-80.0") + pt("9", "42.0", "-80.0")),
      route("usai", "PA", "I-80", "pa.i080",
            pt("1", "41.55479", "-81.0") + pt("I-79", "41.554790", "-80.000000") +
                pt("9", "41.55479", "-79.0")),
  });
  EXPECT_EQ(net.node_lat.size(), 5u);
  EXPECT_EQ(net.edge_from.size(), 4u);
  int junction = node_at(net, 41.55479, -80.0);
  ASSERT_GE(junction, 0);
  EXPECT_EQ(edges_at(net, junction).size(), 4u);
  EXPECT_TRUE(net.node_flags[junction] & kNodeRouteJunction);
  EXPECT_EQ(net.link_node.size(), 2 * net.edge_from.size());
}

TEST(BuildNetwork, ConcurrentRoutesAreOneEdgeSignedByTheLeadingRoute) {
  // I-76 and the turnpike share the middle stretch; the turnpike goes on alone.
  std::string shared = pt("10", "40.1", "-80.1") + pt("+s", "40.15", "-80.15") +
                       pt("20", "40.2", "-80.2");
  BuiltNetwork net = build({
      route("usai", "PA", "I-76", "pa.i076", pt("1", "40.0", "-80.0") + shared + pt("30", "40.3", "-80.1")),
      route("usapatp", "PA", "PATP", "pa.patp", pt("A", "40.0", "-80.5") + pt("B", "40.1", "-80.1") +
                                                     shared.substr(shared.find('\n') + 1) +
                                                     pt("C", "40.3", "-80.4"),
            true),
      route("usaus", "PA", "US30", "pa.us030",
            pt("X", "40.15", "-80.3") + pt("Y", "40.15", "-80.15") + pt("Z", "40.15", "-80.0")),
  });
  int at10 = node_at(net, 40.1, -80.1), at20 = node_at(net, 40.2, -80.2);
  ASSERT_GE(at10, 0);
  ASSERT_GE(at20, 0);
  // The shared stretch is split by the US 30 crossing at the shaping point of both files.
  int mid = node_at(net, 40.15, -80.15);
  ASSERT_GE(mid, 0);
  int shared_edges = 0;
  for (size_t e = 0; e < net.edge_from.size(); ++e) {
    std::set<int> ends{net.edge_from[e], net.edge_to[e]};
    if (ends.count(mid) && (ends.count(at10) || ends.count(at20))) {
      ++shared_edges;
      EXPECT_EQ(net.edge_route[e], 1076);                       // I-76 by its signs
      EXPECT_EQ(net.edge_state[e], state("PA") + 49);           // toll: the turnpike is on it
    }
  }
  EXPECT_EQ(shared_edges, 2);
  ASSERT_EQ(net.route_names.size(), 1u);
  EXPECT_EQ(net.route_names[0], "PATP");
  for (size_t e = 0; e < net.edge_from.size(); ++e) {
    if (net.edge_route[e] == 5001) {
      EXPECT_EQ(net.edge_state[e], state("PA") + 49);
    }
    if (net.edge_route[e] == 2030) {
      EXPECT_EQ(net.edge_state[e], state("PA"));
    }
  }
  // I-76 beyond the turnpike is toll-free, and its junction is a toll change.
  int at30 = node_at(net, 40.3, -80.1);
  ASSERT_GE(at30, 0);
  std::vector<int> e30 = edges_at(net, at30);
  ASSERT_EQ(e30.size(), 1u);
  EXPECT_EQ(net.edge_state[e30[0]], state("PA"));
  EXPECT_TRUE(net.node_flags[at20] & kNodeTollChange);
}

TEST(BuildNetwork, StateLinesSplitEdgesAndAreMarked) {
  BuiltNetwork net = build({
      route("usai", "OH", "I-76", "oh.i076", pt("1", "41.0", "-81.0") + pt("+x", "40.95", "-80.8") +
                                                 pt("OH/PA", "40.911074", "-80.519032")),
      route("usai", "PA", "I-76", "pa.i076", pt("OH/PA", "40.911074", "-80.519032") +
                                                 pt("+y", "40.88", "-80.43") + pt("10", "40.837503", "-80.379072")),
  });
  int line = node_at(net, 40.911074, -80.519032);
  ASSERT_GE(line, 0);
  EXPECT_TRUE(net.node_flags[line] & kNodeStateLine);
  EXPECT_FALSE(net.node_flags[line] & kNodeRouteJunction);
  std::vector<int> edges = edges_at(net, line);
  ASSERT_EQ(edges.size(), 2u);
  std::set<int> states{net.edge_state[edges[0]], net.edge_state[edges[1]]};
  EXPECT_EQ(states, (std::set<int>{state("OH"), state("PA")}));
  EXPECT_EQ(net.node_lat.size(), 3u);   // shaping points are no nodes
}

TEST(BuildNetwork, TollStretchOfAFileMakesTollChangeNodes) {
  std::string points = pt("1", "39.0", "-75.0") + pt("2", "39.1", "-75.0") + pt("3", "39.2", "-75.0") +
                       pt("4", "39.3", "-75.0") + pt("5", "39.4", "-75.0");
  std::vector<SourceRoute> routes{route("usai", "MD", "I-95", "md.i095", points)};
  // Labels may be given in either order.
  BuiltNetwork net = build(routes, {TollStretch{"md.i095", "4", "2"}});
  std::vector<int> states;
  // 39.2 has no job: the toll stretch is one edge.
  const double lats[] = {39.0, 39.1, 39.3, 39.4};
  EXPECT_LT(node_at(net, 39.2, -75.0), 0);
  for (int k = 0; k < 3; ++k) {
    int from = node_at(net, lats[k], -75.0), to = node_at(net, lats[k + 1], -75.0);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    for (size_t e = 0; e < net.edge_from.size(); ++e) {
      if (std::set<int>{net.edge_from[e], net.edge_to[e]} == std::set<int>{from, to}) {
        states.push_back(net.edge_state[e]);
      }
    }
  }
  int md = state("MD");
  EXPECT_EQ(states, (std::vector<int>{md, md + 49, md}));
  EXPECT_TRUE(net.node_flags[node_at(net, 39.1, -75.0)] & kNodeTollChange);
  EXPECT_TRUE(net.node_flags[node_at(net, 39.3, -75.0)] & kNodeTollChange);

  BuildResult<BuiltNetwork> refused =
      build_network(NetworkSources{.routes = routes, .tolls = {TollStretch{"md.i095", "2", "99"}}}, kRoomy);
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.error().find("99"), std::string::npos);
}

TEST(BuildNetwork, TheJunctionTableJoinsAnInterchangeTheFilesPlaceApart) {
  // A turnpike exit and the crossing Interstate's ramp, 0.3 miles apart,
  // neither label naming the other route.
  const std::vector<SourceRoute> routes = {
      route("usai", "PA", "I-76", "pa.i076",
            pt("236", "40.20", "-77.00") + pt("242", "40.212", "-76.875") + pt("247", "40.215", "-76.786")),
      // Its ramp ends short of the turnpike's line: the lines do not cross.
      route("usai", "PA", "I-83", "pa.i083",
            pt("38", "40.17", "-76.88") + pt("39B", "40.209", "-76.869")),
  };
  BuildResult<BuiltNetwork> apart = build_network(NetworkSources{.routes = routes}, kRoomy);
  ASSERT_TRUE(apart) << apart.error();
  EXPECT_EQ(apart->node_lat.size(), 2u);   // not joined: one route falls away as a piece of its own
  const std::vector<JoinedJunction> table = {{"pa.i076", "242", "pa.i083", "39B"}};
  BuildResult<BuiltNetwork> joined_network =
      build_network(NetworkSources{.routes = routes, .junctions = table}, kRoomy);
  ASSERT_TRUE(joined_network) << joined_network.error();
  const BuiltNetwork& joined = *joined_network;
  ASSERT_EQ(joined.node_lat.size(), 4u);
  int junction = node_at(joined, 40.212, -76.875);
  ASSERT_GE(junction, 0);
  EXPECT_EQ(edges_at(joined, junction).size(), 3u);
  EXPECT_TRUE(joined.node_flags[junction] & kNodeRouteJunction);

  BuildResult<BuiltNetwork> refused = build_network(
      NetworkSources{.routes = routes, .junctions = {{"pa.i076", "242", "pa.i083", "39C"}}}, kRoomy);
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.error().find("39C"), std::string::npos);
}

// Two routes whose lines cross without a common point: joined where each
// has a real point near the crossing, apart at an overpass or where the
// roads only run side by side.
TEST(BuildNetwork, CrossingRoutesAreJoinedWhereBothHaveAnInterchangeThere) {
  // A turnpike running east, crossed by a north-south Interstate at about
  // (40.000, -77.000); the turnpike's exit lies 0.4 miles east of the
  // crossing, the Interstate's 0.3 miles north.
  const std::string turnpike = pt("A", "40.0", "-77.5") + pt("259", "40.0", "-76.9925") + pt("B", "40.0", "-76.5");
  struct Case {
    const char* name;
    std::string crossing;
    bool joined;
  };
  const Case cases[] = {
      {"an interchange", pt("76", "39.5", "-77.0") + pt("77", "40.0044", "-77.0") + pt("78", "40.5", "-77.0"), true},
      {"an overpass: only shaping points near the crossing",
       pt("76", "39.5", "-77.0") + pt("+x", "40.0044", "-77.0") + pt("78", "40.5", "-77.0"), false},
      {"the real point too far from the crossing",
       pt("76", "39.5", "-77.0") + pt("77", "40.02", "-77.0") + pt("78", "40.5", "-77.0"), false},
      {"roads side by side crossing at a slant",
       pt("76", "39.98", "-77.2") + pt("77", "40.0005", "-76.995") + pt("78", "40.01", "-76.5"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuiltNetwork net = build({route("usasf", "PA", "PATpk", "pa.patpk", turnpike),
                              route("usai", "PA", "I-4", "pa.i004", c.crossing)});
    // Joined: one network of both routes; apart: one route falls away.
    EXPECT_EQ(net.node_lat.size(), c.joined ? 5u : 2u);
    if (c.joined) {
      int junction = node_at(net, 40.0, -76.9925);
      if (junction < 0) junction = node_at(net, 40.0044, -77.0);
      ASSERT_GE(junction, 0);
      EXPECT_EQ(edges_at(net, junction).size(), 4u);
    }
  }
}

TEST(BuildNetwork, CompactionKeepsOnlyTheNodesWithAJob) {
  // One route with exits at 1, 2, 4, 7, 8 degrees east of its start.
  std::string points;
  for (const char* lon : {"-90", "-89", "-88", "-86", "-83", "-82", "-80"}) {
    points += pt(lon, "35.0", lon);
  }
  std::vector<SourceRoute> routes{route("usai", "TN", "I-40", "tn.i040", points)};
  // Without places, the exits do no work: one edge from end to end.
  BuiltNetwork all = build(routes);
  EXPECT_EQ(all.node_lat.size(), 2u);
  EXPECT_EQ(all.edge_from.size(), 1u);
  EXPECT_EQ(all.core_node_count, 2);
  EXPECT_EQ(all.interchange_candidates, 5);

  // Places get the interchanges nearest them, the one that brings them
  // nearest first: two places near -82, one near -89.
  std::vector<PlacePoint> places{{35.1, -82.1}, {34.9, -81.9}, {35.05, -89.0}};
  BuiltNetwork near = build_with_places(routes, places, NetworkLimits{3, 32767});
  EXPECT_GE(node_at(near, 35.0, -82), 0);
  EXPECT_EQ(near.interchanges_near_places, 1);
  near = build_with_places(routes, places, NetworkLimits{32767, 32767});
  EXPECT_GE(node_at(near, 35.0, -89), 0);
  EXPECT_EQ(near.node_lat.size(), 4u);   // room left over stays unused
  EXPECT_LT(node_at(near, 35.0, -86), 0);
  // A place nearest an end of the road wants nothing.
  near = build_with_places(routes, {{35.0, -90.2}}, NetworkLimits{3, 32767});
  EXPECT_EQ(near.interchanges_near_places, 0);

  BuildResult<BuiltNetwork> none = build_network(NetworkSources{.routes = routes}, NetworkLimits{1, 32767});
  EXPECT_FALSE(none);
  EXPECT_NE(none.error().find("at most 1 nodes"), std::string::npos) << none.error();
}

TEST(BuildNetwork, KeepsOnlyTheLargestPieceAndSaysWhatWasDropped) {
  BuiltNetwork net = build({
      route("usai", "TX", "I-10", "tx.i010", pt("1", "30.0", "-95.0") + pt("2", "30.0", "-96.0") +
                                                 pt("3", "30.0", "-97.0")),
      route("usai", "TX", "I-45", "tx.i045", pt("1", "29.0", "-95.5") + pt("I-10", "30.0", "-96.0")),
      route("usaus", "TX", "US90", "tx.us090", pt("A", "32.0", "-100.0") + pt("B", "32.1", "-100.0")),
  });
  EXPECT_EQ(net.node_lat.size(), 4u);
  EXPECT_LT(node_at(net, 32.0, -100.0), 0);
  bool noted = false;
  for (const std::string& note : net.notes) {
    if (note.find("tx.us090") != std::string::npos && note.find("2 points") != std::string::npos) {
      noted = true;
    }
  }
  EXPECT_TRUE(noted);
}

TEST(BuildNetwork, LengthsRunOverEveryPointInTenths) {
  // A right angle through a shaping point: the length follows the bend,
  // stretched by the correction for the curves between the points.
  BuiltNetwork net = build({route("usai", "KS", "I-70", "ks.i070",
                                  pt("1", "39.0", "-98.0") + pt("+bend", "39.0", "-97.0") +
                                      pt("2", "40.0", "-97.0"))});
  ASSERT_EQ(net.edge_length.size(), 1u);
  double miles = great_circle_miles(39, -98, 39, -97) + great_circle_miles(39, -97, 40, -97);
  EXPECT_EQ(net.edge_length[0],
            static_cast<uint16_t>(miles * kLengthCorrection[kInterstate] * 10 + 0.5));
}

TEST(BuildNetwork, ARingGetsANodeInsideAndNoEdgeBackToItsOwnNode) {
  BuiltNetwork net = build({route("usai", "TN", "I-440", "tn.i440",
                                  pt("1", "36.0", "-86.0") + pt("2", "36.1", "-86.0") +
                                      pt("3", "36.1", "-86.1") + pt("4", "36.0", "-86.1") +
                                      pt("1", "36.0", "-86.0"))},
                           {}, NetworkLimits{2, 2});
  ASSERT_EQ(net.edge_from.size(), 2u);
  for (size_t e = 0; e < net.edge_from.size(); ++e) EXPECT_NE(net.edge_from[e], net.edge_to[e]);
}

TEST(RouteFilesMiles, SumsTheRouteWithItsBranches) {
  std::vector<SourceRoute> routes{
      route("usai", "TX", "I-35", "tx.i035", pt("1", "30.0", "-97.0") + pt("2", "31.0", "-97.0")),
      route("usai", "TX", "I-35E", "tx.i035e", pt("1", "31.0", "-97.0") + pt("2", "32.0", "-97.0")),
      route("usai", "TX", "I-35W", "tx.i035w", pt("1", "31.0", "-97.5") + pt("2", "32.0", "-97.5")),
  };
  double one = great_circle_miles(30, -97, 31, -97);
  EXPECT_NEAR(route_files_miles(routes, {"I-35"}, "usai"), one, 1e-9);
  EXPECT_NEAR(route_files_miles(routes, {"I-35", "I-35E"}, "usai"), 2 * one, 1e-6);
}

TEST(BuildNetwork, JoinsAJunctionTheFilesPlaceALittleApart) {
  // US 22 labels its point "I-76"; the turnpike's exit lies 0.3 miles away.
  std::vector<SourceRoute> routes{
      route("usai", "PA", "I-76", "pa.i076",
            pt("48", "40.40", "-79.90") + pt("57", "40.436001", "-79.749168") + pt("67", "40.31", "-79.67")),
      route("usaus", "PA", "US22", "pa.us022",
            pt("A", "40.50", "-79.75") + pt("B +I-76(57)", "40.4400", "-79.7450") + pt("C", "40.40", "-79.60")),
      route("usaus", "PA", "US19", "pa.us019",   // names a route that lies far away: no join
            pt("X", "41.00", "-80.00") + pt("I-76", "41.10", "-80.00") + pt("B", "40.50", "-79.75")),
  };
  BuiltNetwork net = build(routes);
  int junction = node_at(net, 40.436001, -79.749168);
  ASSERT_GE(junction, 0);
  EXPECT_EQ(edges_at(net, junction).size(), 4u);
  EXPECT_LT(node_at(net, 40.44, -79.745), 0);
  EXPECT_EQ(net.core_node_count, 6);   // ends 48, 67, A (where US 19 ends too), C, X; the junction
}

// What kind of road an edge is: a freeway where its points number exits,
// closed to trucks where the table says so, whatever its route.
TEST(BuildNetwork, EdgesKnowTheirKindOfRoad) {
  const std::vector<SourceRoute> routes = {
      // A US highway: a freeway bypass with numbered exits, then two lanes.
      route("usaus", "NY", "US6", "ny.us006",
            pt("NY17", "41.30", "-74.20") + pt("1", "41.30", "-74.10") +
                pt("+x", "41.31", "-74.05") + pt("2", "41.30", "-74.00") +
                pt("3", "41.30", "-73.90") + pt("MainSt", "41.30", "-73.80") +
                pt("ElmSt", "41.30", "-73.75") + pt("PineRd", "41.30", "-73.72") +
                pt("OakRd", "41.30", "-73.70")),
      // A junction at exit 3: the bypass and the two-lane road are edges of their own.
      route("usaus", "NY", "US9", "ny.us009",
            pt("US6", "41.30", "-73.90") + pt("End", "41.50", "-73.90")),
      route(
          "usasf", "NY", "PalIntPkwy", "ny.palintpkwy",
          pt("NY17", "41.30", "-74.20") + pt("9", "41.10", "-74.10") + pt("5", "41.00", "-74.00")),
      // A freeway that numbers no exit: the freeway stretches name it.
      route("usany", "NY", "NY99", "ny.ny099",
            pt("US9", "41.50", "-73.90") + pt("MapleRd", "41.60", "-73.90") +
                pt("BirchRd", "41.70", "-73.90")),
  };
  // Nodes where the kind changes; truck closed from exit 9 on.
  BuildResult<BuiltNetwork> built = build_network(
      NetworkSources{.routes = routes,
                     .truck_closed = {TollStretch{"ny.palintpkwy", "9", "5"}},
                     .freeways = {TollStretch{"ny.ny099", "", ""}}},
      kRoomy);
  ASSERT_TRUE(built) << built.error();
  const BuiltNetwork& net = *built;
  auto road_between = [&](double lat1, double lon1, double lat2, double lon2) {
    int a = node_at(net, lat1, lon1), b = node_at(net, lat2, lon2);
    for (size_t e = 0; e < net.edge_from.size(); ++e) {
      if (std::set<int>{net.edge_from[e], net.edge_to[e]} == std::set<int>{a, b}) return static_cast<int>(net.edge_road[e]);
    }
    return -1;
  };
  int bypass = -1;
  for (size_t e = 0; e < net.edge_from.size(); ++e) {
    if (net.edge_route[e] == 2006 && (net.edge_road[e] & kRoadFreeway)) bypass = static_cast<int>(e);
  }
  EXPECT_GE(bypass, 0);   // the stretch between numbered exits
  EXPECT_EQ(road_between(41.10, -74.10, 41.00, -74.00), kRoadFreeway | kRoadTruckClosed);
  EXPECT_EQ(road_between(41.30, -74.20, 41.10, -74.10), kRoadFreeway);
  int two_lane = -1;
  for (size_t e = 0; e < net.edge_from.size(); ++e) {
    if (net.edge_route[e] == 2006 && !(net.edge_road[e] & kRoadFreeway)) two_lane = static_cast<int>(e);
  }
  EXPECT_GE(two_lane, 0);   // past the last exit, the road has names again
  EXPECT_EQ(road_between(41.50, -73.90, 41.70, -73.90), kRoadFreeway);
}

// ---- The network's stages, each alone --------------------------------------

TEST(NetworkStages, JoinPointsMergesSharedCoordinatesAndNamedRoutesPlacedApart) {
  // I-79's point "I-80" lies 0.2 miles from I-80's own interchange point.
  const std::vector<SourceRoute> routes = {
      route("usai", "PA", "I-79", "pa.i079", pt("1", "40.0", "-80.0") + pt("I-80", "41.553", "-80.0") +
                                                 pt("9", "42.0", "-80.0")),
      route("usai", "PA", "I-80", "pa.i080", pt("1", "41.55", "-81.0") + pt("I-79", "41.55", "-80.0") +
                                                 pt("9", "41.55", "-79.0") + pt("10", "42.0", "-80.0")),
  };
  BuildResult<JoinedPoints> joined = join_points(routes, {});
  ASSERT_TRUE(joined) << joined.error();
  // Seven waypoints, of which "9" of I-79 and "10" of I-80 share coordinates.
  EXPECT_EQ(joined->lat.size(), 6u);
  EXPECT_EQ(joined->file_points[0][2], joined->file_points[1][3]);
  // The label naming I-80 joins the two interchange points.
  EXPECT_EQ(joined->file_points[0][1], joined->file_points[1][1]);
  EXPECT_NE(joined->file_points[0][0], joined->file_points[1][0]);
  ASSERT_EQ(joined->notes.size(), 3u);
  EXPECT_NE(joined->notes[0].find("(within 1 mile): 1"), std::string::npos) << joined->notes[0];

  BuildResult<JoinedPoints> refused = join_points(routes, {{"pa.i079", "1", "pa.i080", "99"}});
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.error().find("pa.i080 99: label not found"), std::string::npos) << refused.error();
}

TEST(NetworkStages, CompactNetworkKeepsTheNodesWithAJobAndTheLargestPiece) {
  NetworkSources sources{.routes = {
      // Five points, no job for the middle three: one chain.
      route("usai", "TN", "I-40", "tn.i040", pt("1", "35.0", "-90.0") + pt("2", "35.0", "-89.0") +
                                                 pt("3", "35.0", "-88.0") + pt("4", "35.0", "-87.0") +
                                                 pt("5", "35.0", "-86.0")),
      // A ring of its own, touching nothing: a piece that falls away.
      route("usaus", "TX", "US1", "tx.us001", pt("A", "30.0", "-95.0") + pt("B", "30.1", "-95.0") +
                                                 pt("C", "30.1", "-95.1") + pt("A", "30.0", "-95.0")),
  }};
  BuildResult<JoinedPoints> joined = join_points(sources.routes, {});
  ASSERT_TRUE(joined) << joined.error();
  BuildResult<CompactNetwork> compact = compact_network(sources, std::move(*joined));
  ASSERT_TRUE(compact) << compact.error();
  ASSERT_EQ(compact->chains.size(), 1u);
  EXPECT_EQ(compact->chains[0].points.size(), 5u);
  EXPECT_EQ(compact->core_node_count, 2);
  EXPECT_EQ(compact->core_edge_count, 1);
  EXPECT_NEAR(compact->chains[0].cum.back(), 4 * great_circle_miles(35.0, -90.0, 35.0, -89.0), 1e-9);
  std::string notes;
  for (const std::string& n : compact->notes) notes += n + "\n";
  EXPECT_NE(notes.find("dropped, not connected: 3 points on tx.us001"), std::string::npos) << notes;

  // A toll stretch naming a label the file lacks stops the stage.
  sources.tolls = {TollStretch{"tn.i040", "2", "77"}};
  BuildResult<CompactNetwork> refused = compact_network(sources, *join_points(sources.routes, {}));
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.error().find("tn.i040 2 77"), std::string::npos) << refused.error();
}

TEST(NetworkStages, PlaceInterchangesStayWithinTheRoomTheLimitsLeave) {
  std::string points;
  for (const char* lon : {"-90", "-89", "-88", "-87", "-86"}) points += pt(lon, "35.0", lon);
  NetworkSources sources{.routes = {route("usai", "TN", "I-40", "tn.i040", points)},
                         .places = {{35.1, -89.0}, {35.1, -88.0}, {35.1, -87.0}}};
  auto compacted = [&] { return *compact_network(sources, *join_points(sources.routes, {})); };
  struct Case {
    NetworkLimits limits;
    int32_t added;
  };
  // Two nodes and one edge already; each interchange takes one of each.
  for (const Case& c : {Case{{2, 100}, 0}, Case{{4, 100}, 2}, Case{{100, 2}, 1}, Case{{100, 100}, 3}}) {
    SCOPED_TRACE(c.limits.max_nodes * 1000 + c.limits.max_edges);
    CompactNetwork net = compacted();
    add_place_interchanges(sources, c.limits, &net);
    EXPECT_EQ(net.interchanges_near_places, c.added);
    EXPECT_EQ(net.chains[0].splits.size(), static_cast<size_t>(c.added));
    EXPECT_EQ(net.interchange_candidates, 3);
    // A second pass finds no more room.
    add_place_interchanges(sources, c.limits, &net);
    EXPECT_EQ(net.chains[0].splits.size(), static_cast<size_t>(c.added));
    BuildResult<BuiltNetwork> laid = lay_out_network(sources, net);
    ASSERT_TRUE(laid) << laid.error();
    EXPECT_EQ(laid->node_lat.size(), static_cast<size_t>(2 + c.added));
    EXPECT_EQ(laid->edge_from.size(), static_cast<size_t>(1 + c.added));
  }
}

// A town a freeway passes, its exit no node and the freeway's nodes miles
// away, gets that exit before a place whose leg it would shorten more: its
// access leg would run beside the freeway, or over the pass where the
// freeway winds. Only a town of kPassingTownPopulation or more.
TEST(NetworkStages, ATownAFreewayPassesGetsItsExitFirst) {
  // Exits every degree east of 85.09 W; the town 0.35 miles from the exit
  // at 85 W, 5 miles from the freeway's end; a village 14 miles off the exit
  // at 83 W, 120 miles from either end.
  std::string points = pt("1", "35.0", "-85.09");
  for (const char* lon : {"-85", "-84", "-83", "-82", "-81", "-80"})
    points += pt(lon + 1, "35.0", lon);
  struct Case {
    int64_t population;
    double exit_lon;   // of the one interchange there is room for
  };
  for (const Case& c :
       {Case{kPassingTownPopulation, -85.0}, Case{kPassingTownPopulation - 1, -83.0}}) {
    SCOPED_TRACE(c.population);
    NetworkSources sources{
        .routes = {route("usai", "TN", "I-40", "tn.i040", points)},
        .places = {{35.005, -85.0, state("TN"), c.population}, {35.2, -83.0, state("TN")}}};
    CompactNetwork net = *compact_network(sources, *join_points(sources.routes, {}));
    add_place_interchanges(sources, NetworkLimits{3, 100}, &net);
    ASSERT_EQ(net.chains[0].splits.size(), 1u);
    EXPECT_EQ(net.points[static_cast<size_t>(
                             net.chains[0].points[static_cast<size_t>(net.chains[0].splits[0])])]
                  .lon,
              c.exit_lon);
    EXPECT_EQ(net.interchanges_at_passing_towns, c.exit_lon == -85.0 ? 1 : 0);
  }
}

// A city a freeway passes a little farther off gets the exit nearest it
// where entering at the freeway's own nodes would cost a trip that passes
// the exit more than kPassingCityExtraMiles, though a node of another road
// (a bridge's end downtown) lies nearer the city than the exit.
TEST(NetworkStages, ACityAFreewayPassesGetsItsExitWhateverRoadEndsNearIt) {
  struct Case {
    int64_t population;
    const char* city_lon;   // the city 1.4 miles north of the freeway
    double exit_lon;        // of the exit it gets; 0 for none
  };
  const Case cases[] = {
      {kPassingCityPopulation, "-76.94", -76.94},       // 3.2 miles on from the freeway's end
      {kPassingCityPopulation - 1, "-76.94", 0},        // a town: exit 1.4 miles off, a node 0.3
      {kPassingCityPopulation, "-76.985", 0},           // the freeway's end 1 mile back along it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.city_lon);
    const double city_lon = std::atof(c.city_lon);
    // The bridge runs from the freeway's end to 0.35 miles north of the city.
    char bridge_lon[16];
    std::snprintf(bridge_lon, sizeof bridge_lon, "%.3f", city_lon);
    NetworkSources sources{
        .routes = {route("usai", "PA", "I-83", "pa.i083",
                         pt("1", "40.0", "-77.0") + pt("2", "40.0", "-76.98") + pt("3", "40.0", "-76.94") +
                             pt("4", "40.0", "-76.0")),
                   route("usasf", "PA", "HarTayBri", "pa.hartaybri",
                         pt("I-83", "40.0", "-77.0") + pt("FroSt", "40.025", bridge_lon))},
        .places = {{40.02, city_lon, state("PA"), c.population}}};
    CompactNetwork net = *compact_network(sources, *join_points(sources.routes, {}));
    add_place_interchanges(sources, NetworkLimits{100, 100}, &net);
    const NetworkChain* freeway = nullptr;
    for (const NetworkChain& chain : net.chains) {
      if (chain.points.size() > 2) freeway = &chain;
    }
    ASSERT_NE(freeway, nullptr);
    std::vector<double> exits;
    for (int k : freeway->splits) exits.push_back(net.points[static_cast<size_t>(freeway->points[static_cast<size_t>(k)])].lon);
    EXPECT_EQ(exits, c.exit_lon == 0 ? std::vector<double>{} : std::vector<double>{c.exit_lon});
    EXPECT_EQ(net.interchanges_at_passing_towns, c.exit_lon == 0 ? 0 : 1);
  }
}

TEST(NetworkStages, GroupLinksListsEachNodesLinksInEdgeOrder) {
  BuiltNetwork net;
  net.node_lat.assign(4, 0.0);
  net.node_lon.assign(4, 0.0);
  net.edge_from = {0, 1, 2, 0};
  net.edge_to = {1, 2, 0, 3};
  group_links(&net);
  EXPECT_EQ(net.first_link, (std::vector<uint32_t>{0, 3, 5, 7, 8}));
  EXPECT_EQ(net.link_node, (std::vector<uint16_t>{1, 2, 3, 0, 2, 1, 0, 0}));
  EXPECT_EQ(net.link_edge, (std::vector<uint16_t>{0, 2, 3, 0, 1, 1, 2, 3}));
}
