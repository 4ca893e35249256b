// The readable tables of data/ that the builder reads besides the sources:
// toll roads, route names, official route lengths and the program settings.
// Each is text: one entry per line, fields separated by blanks, "#" starts a
// comment.
#pragma once
#include <string>
#include <vector>

#include "base/config_file.h"
#include "builder/network_build.h"

// "toll_roads.txt": "<root>" makes a whole route file a toll road,
// "<root> <from label> <to label>" the stretch between two of its points.
bool parse_toll_roads(const std::string& text, std::vector<std::string>* whole_files,
                      std::vector<TollStretch>* stretches, std::string* error);

// "junctions.txt": "<root> <label> <root> <label>": the two points are one
// interchange.
bool parse_junctions(const std::string& text, std::vector<JoinedJunction>* junctions,
                     std::string* error);

// "route_names.txt": "<route field> <name>", name at most 6 characters.
bool parse_route_names(const std::string& text, std::vector<RouteNameOverride>* names,
                       std::string* error);

// "interstate_lengths.txt": "<route> <official miles> [<branch route> ...]":
// the route is measured over its own files and those of the branches.
struct OfficialLength {
  std::string route;
  double miles;
  std::vector<std::string> measured_routes;   // the route itself first
};
bool parse_official_lengths(const std::string& text, std::vector<OfficialLength>* lengths,
                            std::string* error);

// "wayline_settings.txt": "<setting> = <number>" for every setting of the
// configuration file, each exactly once.
bool parse_settings(const std::string& text, ConfigSettings* settings, std::string* error);

// Reads a whole file; false when it cannot be read.
bool read_text_file(const std::string& path, std::string* text);
