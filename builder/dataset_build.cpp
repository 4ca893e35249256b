#include "builder/dataset_build.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "builder/data_tables.h"
#include "builder/network_build.h"
#include "builder/network_costs.h"
#include "builder/network_files.h"
#include "builder/node_points.h"
#include "builder/places_build.h"
#include "builder/screen_sources.h"
#include "builder/us_states.h"
#include "config/config_file.h"
#include "places/place_format.h"
#include "routing/network_format.h"

namespace fs = std::filesystem;

namespace {

// A junction is named after the nearest place within this distance.
constexpr double kJunctionNameMiles = 8.0;
// Full searches the cost proof may take per network.
constexpr int kProofSearches = 400;

std::string format(const char* fmt, double a) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, fmt, a);
  return buffer;
}

// The largest access offset of the place access file, in tenths.
bool largest_access_offset(const std::string& path, uint32_t* largest, std::string* error) {
  std::string bytes;
  if (!read_text_file(path, &bytes)) {
    *error = "cannot read " + path;
    return false;
  }
  *largest = 0;
  for (size_t at = 0; at + 12 <= bytes.size(); at += 12) {
    for (int pair = 0; pair < 3; ++pair) {
      size_t o = at + static_cast<size_t>(pair) * 4;
      uint32_t node = static_cast<unsigned char>(bytes[o]) |
                      static_cast<unsigned char>(bytes[o + 1]) << 8;
      uint32_t offset = static_cast<unsigned char>(bytes[o + 2]) |
                        static_cast<unsigned char>(bytes[o + 3]) << 8;
      if (node != 0) *largest = std::max(*largest, offset);
    }
  }
  return true;
}

bool install_screens(const std::string& data_dir, const std::string& out_dir,
                     std::vector<std::string>* report, std::string* error) {
  fs::path dir = fs::path(data_dir) / "screens";
  std::vector<std::string> sources;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
      std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && name.size() > 4 && name.ends_with(".txt")) {
        sources.push_back(name);
      }
    }
  }
  std::sort(sources.begin(), sources.end());
  int installed = 0;
  for (const std::string& source : sources) {
    std::string installed_name = source.substr(0, source.size() - 4);
    ScreenSourceKind kind;
    if (!screen_source_kind(installed_name, &kind)) {
      if (installed_name.ends_with(".mnu")) {
        *error = "screens/" + source + ": no record width is known for this menu file";
        return false;
      }
      continue;   // notes such as README.txt
    }
    std::string text;
    if (!read_text_file((dir / source).string(), &text)) {
      *error = "cannot read " + (dir / source).string();
      return false;
    }
    std::vector<unsigned char> bytes;
    std::string why;
    if (!convert_screen_source(text, kind, &bytes, &why)) {
      *error = "screens/" + source + ": " + why;
      return false;
    }
    if (!write_bytes(out_dir + "/" + installed_name, bytes, error)) return false;
    ++installed;
  }
  report->push_back("screen and menu files: " + std::to_string(installed));
  return true;
}

}  // namespace

bool read_highway_sources(const std::string& highways_dir,
                          const std::vector<std::string>& toll_systems,
                          std::vector<SourceRoute>* routes, std::vector<std::string>* report,
                          std::string* error) {
  fs::path systems = fs::path(highways_dir) / "_systems";
  std::vector<std::string> lists;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(systems, ec)) {
    std::string name = entry.path().filename().string();
    if (name.ends_with(".csv") && !name.ends_with("_con.csv")) lists.push_back(name);
  }
  if (ec || lists.empty()) {
    *error = "no system lists in " + systems.string();
    return false;
  }
  std::sort(lists.begin(), lists.end());
  std::vector<RouteFile> files;
  for (const std::string& list : lists) {
    std::string text;
    if (!read_text_file((systems / list).string(), &text)) {
      *error = "cannot read " + (systems / list).string();
      return false;
    }
    std::string system = list.substr(0, list.size() - 4);
    bool toll = std::find(toll_systems.begin(), toll_systems.end(), system) != toll_systems.end();
    std::string why;
    if (!parse_system_list(text, toll, &files, &why)) {
      *error = list + ": " + why;
      return false;
    }
  }
  std::sort(files.begin(), files.end(),
            [](const RouteFile& a, const RouteFile& b) { return a.root < b.root; });
  int bad_lines = 0, missing = 0;
  for (const RouteFile& file : files) {
    fs::path path = fs::path(highways_dir) / file.region / file.system / (file.root + ".wpt");
    std::string text;
    if (!read_text_file(path.string(), &text)) {
      ++missing;
      report->push_back("dropped, no waypoint file: " + path.string());
      continue;
    }
    int bad = 0;
    SourceRoute route{file, parse_waypoints(text, &bad)};
    bad_lines += bad;
    if (bad > 0) {
      report->push_back("skipped " + std::to_string(bad) + " unreadable lines in " + file.root);
    }
    if (route.points.size() < 2) {
      report->push_back("dropped, fewer than two points: " + file.root);
      continue;
    }
    routes->push_back(std::move(route));
  }
  report->push_back("route files: " + std::to_string(routes->size()) + " read, " +
                    std::to_string(missing) + " missing");
  return true;
}

bool build_dataset(const DatasetPaths& paths, std::vector<std::string>* report,
                   std::string* error) {
  std::string text;
  std::vector<std::string> whole_files;
  std::vector<TollStretch> stretches;
  std::vector<RouteNameOverride> names;
  std::vector<JoinedJunction> junctions;
  std::vector<OfficialLength> official;
  ConfigSettings settings{};
  std::string data = paths.data_dir + "/";
  if (!read_text_file(data + "toll_roads.txt", &text) ||
      !parse_toll_roads(text, &whole_files, &stretches, error)) {
    if (error->empty()) *error = "cannot read " + data + "toll_roads.txt";
    return false;
  }
  if (!read_text_file(data + "junctions.txt", &text) ||
      !parse_junctions(text, &junctions, error)) {
    if (error->empty()) *error = "cannot read " + data + "junctions.txt";
    return false;
  }
  if (!read_text_file(data + "route_names.txt", &text) ||
      !parse_route_names(text, &names, error)) {
    if (error->empty()) *error = "cannot read " + data + "route_names.txt";
    return false;
  }
  if (!read_text_file(data + "interstate_lengths.txt", &text) ||
      !parse_official_lengths(text, &official, error)) {
    if (error->empty()) *error = "cannot read " + data + "interstate_lengths.txt";
    return false;
  }
  if (!read_text_file(data + "wayline_settings.txt", &text) ||
      !parse_settings(text, &settings, error)) {
    if (error->empty()) *error = "cannot read " + data + "wayline_settings.txt";
    return false;
  }

  // Whole systems are named without a dot, route files with one ("pa.patp").
  std::vector<std::string> toll_systems, toll_files;
  for (const std::string& w : whole_files) {
    (w.find('.') == std::string::npos ? toll_systems : toll_files).push_back(w);
  }
  std::vector<SourceRoute> routes;
  if (!read_highway_sources(paths.highways_dir, toll_systems, &routes, report, error)) return false;
  for (const std::string& root : toll_files) {
    bool found = false;
    for (SourceRoute& r : routes) {
      if (r.file.root == root) {
        r.file.toll = true;
        found = true;
      }
    }
    if (!found) {
      *error = "toll roads: no route file " + root;
      return false;
    }
  }

  PlaceBuild places;
  BuildLog log;
  if (!read_postal_table(paths.postal_table, &places, &log, error)) return false;
  std::vector<PlacePoint> place_points;
  for (const BuiltPlace& place : places.places) place_points.push_back(PlacePoint{place.lat, place.lon});

  BuiltNetwork network;
  if (!build_network(routes, stretches, names, NetworkLimits{kMaxNetworkNodes, kMaxNetworkEdges},
                     &network, error, place_points, junctions)) {
    return false;
  }
  std::string fault = network_limit_fault(network, network.edge_from.size());
  if (!fault.empty()) {
    *error = "network refused: " + fault;
    return false;
  }
  size_t node_count = network.node_lat.size();
  report->push_back("points: " + std::to_string(network.point_count) +
                    ", junction nodes: " + std::to_string(network.core_node_count) +
                    ", junction edges: " + std::to_string(network.core_edge_count) +
                    ", interchange candidates: " + std::to_string(network.interchange_candidates) +
                    ", interchanges added near places first: " +
                    std::to_string(network.interchanges_near_places));
  report->push_back("nodes: " + std::to_string(node_count) + ", edges: " +
                    std::to_string(network.edge_from.size()) + ", links: " +
                    std::to_string(network.link_node.size()) + ", route names: " +
                    std::to_string(network.route_names.size()));
  for (const std::string& note : network.notes) report->push_back(note);

  // Places and their access to the network.
  std::vector<NodePoint> node_points(node_count);
  for (size_t v = 0; v < node_count; ++v) {
    std::vector<uint16_t> node_routes;
    for (uint32_t l = network.first_link[v]; l < network.first_link[v + 1]; ++l) {
      node_routes.push_back(network.edge_route[network.link_edge[l]]);
    }
    std::sort(node_routes.begin(), node_routes.end());
    node_routes.erase(std::unique(node_routes.begin(), node_routes.end()), node_routes.end());
    node_points[v] = NodePoint{network.node_lat[v], network.node_lon[v], network.node_state[v],
                               node_routes};
  }
  if (!write_place_files(places, node_points, paths.out_dir, &log, error)) return false;
  for (const std::string& line : log.lines) report->push_back(line);

  // Junction names: where a user would know the place; state lines, toll
  // barriers and junctions of routes stay unnamed, the report describes them.
  std::vector<std::string> junction_names(node_count);
  int named = 0;
  for (size_t v = 0; v < node_count; ++v) {
    if (network.node_flags[v] & (kNodeStateLine | kNodeTollChange | kNodeRouteJunction)) continue;
    junction_names[v] = junction_name_near(places, network.node_lat[v], network.node_lon[v],
                                           network.node_state[v], kJunctionNameMiles);
    if (!junction_names[v].empty() && junction_names[v][0] != ' ') ++named;
  }
  report->push_back("named junctions: " + std::to_string(named) + " of " +
                    std::to_string(node_count));
  if (!write_bytes(paths.out_dir + "/geocode.nid",
                   junction_name_file(junction_names, network.node_state), error) ||
      !write_bytes(paths.out_dir + "/geocode.rtn", route_name_file(network.route_names), error)) {
    return false;
  }

  // Costs, and the proof that no route reaches the unreached mark.
  uint32_t access = 0;
  if (!largest_access_offset(paths.out_dir + "/geocode.czn", &access, error)) return false;
  report->push_back("largest place access: " + format("%.1f", access / 10.0) + " miles");
  struct Net {
    const char* name;
    std::vector<uint16_t> costs;
  };
  Net nets[2] = {{"service", service_costs(network)}, {"shortest", shortest_costs(network)}};
  for (Net& net : nets) {
    CostProof proof = prove_route_costs(network, net.costs, kProofSearches);
    // A route adds both places' access legs at twice their length.
    uint64_t worst_route = static_cast<uint64_t>(proof.bound) + 4ull * access;
    report->push_back(std::string("network ") + net.name + ": largest route cost between nodes " +
                      std::to_string(proof.largest) + (proof.exact ? " (exact" : " (bound ") +
                      (proof.exact ? "" : std::to_string(proof.bound)) + ", " +
                      std::to_string(proof.searches) + " searches), with access at most " +
                      std::to_string(worst_route) + ", dearest edge " +
                      std::to_string(proof.largest_edge));
    if (worst_route > kMaxRouteCost) {
      *error = std::string("network ") + net.name + ": a route may cost " +
               std::to_string(worst_route) + ", at or above the unreached mark 64000";
      return false;
    }
    if (worst_route + proof.largest_edge > 65535) {
      *error = std::string("network ") + net.name + ": route costs may overflow 16 bits";
      return false;
    }
    if (!write_network_files(paths.out_dir, net.name, network, net.costs, error)) return false;
  }
  if (!write_node_points(paths.out_dir, network, error)) return false;

  // Configuration.
  std::array<uint8_t, kConfigFileSize> config = encode_config(settings);
  if (!write_bytes(paths.out_dir + "/wayline.cfg",
                   std::vector<unsigned char>(config.begin(), config.end()), error)) {
    return false;
  }
  if (!install_screens(paths.data_dir, paths.out_dir, report, error)) return false;

  // The long Interstates measured along their own files against the route log.
  bool lengths_ok = true;
  report->push_back("longest Interstates, measured over their waypoint files, as the network counts "
                    "them (x " + format("%.3f", kLengthCorrection[kInterstate]) + ") vs official:");
  for (const OfficialLength& o : official) {
    double measured = route_files_miles(routes, o.measured_routes, "usai");
    double miles = measured * kLengthCorrection[kInterstate];
    double off = (miles - o.miles) / o.miles * 100.0;
    char line[160];
    std::snprintf(line, sizeof line, "  %-6s %8.1f mi  network %8.1f mi  official %8.1f mi  %+5.2f%%%s",
                  o.route.c_str(), measured, miles, o.miles, off,
                  std::abs(off) <= 2.0 ? "" : "  OUTSIDE 2%");
    report->push_back(line);
    if (std::abs(off) > 2.0) lengths_ok = false;
  }
  if (!lengths_ok) {
    *error = "a long Interstate's measured length is more than 2% off its official length";
    return false;
  }
  return true;
}
