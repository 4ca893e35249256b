/*
 * Checks that load_network derives N and L from file lengths, rereads another network into the
 * blocks already held, and refuses files that contradict each other. Each test describes a small
 * or path-shaped road network as text, has it written to a fixture tree and loaded, then inspects
 * the global `network` and `program` state. Loads expected to fail run under exit_status_of, which
 * gives 19 for a refused installation and -1 when the load returns normally.
 */
#include "routing/network.h"
#include "routing/search_context.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/program_state.h"
#include "platform/test_doubles.h"
#include "routing/legs.h"
#include "routing/route_search.h"
#include "screen/video.h"
#include "tests/fixture_tree.h"

namespace {

// Four nodes, three edges; "shortest" costs differ from "service" costs.
const char* kSquare = R"(
  place 15201 PITTSBURGH PA a 0
  edge a b 15 12 PA 1076 12
  edge b c 30 25 PA$ 1076 25
  edge c d 8 6 OH 2022 6
)";

// Only changes the name from which load_network builds its file names; the tables in memory stay
// those of the previous network until the next load.
void set_network(const char* name) {
  std::snprintf(program.network_name, sizeof program.network_name, "%s", name);
}

bool reported_faulty_installation() {
  return platform::captured_output().find("Wayline System is not Properly Installed") !=
         std::string::npos;
}

// Five words in .nds (10 bytes) mean N = 4, and three edges with a link at either end give L = 6.
// Edge 1 is marked PA$, so its state is 36 plus the toll offset, 85.
TEST(NetworkLoad, CountsComeFromTheFileLengths) {
  FixtureTree tree;
  install_fixture_tree(tree, kSquare);
  EXPECT_EQ(read_whole_file(tree.file("service.nds")).size(), 10u);
  EXPECT_EQ(node_count(), 4);
  EXPECT_EQ(link_count(), 6);
  EXPECT_EQ(program.node_count, 4);
  EXPECT_EQ(program.link_count, 6);
  EXPECT_EQ(network.edge_cost[1], 30);
  EXPECT_EQ(network.edge_state[1], 36 + 49);
  EXPECT_EQ(network.edge_route[2], 2022);
}

TEST(NetworkLoad, TheOtherNetworkIsReadIntoTheSameBlocks) {
  FixtureTree tree;
  install_fixture_tree(tree, kSquare);
  // Installing the tree has already loaded all seven tables, so they are dropped here; otherwise
  // edge_route could not be null after the next load.
  free_network();
  program.batch_mode = 1;
  // 63 sets bits 0 to 5, every table but .rte; the 127 further down adds it.
  load_network(63);
  alloc_search_arrays();
  EXPECT_EQ(network.edge_route, nullptr);
  // The addresses are kept because a second load must refill these blocks, not allocate new ones.
  uint16_t* costs = network.edge_cost;
  SearchNode* nodes = default_search.node;

  set_network("shortest");
  load_network(127);
  alloc_search_arrays();
  EXPECT_EQ(network.edge_cost, costs);
  EXPECT_EQ(default_search.node, nodes);
  EXPECT_EQ(network.edge_cost[0], 12);
  EXPECT_EQ(network.edge_cost[1], 25);
  ASSERT_NE(network.edge_route, nullptr);
  EXPECT_EQ(network.edge_route[0], 1076);
}

// With the table already held, load_network goes through reload_file, which is given the expected
// size: 6 bytes for E = 3, where the file now has 7.
TEST(NetworkLoad, ReloadingAFileOfAnotherLengthIsFatal) {
  FixtureTree tree;
  install_fixture_tree(tree, kSquare);
  std::string bytes = read_whole_file(tree.file("shortest.dis"));
  write_whole_file(tree.file("shortest.dis"), bytes + "x");
  set_network("shortest");
  program.batch_mode = 1;
  EXPECT_EQ(platform::exit_status_of([] { load_network(127); }), 19);
  EXPECT_TRUE(reported_faulty_installation());
}

// The row is edition * 13 - 6, so edition 1 gives 7 and edition 2 gives 20. The last clear covers
// columns 2 to 45, 44 cells, and the filler must survive on both sides of them.
TEST(NetworkLoad, ProgressLineIsErasedStepByStepAndOnlyOutsideBatchMode) {
  struct Case {
    int16_t edition;
    int16_t batch_mode;
    int row;
  } cases[] = {{2, 0, 20}, {1, 0, 7}, {2, 1, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    FixtureTree tree;
    install_fixture_tree(tree, kSquare);
    screen_init();
    const std::string filler(80, 'X');
    put_text(filler.c_str(), 7, 0, static_cast<int16_t>(c.row), 0);
    program.edition = c.edition;
    program.batch_mode = c.batch_mode;
    set_network("shortest");
    load_network(127);
    std::string row = platform::screen_row(c.row);
    if (c.batch_mode != 0) {
      EXPECT_EQ(row, filler);
    } else {
      EXPECT_EQ(row.substr(0, 2), "XX");
      EXPECT_EQ(row.substr(2, 44), std::string(44, ' '));
      EXPECT_EQ(row.substr(46), std::string(34, 'X'));
    }
  }
}

// free_network sets N and L back to 0, and asking for the arrays then must leave them unallocated.
TEST(NetworkLoad, SearchArraysWaitForANetwork) {
  FixtureTree tree;
  install_fixture_tree(tree, kSquare);
  free_network();
  alloc_search_arrays();
  EXPECT_EQ(default_search.node, nullptr);
  EXPECT_EQ(node_count(), 0);
}

// The patches take a word index and a value, each just breaking one rule for N = 4, L = 6, E = 3.
// The intact node table is 0, 1, 3, 5, 6, so a 5 in word 1 exceeds the 3 after it; node 4, edge 3
// and state 98 are the first values out of range; length 31 exceeds its edge's cost of 30.
TEST(NetworkLoad, DamagedNetworkFilesAreRefused) {
  struct Damage {
    const char* what;
    void (*apply)(const FixtureTree&);
  } damages[] = {
      {"node table of odd length",
       [](const FixtureTree& t) {
         write_whole_file(t.file("service.nds"), read_whole_file(t.file("service.nds")) + "x");
       }},
      {"node table not ending at L", [](const FixtureTree& t) { patch_word(t.file("service.nds"), 4, 7); }},
      {"node table not starting at 0", [](const FixtureTree& t) { patch_word(t.file("service.nds"), 0, 1); }},
      {"node table running backwards", [](const FixtureTree& t) { patch_word(t.file("service.nds"), 1, 5); }},
      {"link to a node past N", [](const FixtureTree& t) { patch_word(t.file("service.lks"), 3, 4); }},
      {"link to an edge past E", [](const FixtureTree& t) { patch_word(t.file("service.inx"), 0, 3); }},
      {"odd number of links",
       [](const FixtureTree& t) {
         // 14 bytes would be 7 links, which cannot pair up into edges, so the size fails the test
         // for a multiple of 4.
         write_whole_file(t.file("service.lks"), read_whole_file(t.file("service.lks")) + "xx");
       }},
      {"cost table too short",
       [](const FixtureTree& t) {
         std::string b = read_whole_file(t.file("service.cst"));
         write_whole_file(t.file("service.cst"), b.substr(0, b.size() - 2));
       }},
      {"route table too long",
       [](const FixtureTree& t) {
         write_whole_file(t.file("service.rte"), read_whole_file(t.file("service.rte")) + "xx");
       }},
      {"state code past the toll states", [](const FixtureTree& t) { patch_word(t.file("service.sta"), 2, 98); }},
      {"named route past the name table", [](const FixtureTree& t) { patch_word(t.file("service.rte"), 0, 5002); }},
      {"a road longer than its cost", [](const FixtureTree& t) { patch_word(t.file("service.dis"), 1, 31); }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    FixtureTree tree;
    write_fixture_tree(tree, kSquare);
    // The damage has to come between writing the files and loading them.
    damage.apply(tree);
    platform::use_test_doubles();
    EXPECT_EQ(platform::exit_status_of([&] { load_fixture_tree(tree); }), 19);
    EXPECT_TRUE(reported_faulty_installation());
  }
}

TEST(NetworkLoad, AnUndamagedTreeWithANamedRouteLoads) {
  FixtureTree tree;
  write_fixture_tree(tree, R"(
    routename NJ_TPK
    place 08601 TRENTON NJ a 0
    edge a b 10 10 NJ$ 5001
  )");
  // Route 5001 is class 5, number 1, which the single routename entry covers.
  EXPECT_EQ(platform::exit_status_of([&] { load_fixture_tree(tree); }), -1);
  EXPECT_EQ(node_count(), 2);
}

// The longest network that loads: 32,767 nodes on one path. With edges of
// 6553.5 miles at a cost of 1 a route across it would be 2.1 billion tenths
// at a cost below UNREACHED, more than a leg's mileage or a sum of legs can
// hold: such a network is refused. With each edge costing its length, the
// longest route stays below UNREACHED tenths and is accounted exactly.
TEST(NetworkLoad, ANetworkOfCheapLongRoadsIsRefusedSoNoSumOverflows) {
  // This is kMaxNetworkNodes itself; the path's 32766 edges make 65532 links, still within
  // kMaxNetworkLinks.
  const int nodes = 32767;
  // Cost comes first, then length: 65535 over a cost of 1 is refused, while equal figures pass.
  for (const std::string road : {"1 65535", "30000 30000"}) {
    SCOPED_TRACE(road);
    // The places sit two edges apart, so the leg is 2 * 30000 = 60000 tenths, below UNREACHED at
    // 64000; a third edge would pass it.
    std::string text = "place 15201 PITTSBURGH PA n0 0\nplace 17101 HARRISBURG PA n2 0\n";
    for (int v = 0; v + 1 < nodes; ++v)
      text += "edge n" + std::to_string(v) + " n" + std::to_string(v + 1) + " " + road +
              " PA 1076\n";
    FixtureTree tree;
    write_fixture_tree(tree, text.c_str());
    platform::use_test_doubles();
    const int status = platform::exit_status_of([&] { load_fixture_tree(tree); });
    if (road == "1 65535") {
      EXPECT_EQ(status, 19);
      EXPECT_TRUE(reported_faulty_installation());
      continue;
    }
    ASSERT_EQ(status, -1);
    ASSERT_EQ(node_count(), nodes);
    program.edition = 1;
    // The mileage by state is a running sum, so it is emptied for the exact comparison below,
    // where entry 36 is PA without toll.
    clear_state_mileage();
    EXPECT_EQ(route_leg(tree.place("15201"), tree.place("17101"), 0), 60000);
    EXPECT_EQ(state_mileage.miles[36], 60000u);
  }
}

}  // namespace
