// Writing the network files of one network and the two network-wide files
// of the place set: the route name file and the junction name file.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/build_result.h"
#include "builder/network_build.h"
#include "routing/network_format.h"

using FileBytes = std::vector<unsigned char>;

// The bytes of .nds .lks .inx .cst .dis .sta .rte (layout in
// routing/network_format.h), in the order of kNetworkExtensions.
std::array<FileBytes, kNetworkFileCount> encode_network_files(const BuiltNetwork& network,
                                                              const std::vector<uint16_t>& costs);

// Writes <dir>/<name>.nds ... .rte. Refuses a network that breaks a limit.
BuildStatus write_network_files(const std::string& dir, const std::string& name,
                                const BuiltNetwork& network, const std::vector<uint16_t>& costs);

// Checks the limits of the network files: counts, link grouping, edge
// numbers. Empty when the network can be written.
std::string network_limit_fault(const BuiltNetwork& network, size_t cost_count);

// "geocode.rtn": the six-character route names, blank-padded, no terminators.
std::vector<unsigned char> route_name_file(const std::vector<std::string>& names);

// "geocode.nid": 15 bytes per node, the name (13, blank-padded; "" gives an
// unnamed junction) and the state abbreviation (two blanks for a state
// outside the table, -1).
std::vector<unsigned char> junction_name_file(const std::vector<std::string>& names,
                                              const std::vector<int>& states);

BuildStatus write_bytes(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> little_endian_words(const std::vector<uint16_t>& words);
