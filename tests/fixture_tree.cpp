#include "tests/fixture_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/program_state.h"
#include "builder/network_build.h"
#include "builder/hierarchy_build.h"
#include "builder/network_files.h"
#include "builder/place_files.h"
#include "builder/places_build.h"
#include "builder/us_states.h"
#include "builder/waypoints.h"
#include "places/place_format.h"
#include "places/places.h"
#include "platform/test_doubles.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "routing/route_search.h"

namespace {

struct FixtureEdge {
  uint16_t a, b;
  uint16_t cost, shortest_cost, length, state_code, route;
};

struct FixturePlace {
  std::string zip, name;
  int state = 0;
  uint16_t node[3] = {0, 0, 0};     // node + 1, 0 = empty
  uint16_t offset[3] = {0, 0, 0};
};

std::string unscore(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

int fixture_state(const std::string& abbreviation) {
  int s = state_index_of(abbreviation);
  if (s >= 0) return s;
  ADD_FAILURE() << "fixture: unknown state " << abbreviation;
  return 0;
}

uint16_t number(const std::string& text) {
  return static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 10));
}

void unload_tables() {
  free_network();
  close_place_files();
  default_search.tree_origin = 0;
}

}  // namespace

std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size() - 1;
    lines.push_back(text.substr(at, end + 1 - at));
    at = end + 1;
  }
  return lines;
}

void write_whole_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void patch_word(const std::string& path, uint32_t word_index, uint16_t value) {
  std::string bytes = read_whole_file(path);
  if (bytes.size() < 2u * word_index + 2u) bytes.resize(2u * word_index + 2u, '\0');
  bytes[2u * word_index] = static_cast<char>(value & 0xFF);
  bytes[2u * word_index + 1] = static_cast<char>(value >> 8);
  write_whole_file(path, bytes);
}

uint16_t FixtureTree::node(const std::string& name) const {
  auto it = nodes.find(name);
  if (it == nodes.end()) {
    ADD_FAILURE() << "fixture: no node " << name;
    return 0;
  }
  return it->second;
}

uint16_t FixtureTree::place(const std::string& zip) const {
  auto it = places.find(zip);
  if (it == places.end()) {
    ADD_FAILURE() << "fixture: no place with label zip " << zip;
    return 0;
  }
  return it->second;
}

std::string FixtureTree::file(const std::string& name) const { return dir + name; }

FixtureTree::~FixtureTree() {
  unload_tables();
  if (!root.empty()) {
    if (had_drive)
      setenv("WAYLINE_DRIVE", saved_drive.c_str(), 1);
    else
      unsetenv("WAYLINE_DRIVE");
  }
  if (owned) {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
}

void write_fixture_tree(FixtureTree& tree, const char* description) {
  std::vector<std::string> node_names;
  std::map<std::string, std::pair<std::string, std::string>> junctions;  // name, state
  std::vector<FixtureEdge> edges;
  std::vector<FixturePlace> place_list;
  std::vector<std::pair<std::string, std::string>> extra_zips;
  std::vector<std::string> route_names;
  bool plain = false;
  tree.nodes.clear();
  tree.places.clear();

  auto node_number = [&](const std::string& name) -> uint16_t {
    auto it = tree.nodes.find(name);
    if (it != tree.nodes.end()) return it->second;
    uint16_t n = static_cast<uint16_t>(node_names.size());
    node_names.push_back(name);
    tree.nodes[name] = n;
    return n;
  };

  std::istringstream lines(description);
  std::string line;
  while (std::getline(lines, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) continue;
    const std::string& kind = w[0];
    if (kind == "node") {
      for (size_t i = 1; i < w.size(); ++i) node_number(w[i]);
    } else if (kind == "junction" && w.size() == 4) {
      node_number(w[1]);
      junctions[w[1]] = {unscore(w[2]), w[3]};
    } else if (kind == "edge" && (w.size() == 7 || w.size() == 8)) {
      FixtureEdge e{};
      e.a = node_number(w[1]);
      e.b = node_number(w[2]);
      e.cost = number(w[3]);
      e.length = number(w[4]);
      std::string st = w[5];
      bool toll = !st.empty() && st.back() == '$';
      if (toll) st.pop_back();
      e.state_code = static_cast<uint16_t>(fixture_state(st) + (toll ? 49 : 0));
      e.route = number(w[6]);
      e.shortest_cost = w.size() == 8 ? number(w[7]) : e.cost;
      edges.push_back(e);
    } else if (kind == "place" && w.size() >= 4 && w.size() % 2 == 0 && w.size() <= 10) {
      FixturePlace p;
      p.zip = w[1];
      p.name = unscore(w[2]);
      p.state = fixture_state(w[3]);
      for (size_t i = 4, k = 0; i + 1 < w.size(); i += 2, ++k) {
        p.node[k] = w[i] == "-" ? 0 : static_cast<uint16_t>(node_number(w[i]) + 1);
        p.offset[k] = number(w[i + 1]);
      }
      place_list.push_back(p);
    } else if (kind == "zip" && w.size() == 3) {
      extra_zips.push_back({w[1], w[2]});
    } else if (kind == "routename" && w.size() == 2) {
      route_names.push_back(unscore(w[1]));
    } else if (kind == "plain" && w.size() == 1) {
      plain = true;
    } else {
      ADD_FAILURE() << "fixture: cannot read line: " << line;
    }
  }

  if (tree.root.empty()) {
    char pattern[] = "/tmp/wayline-fixture-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
      ADD_FAILURE() << "fixture: no temporary directory";
      return;
    }
    tree.root = made;
    tree.dir = tree.root + "/wayline/";
    tree.owned = true;
    std::filesystem::create_directories(tree.dir);
  }

  // Network: the builder's tables and its encoder; links grouped by node,
  // each node's links in edge order.
  const size_t n = std::max<size_t>(node_names.size(), 1);
  BuiltNetwork built;
  built.node_lat.assign(n, 0.0);
  built.node_lon.assign(n, 0.0);
  std::vector<uint16_t> cost, shortest_cost;
  for (const FixtureEdge& e : edges) {
    built.edge_from.push_back(e.a);
    built.edge_to.push_back(e.b);
    built.edge_length.push_back(e.length);
    built.edge_state.push_back(e.state_code);
    built.edge_route.push_back(e.route);
    cost.push_back(e.cost);
    shortest_cost.push_back(e.shortest_cost);
  }
  group_links(&built);
  if (edges.empty()) {
    // No zero-length file is ever loadable; an edgeless tree is not a network.
    ADD_FAILURE() << "fixture: a tree needs at least one edge";
  }
  const std::string dir = tree.root + "/wayline";
  for (const char* net_name : {"service", "shortest"}) {
    const std::vector<uint16_t>& costs = std::strcmp(net_name, "service") == 0 ? cost
                                                                               : shortest_cost;
    BuildStatus written = write_network_files(dir, net_name, built, costs);
    if (!written) ADD_FAILURE() << "fixture: " << written.error();
    const std::string hierarchy = dir + "/" + net_name + kHierarchyExtension;
    std::filesystem::remove(hierarchy);
    if (plain) continue;
    written = write_hierarchy_file(dir, net_name, built, costs, nullptr);
    if (!written) ADD_FAILURE() << "fixture: " << written.error();
  }

  // Places: records in the order of the place file, numbered from 1.
  std::vector<PlaceRecord> records;
  for (size_t i = 0; i < place_list.size(); ++i) {
    const FixturePlace& p = place_list[i];
    PlaceRecord record{p.state, padded_place_name(p.name), static_cast<int>(std::strtoul(p.zip.c_str(), nullptr, 10)),
                       {}, false, static_cast<int>(i)};
    for (int k = 0; k < 3; ++k) {
      record.access.node[k] = p.node[k];
      record.access.offset[k] = p.offset[k];
    }
    records.push_back(record);
  }
  sort_place_records(&records);
  std::vector<uint16_t> zip_index(kZipIndexEntries, 0);
  for (size_t r = 0; r < records.size(); ++r) {
    const FixturePlace& p = place_list[static_cast<size_t>(records[r].place)];
    uint16_t number_of_place = static_cast<uint16_t>(r + 1);
    tree.places[p.zip] = number_of_place;
    unsigned long z = std::strtoul(p.zip.c_str(), nullptr, 10);
    if (z < kZipEntries) zip_index[z] = number_of_place;
  }
  for (auto& [zip, label_zip] : extra_zips) {
    unsigned long z = std::strtoul(zip.c_str(), nullptr, 10);
    auto it = tree.places.find(label_zip);
    if (it == tree.places.end() || z >= kZipEntries)
      ADD_FAILURE() << "fixture: zip " << zip << " names no place " << label_zip;
    else
      zip_index[z] = it->second;
  }
  BuildResult<PlaceFileBytes> place_files = encode_place_files(records, zip_index);
  if (!place_files) {
    ADD_FAILURE() << "fixture: " << place_files.error();
  } else if (BuildStatus written = write_place_file_bytes(dir, *place_files); !written) {
    ADD_FAILURE() << "fixture: " << written.error();
  }

  // The route names (the table must not be empty) and the junction names.
  if (route_names.empty()) route_names.push_back("");
  std::vector<std::string> junction_names(node_names.size());
  std::vector<int> junction_states(node_names.size(), -1);
  for (size_t v = 0; v < node_names.size(); ++v) {
    auto it = junctions.find(node_names[v]);
    if (it == junctions.end()) continue;
    junction_names[v] = it->second.first;
    junction_states[v] = fixture_state(it->second.second);
  }
  for (const auto& [name, bytes] : {std::pair{"geocode.rtn", route_name_file(route_names)},
                                    std::pair{"geocode.nid", junction_name_file(junction_names, junction_states)}}) {
    if (BuildStatus written = write_bytes(dir + "/" + name, bytes); !written) {
      ADD_FAILURE() << "fixture: " << written.error();
    }
  }
}

void load_fixture_tree(FixtureTree& tree, const char* network_name) {
  platform::use_test_doubles();
  unload_tables();
  reset_program_state();
  if (const char* drive = std::getenv("WAYLINE_DRIVE"); drive != nullptr && !tree.had_drive) {
    tree.saved_drive = drive;
    tree.had_drive = true;
  }
  setenv("WAYLINE_DRIVE", tree.root.c_str(), 1);
  program.edition = 2;
  program.stop_limit = kMaxStops;
  program.colours = ColourSet{7, 7, 15, 1};
  std::snprintf(program.program_dir, sizeof program.program_dir, "%s", tree.dir.c_str());
  std::snprintf(program.network_name, sizeof program.network_name, "%s", network_name);
  program.batch_mode = 1;   // no progress line; a fatal error does not wait for a key
  open_place_files(program.colours);
  load_network(127);
  alloc_search_arrays();
  program.batch_mode = 0;
  default_search.tree_origin = 0;
  clear_state_mileage();
}

void install_fixture_tree(FixtureTree& tree, const char* description) {
  write_fixture_tree(tree, description);
  load_fixture_tree(tree);
}

bool use_installed_tree(FixtureTree& tree, const char* network_name) {
  std::string root = WAYLINE_TEST_DRIVE;
  std::string dir = root + "/wayline/";
  if (!std::filesystem::exists(dir + network_name + ".nds") ||
      !std::filesystem::exists(dir + "geocode.alp"))
    return false;
  tree.root = root;
  tree.dir = dir;
  tree.owned = false;
  load_fixture_tree(tree, network_name);
  return true;
}
