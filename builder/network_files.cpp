/*
 * Checks a network against the file limits, serialises its tables as 16-bit little-endian words
 * and writes one file per table. write_network_files fixes the order: the limit check comes first,
 * then the tables are encoded in memory, and only then is the first file opened, so a refused
 * network leaves the disk untouched. The two name encoders stand apart: they return fixed-size
 * records and leave writing to their caller.
 */
#include "builder/network_files.h"

#include <cstdio>

#include "builder/us_states.h"
#include "routing/network_format.h"

std::vector<unsigned char> little_endian_words(const std::vector<uint16_t>& words) {
  std::vector<unsigned char> bytes;
  bytes.reserve(words.size() * 2);
  for (uint16_t w : words) {
    // Masking and shifting, not a memory copy, make the byte order the same on every host: 300
    // becomes 44, 1.
    bytes.push_back(static_cast<unsigned char>(w & 0xFF));
    bytes.push_back(static_cast<unsigned char>(w >> 8));
  }
  return bytes;
}

BuildStatus write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return build_failure("cannot create " + path);
  size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
  // fclose is called before the result is judged, so the handle is released on failure too; its
  // own result counts because buffered bytes may reach the disk only then.
  bool closed = std::fclose(file) == 0;
  if (written != bytes.size() || !closed) return build_failure("cannot write " + path);
  return {};
}

std::string network_limit_fault(const BuiltNetwork& network, size_t cost_count) {
  size_t n = network.node_lat.size();
  size_t e = network.edge_from.size();
  size_t l = network.link_node.size();
  if (n > static_cast<size_t>(kMaxNetworkNodes)) {
    return std::to_string(n) + " nodes, more than the " + std::to_string(kMaxNetworkNodes) +
           " a node file can number";
  }
  if (e > static_cast<size_t>(kMaxNetworkEdges)) {
    return std::to_string(e) + " edges, more than the " + std::to_string(kMaxNetworkEdges) +
           " the edge files can number";
  }
  if (l > static_cast<size_t>(kMaxNetworkLinks) || l != 2 * e || network.link_edge.size() != l) {
    return std::to_string(l) + " links for " + std::to_string(e) +
           " edges: there must be two per edge and at most " + std::to_string(kMaxNetworkLinks);
  }
  // The size is tested first because the two lookups after it need n + 1 entries; an empty network
  // still needs the single offset 0.
  if (network.first_link.size() != n + 1 || network.first_link[0] != 0 ||
      network.first_link[n] != l) {
    return "the first-link table does not cover the links";
  }
  for (size_t i = 0; i < n; ++i) {
    // Equal neighbours are allowed: they mark a node without links.
    if (network.first_link[i] > network.first_link[i + 1]) return "links out of node order";
  }
  for (size_t i = 0; i < l; ++i) {
    if (network.link_node[i] >= n || network.link_edge[i] >= e) return "a link names no node or edge";
  }
  if (cost_count != e || network.edge_length.size() != e || network.edge_state.size() != e ||
      network.edge_route.size() != e) {
    return "an edge table has the wrong number of entries";
  }
  for (size_t i = 0; i < e; ++i) {
    if (network.edge_state[i] >= 2 * kTollStateOffset) return "a state code beyond 97";
  }
  return "";
}

std::array<FileBytes, kNetworkFileCount> encode_network_files(const BuiltNetwork& network,
                                                              const std::vector<uint16_t>& costs) {
  // Narrows 32-bit offsets to 16 bits: 65536 would become 0 and point at the first link, so the
  // link count has to pass network_limit_fault beforehand.
  std::vector<uint16_t> first(network.first_link.begin(), network.first_link.end());
  // Position i here is paired with kNetworkExtensions[i] when writing, so a swap would put a table
  // under another extension.
  const std::vector<uint16_t>* tables[kNetworkFileCount] = {
      &first, &network.link_node, &network.link_edge, &costs,
      &network.edge_length, &network.edge_state, &network.edge_route};
  std::array<FileBytes, kNetworkFileCount> files;
  for (int i = 0; i < kNetworkFileCount; ++i) files[i] = little_endian_words(*tables[i]);
  return files;
}

BuildStatus write_network_files(const std::string& dir, const std::string& name,
                                const BuiltNetwork& network, const std::vector<uint16_t>& costs) {
  std::string fault = network_limit_fault(network, costs.size());
  if (!fault.empty()) return build_failure("network " + name + " refused: " + fault);
  std::array<FileBytes, kNetworkFileCount> files = encode_network_files(network, costs);
  for (int i = 0; i < kNetworkFileCount; ++i) {
    BuildStatus written = write_bytes(dir + "/" + name + kNetworkExtensions[i], files[i]);
    // The first failure ends the loop; files already written remain.
    if (!written) return written;
  }
  return {};
}

std::vector<unsigned char> route_name_file(const std::vector<std::string>& names) {
  std::vector<unsigned char> bytes;
  for (const std::string& name : names) {
    for (size_t k = 0; k < 6; ++k) {
      // A longer name is cut at six bytes, so the record of name i starts at byte 6 * i.
      bytes.push_back(static_cast<unsigned char>(k < name.size() ? name[k] : ' '));
    }
  }
  return bytes;
}

std::vector<unsigned char> junction_name_file(const std::vector<std::string>& names,
                                              const std::vector<int>& states) {
  std::vector<unsigned char> bytes;
  bytes.reserve(names.size() * 15);
  for (size_t v = 0; v < names.size(); ++v) {
    for (size_t k = 0; k < 13; ++k) {
      bytes.push_back(static_cast<unsigned char>(k < names[v].size() ? names[v][k] : ' '));
    }
    // Tested before the table lookup, since -1 must not index kUsStates.
    const bool known = states[v] >= 0 && states[v] < kUsStateCount;
    bytes.push_back(static_cast<unsigned char>(known ? kUsStates[states[v]].abbreviation[0] : ' '));
    bytes.push_back(static_cast<unsigned char>(known ? kUsStates[states[v]].abbreviation[1] : ' '));
  }
  return bytes;
}
