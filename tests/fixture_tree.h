// Small installed trees for tests: a whole "\wayline" directory (both
// networks and every geocode file) written from a few lines of text into a
// temporary directory, by the data set builder's own encoders, and loaded
// with the program's own loaders.
//
//   FixtureTree tree;
//   install_fixture_tree(tree, R"(
//     junction b HARRISBURG PA
//     edge a b 10 5 PA 1076          # cost length state route
//     edge b c 8 4 PA$ 1076          # "$" after the state: a toll road
//     place 15201 PITTSBURGH PA a 3  # zip name state, then (node offset) pairs
//     place 17101 HARRISBURG PA c 0 b 2
//   )");
//   uint16_t from = tree.place("15201"), to = tree.place("17101");
//
// Description, one statement per line, words separated by blanks, "#" starts
// a comment; an underscore inside a name stands for a blank (NEW_YORK):
//
//   node a b c ...               numbers nodes in this order (optional: a node is
//                                otherwise numbered when first named anywhere)
//   junction NODE NAME ST        junction name of NODE (others stay unnamed)
//   edge A B COST LEN ST[$] ROUTE [SHORTEST]
//                                one road segment; edges are numbered in the
//                                order of their lines, and each node's links
//                                follow that order too. COST is the search cost
//                                on both networks unless SHORTEST gives the one
//                                of "shortest". ROUTE is class x 1000 + number.
//   place ZIP NAME ST [NODE OFFSET]...
//                                a place with up to three access pairs; NODE "-"
//                                is an empty pair. Places are numbered in the
//                                order of the place file (state, initial, name),
//                                so ask tree.place(zip) for a place's number.
//   zip ZIP LABELZIP             another zip code of the place labelled LABELZIP
//   routename TEXT               the next route name (class 5 number 1, 2, ...)
//   plain                        no hierarchy files: both networks are routed
//                                by the plain search alone (otherwise each
//                                network's hierarchy is written beside it)
//
// install_fixture_tree switches the platform layer to its test doubles (so
// set up keys and screens after it), resets `program` (edition 2, network
// "service", program_dir the tree), points WAYLINE_DRIVE at the tree, and
// loads it with open_place_files, load_network(127) and alloc_search_arrays
// (in batch mode, so no progress line is drawn and a fatal error, which
// throws platform::ProgramExit under the doubles, does not wait for a key).
// The destructor unloads the tables, restores WAYLINE_DRIVE and removes the
// directory. Loading a fixture replaces whatever tree was loaded before.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "routing/legs.h"   // state_mileage, which most fixture tests read

struct FixtureTree {
  std::string root;   // drive root: WAYLINE_DRIVE while installed
  std::string dir;    // root + "/wayline/", the program directory
  std::map<std::string, uint16_t> nodes;   // node name -> node number
  std::map<std::string, uint16_t> places;  // label zip -> place number
  bool owned = false;                      // the directory is removed at the end
  std::string saved_drive;
  bool had_drive = false;

  uint16_t node(const std::string& name) const;    // fails the test if unknown
  uint16_t place(const std::string& zip) const;    // fails the test if unknown
  std::string file(const std::string& name) const; // dir + name

  FixtureTree() = default;
  FixtureTree(const FixtureTree&) = delete;
  FixtureTree& operator=(const FixtureTree&) = delete;
  ~FixtureTree();
};

// Writes the tree only (for tests that damage a file before loading).
void write_fixture_tree(FixtureTree& tree, const char* description);
// Loads a written tree as install_fixture_tree does, with the network named.
void load_fixture_tree(FixtureTree& tree, const char* network_name = "service");
// write_fixture_tree and load_fixture_tree.
void install_fixture_tree(FixtureTree& tree, const char* description);

// The data set installed in this build's drive (WAYLINE_TEST_DRIVE), loaded
// like a fixture with the network named; false (nothing loaded) when the
// data set is not installed there, so the caller can skip.
bool use_installed_tree(FixtureTree& tree, const char* network_name);

// Test file helpers: the whole file, and 16-bit words written at a word index.
std::string read_whole_file(const std::string& path);
// The lines of a text, each with its line end; a last line without one as it is.
std::vector<std::string> lines_of(const std::string& text);
void write_whole_file(const std::string& path, const std::string& bytes);
void patch_word(const std::string& path, uint32_t word_index, uint16_t value);
