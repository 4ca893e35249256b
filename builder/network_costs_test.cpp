/*
 * Checks the edge costs, the diameter proof, the limits of the network files and the byte layout
 * of the name records on small hand-made inputs. Most of the networks come from network_of, which
 * builds the link arrays from an edge list. The proof is compared with an independent all-pairs
 * calculation, so both must agree on the same network and costs.
 */
#include "builder/network_costs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "builder/network_files.h"

namespace {

// A network from an edge list (from, to, length, kind); links in edge order.
BuiltNetwork network_of(int nodes, const std::vector<std::array<int, 4>>& edges) {
  // edge_road stays empty here, so service_costs sees no road flags unless a test fills them in.
  BuiltNetwork net;
  net.node_lat.assign(nodes, 0.0);
  net.node_lon.assign(nodes, 0.0);
  net.node_state.assign(nodes, 0);
  net.node_flags.assign(nodes, 0);
  // Each edge is entered at both of its ends under the same edge number, which makes it passable
  // both ways at one cost.
  std::vector<std::vector<std::pair<int, int>>> adjacent(nodes);
  for (size_t e = 0; e < edges.size(); ++e) {
    net.edge_from.push_back(edges[e][0]);
    net.edge_to.push_back(edges[e][1]);
    net.edge_length.push_back(static_cast<uint16_t>(edges[e][2]));
    net.edge_kind.push_back(static_cast<uint8_t>(edges[e][3]));
    net.edge_state.push_back(0);
    net.edge_route.push_back(0);
    adjacent[edges[e][0]].push_back({edges[e][1], static_cast<int>(e)});
    adjacent[edges[e][1]].push_back({edges[e][0], static_cast<int>(e)});
  }
  // first_link gets one entry more than there are nodes: the links of node v run from
  // first_link[v] up to, but not including, first_link[v + 1]. Edges 0-1 and 1-2 on three nodes
  // give 0, 1, 3, 4.
  net.first_link.push_back(0);
  for (int v = 0; v < nodes; ++v) {
    for (auto [to, e] : adjacent[v]) {
      net.link_node.push_back(static_cast<uint16_t>(to));
      net.link_edge.push_back(static_cast<uint16_t>(e));
    }
    net.first_link.push_back(static_cast<uint32_t>(net.link_node.size()));
  }
  return net;
}

// Relaxes every pair of nodes through each middle node in turn. The result is a real diameter only
// for a connected network, since an unconnected pair would keep the starting value of 1 << 30.
uint32_t brute_force_diameter(const BuiltNetwork& net, const std::vector<uint16_t>& costs) {
  size_t n = net.node_lat.size();
  // Two of these starting values add up to 1u << 31, which still fits 32 bits, so the sums below
  // cannot wrap.
  std::vector<std::vector<uint32_t>> d(n, std::vector<uint32_t>(n, 1u << 30));
  for (size_t v = 0; v < n; ++v) d[v][v] = 0;
  for (size_t e = 0; e < costs.size(); ++e) {
    // Of parallel edges the cheapest is kept, and the reverse direction is then set to the same
    // value.
    uint32_t& x = d[net.edge_from[e]][net.edge_to[e]];
    x = std::min<uint32_t>(x, costs[e]);
    d[net.edge_to[e]][net.edge_from[e]] = x;
  }
  // The middle node k has to be the outermost loop: each pass relies on the routes through all
  // smaller middle nodes being settled.
  for (size_t k = 0; k < n; ++k)
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) d[i][j] = std::min(d[i][j], d[i][k] + d[k][j]);
  uint32_t largest = 0;
  for (auto& row : d)
    for (uint32_t x : row) largest = std::max(largest, x);
  return largest;
}

}  // namespace

TEST(ServiceCosts, WeighTheLengthByTheKindOfRoad) {
  struct Case {
    int kind;
    int road;
    int length;
    uint16_t service;
  };
  const Case cases[] = {
      {kInterstate, 0, 1000, 1000},
      {kInterstateSuffixed, kRoadFreeway, 1000, 1000},
      {kUsHighway, kRoadFreeway, 1000, 1050},   // a freeway of any system comes close
      {kStateRoute, kRoadFreeway, 1000, 1050},
      {kNamedRoad, kRoadFreeway, 1000, 1050},
      {kNamedRoad, 0, 1000, 1150},   // two lanes cost more, by system
      {kUsHighway, 0, 1000, 1250},
      {kUsSuffixed, 0, 1000, 1250},
      {kStateRoute, 0, 1000, 1300},
      {kStateSuffixed, 0, 1000, 1300},
      {kInterstateBanner, 0, 1000, 1250},   // a business loop is no Interstate: its road's cost
      {kInterstateBanner, kRoadFreeway, 1000, 1050},
      {kNamedRoad, kRoadFreeway | kRoadTruckClosed, 1000, 4000},   // closed to trucks
      {kStateRoute, kRoadTruckClosed, 1000, 4000},
      {kUsHighway, 0, 1, 1},   // never free
      {kUsHighway, 0, 0, 0},
  };
  std::vector<std::array<int, 4>> edges;
  // All cases become parallel edges between the same two nodes. That does no harm, because costs
  // are worked out edge by edge and no route is searched.
  for (const Case& c : cases) edges.push_back({0, 1, c.length, c.kind});
  BuiltNetwork net = network_of(2, edges);
  // Flags are added in the order of the edges, so that case i, edge i and cost i belong together.
  for (const Case& c : cases) net.edge_road.push_back(static_cast<uint8_t>(c.road));
  std::vector<uint16_t> service = service_costs(net), shortest = shortest_costs(net);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(service[i], cases[i].service);
    EXPECT_EQ(shortest[i], cases[i].length);   // the shortest network stays pure length
  }
}

TEST(ProveRouteCosts, FindsTheLargestRouteCost) {
  // A grid with a long tail and uneven costs; the search starts at node 0.
  std::vector<std::array<int, 4>> edges;
  int side = 6;
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      int v = r * side + c;
      // The remainders spread the lengths, from 10 to 22 along a row and 10 to 26 between rows, so
      // that routes differ in cost; node 1 gets 17 to its right and 15 downwards.
      if (c + 1 < side) edges.push_back({v, v + 1, 10 + (v * 7) % 13, kInterstate});
      if (r + 1 < side) edges.push_back({v, v + side, 10 + (v * 5) % 17, kUsHighway});
    }
  }
  // The tail leaves the grid at node 17, the end of the third row. It is 500 long, more than any
  // shortest route inside the grid, so the farthest pair has node 37 at one end.
  edges.push_back({17, 36, 300, kInterstate});
  edges.push_back({36, 37, 200, kNamedRoad});
  BuiltNetwork net = network_of(side * side + 2, edges);
  for (const std::vector<uint16_t>& costs : {shortest_costs(net), service_costs(net)}) {
    // The network has 38 nodes and no node is searched twice, so a limit of 100 cannot cut the
    // proof short.
    CostProof proof = prove_route_costs(net, costs, 100);
    uint32_t truth = brute_force_diameter(net, costs);
    EXPECT_EQ(proof.largest, truth);
    EXPECT_TRUE(proof.exact);
    EXPECT_EQ(proof.bound, truth);
    EXPECT_EQ(proof.largest_edge, *std::max_element(costs.begin(), costs.end()));
  }
  // With a single search allowed, the bound still holds.
  CostProof one = prove_route_costs(net, shortest_costs(net), 1);
  // One search may leave the bound above the true diameter, so only the direction is checked.
  EXPECT_GE(one.bound, brute_force_diameter(net, shortest_costs(net)));
}

TEST(NetworkLimitFault, RefusesWhatTheFilesCannotHold) {
  BuiltNetwork ok = network_of(3, {{0, 1, 5, kInterstate}, {1, 2, 5, kInterstate}});
  // The second argument must match the two edges; a count of 1 is refused.
  EXPECT_EQ(network_limit_fault(ok, 2), "");
  EXPECT_NE(network_limit_fault(ok, 1), "");

  BuiltNetwork many = ok;
  // Only the first three nodes have links; the offsets of the others all repeat the final one, so
  // the link ranges stay in order.
  many.node_lat.assign(32768, 0.0);
  many.first_link.assign(32769, many.first_link.back());
  many.first_link[0] = 0;
  many.first_link[1] = 1;
  many.first_link[2] = 3;
  // Looking for the node count in the message makes sure that the refusal is for this reason.
  EXPECT_NE(network_limit_fault(many, 2).find("32768 nodes"), std::string::npos);

  BuiltNetwork wrong = ok;
  // Node 7 does not exist in a network of three. The copy is renewed before the next change, so
  // each refusal has one cause.
  wrong.link_node[1] = 7;
  EXPECT_NE(network_limit_fault(wrong, 2), "");
  wrong = ok;
  wrong.edge_state[0] = 98;
  EXPECT_NE(network_limit_fault(wrong, 2), "");
}

TEST(NetworkFiles, RouteAndJunctionNameRecords) {
  std::vector<unsigned char> rtn = route_name_file({"PATpk", "I-35E"});
  // Each name fills six characters, so these two five-letter names get one blank each.
  EXPECT_EQ(std::string(rtn.begin(), rtn.end()), "PATpk I-35E ");
  std::vector<unsigned char> nid = junction_name_file({"HARRISBURG", ""}, {36, 0});
  // Each record is 13 characters of name and 2 of state: ten letters and three blanks before PA,
  // then 13 blanks before AL.
  EXPECT_EQ(std::string(nid.begin(), nid.end()), "HARRISBURG   PA             AL");
  // The low byte comes first.
  EXPECT_EQ(little_endian_words({0x1234, 65535}), (std::vector<unsigned char>{0x34, 0x12, 0xFF, 0xFF}));
}
