#include "builder/dataset_build.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "builder/data_tables.h"
#include "builder/network_build.h"
#include "builder/network_costs.h"
#include "builder/network_files.h"
#include "builder/network_quality.h"
#include "builder/network_select.h"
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
// Edges kept free of state highways for the interchanges that serve places
// as their access.
constexpr int32_t kAccessEdgeReserve = 5000;
// New route names the state highways may bring (the name table holds 999).
constexpr int kStateRouteNames = 700;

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

// The places with their access records as the place files hold them.
bool installed_place_access(const std::string& out_dir, const PlaceBuild& places,
                            std::vector<PlaceAccessPoint>* out, std::string* error) {
  std::string labels, access;
  if (!read_text_file(out_dir + "/geocode.alp", &labels) ||
      !read_text_file(out_dir + "/geocode.czn", &access)) {
    *error = "cannot read the place files back from " + out_dir;
    return false;
  }
  std::map<int, size_t> place_of_zip;
  for (size_t i = 0; i < places.places.size(); ++i) place_of_zip.emplace(places.places[i].label_zip, i);
  std::set<int> seen;
  auto word = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(access[at]) |
                                 static_cast<unsigned char>(access[at + 1]) << 8);
  };
  for (size_t r = 0; (r + 1) * 22 <= labels.size() && (r + 1) * 12 <= access.size(); ++r) {
    int zip = std::atoi(labels.substr(r * 22, 5).c_str());
    auto found = place_of_zip.find(zip);
    if (found == place_of_zip.end() || !seen.insert(zip).second) continue;
    const BuiltPlace& p = places.places[found->second];
    PlaceAccessPoint a{p.lat, p.lon, p.state, {0, 0, 0}, {0, 0, 0}, labels.substr(r * 22, 22)};
    for (int k = 0; k < 3; ++k) {
      a.node[k] = word(r * 12 + static_cast<size_t>(k) * 4);
      a.offset[k] = word(r * 12 + static_cast<size_t>(k) * 4 + 2);
    }
    out->push_back(a);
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
  int missing = 0;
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
  std::vector<std::string> closed_whole;
  std::vector<TollStretch> closed;
  if (!read_text_file(data + "truck_closed_roads.txt", &text) ||
      !parse_toll_roads(text, &closed_whole, &closed, error)) {
    if (error->empty()) *error = "cannot read " + data + "truck_closed_roads.txt";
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

  std::vector<SourceRoute> state_routes;
  if (!paths.state_highways_dir.empty() &&
      !read_highway_sources(paths.state_highways_dir, {}, &state_routes, report, error)) {
    return false;
  }

  PlaceBuild places;
  BuildLog log;
  if (!read_postal_table(paths.postal_table, &places, &log, error)) return false;
  std::vector<PlacePoint> place_points;
  for (const BuiltPlace& place : places.places) place_points.push_back(PlacePoint{place.lat, place.lon, place.state});

  // The state highways within the edge budget: the selection estimates the
  // edges; where the network built from it needs more, it chooses again for less.
  BuiltNetwork network;
  SelectionReport selection;
  std::vector<SourceRoute> all_routes;
  int32_t target = kMaxNetworkEdges - kAccessEdgeReserve;
  for (int attempt = 0;; ++attempt) {
    all_routes = routes;
    if (!state_routes.empty()) {
      std::vector<SourceRoute> taken = select_state_highways(routes, state_routes, place_points, target,
                                                             kStateRouteNames, &selection);
      all_routes.insert(all_routes.end(), taken.begin(), taken.end());
    }
    // Whole files closed to trucks: by system (no dot) or file root.
    std::vector<TollStretch> truck_closed;
    for (const TollStretch& t : closed) {
      const SourceRoute* whole = nullptr;
      for (const SourceRoute& r : state_routes) {
        if (r.file.root == t.root) whole = &r;
      }
      if (whole == nullptr) {
        truck_closed.push_back(t);
        continue;
      }
      // On a state highway, the part of the stretch in each piece taken.
      int from = -1, to = -1;
      for (size_t k = 0; k < whole->points.size(); ++k) {
        if (from < 0 && whole->points[k].label == t.from_label) from = static_cast<int>(k);
        if (to < 0 && whole->points[k].label == t.to_label) to = static_cast<int>(k);
      }
      if (from < 0 || to < 0) {
        *error = "truck closed roads: " + t.root + " has no point " + (from < 0 ? t.from_label : t.to_label);
        return false;
      }
      if (from > to) std::swap(from, to);
      for (const SourceRoute& r : all_routes) {
        if (r.file.root != t.root) continue;
        int lo = std::max(from, r.first_point);
        int hi = std::min(to, r.first_point + static_cast<int>(r.points.size()) - 1);
        if (lo >= hi) continue;
        truck_closed.push_back(TollStretch{t.root, r.points[lo - r.first_point].label,
                                           r.points[hi - r.first_point].label});
      }
    }
    for (const std::string& w : closed_whole) {
      for (const SourceRoute& r : all_routes) {
        if (r.file.root == w || r.file.system == w) truck_closed.push_back(TollStretch{r.file.root, "", ""});
      }
    }
    std::sort(truck_closed.begin(), truck_closed.end(), [](const TollStretch& a, const TollStretch& b) {
      return std::tie(a.root, a.from_label, a.to_label) < std::tie(b.root, b.from_label, b.to_label);
    });
    truck_closed.erase(std::unique(truck_closed.begin(), truck_closed.end(),
                                   [](const TollStretch& a, const TollStretch& b) {
                                     return a.root == b.root && a.from_label == b.from_label &&
                                            a.to_label == b.to_label;
                                   }),
                       truck_closed.end());
    bool built = build_network(all_routes, stretches, names,
                               NetworkLimits{kMaxNetworkNodes, kMaxNetworkEdges}, &network, error,
                               place_points, junctions, truck_closed);
    if (built && network.core_edge_count + kAccessEdgeReserve / 2 <= kMaxNetworkEdges) break;
    // Only a network too big for its files is chosen again; any other fault stands.
    bool too_big = network.core_edge_count + kAccessEdgeReserve / 2 > kMaxNetworkEdges ||
                   network.core_node_count > kMaxNetworkNodes;
    if (!built && !too_big) return false;
    if (state_routes.empty() || attempt >= 5) {
      *error = "the network needs " + std::to_string(network.core_edge_count) +
               " edges for its junctions and the interchanges places need; its files hold " +
               std::to_string(kMaxNetworkEdges);
      return false;
    }
    error->clear();
    target -= std::max<int32_t>(1000, network.core_edge_count + kAccessEdgeReserve / 2 - kMaxNetworkEdges);
  }
  std::string fault = network_limit_fault(network, network.edge_from.size());
  if (!fault.empty()) {
    *error = "network refused: " + fault;
    return false;
  }
  if (!state_routes.empty()) {
    report->push_back("state highways: " + std::to_string(selection.pieces_taken) + " of " +
                      std::to_string(selection.pieces_total) + " pieces taken; edges estimated " +
                      std::to_string(selection.base_edges) + " without them, " +
                      std::to_string(selection.estimated_edges) + " with them (target " +
                      std::to_string(target) + "); freeway miles taken " +
                      format("%.0f", selection.freeway_miles_taken));
    for (const SelectionSystem& sys : selection.systems) {
      char line[200];
      std::snprintf(line, sizeof line, "  %-8s taken %7.0f mi %5d pieces %5d edges; left out %7.0f mi %5d pieces",
                    sys.system.c_str(), sys.miles_taken, sys.pieces_taken, sys.edges, sys.miles_left,
                    sys.pieces_left);
      report->push_back(line);
    }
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
  const std::vector<uint16_t> practical_costs = service_costs(network);
  std::vector<NodePoint> node_points(node_count);
  for (size_t v = 0; v < node_count; ++v) {
    std::vector<uint16_t> node_routes;
    std::vector<std::pair<int, uint16_t>> links;
    for (uint32_t l = network.first_link[v]; l < network.first_link[v + 1]; ++l) {
      node_routes.push_back(network.edge_route[network.link_edge[l]]);
      links.push_back({network.link_node[l], network.edge_length[network.link_edge[l]]});
    }
    std::sort(node_routes.begin(), node_routes.end());
    node_routes.erase(std::unique(node_routes.begin(), node_routes.end()), node_routes.end());
    int line_state = -1;
    for (uint32_t l = network.first_link[v]; l < network.first_link[v + 1]; ++l) {
      int s = network.edge_state[network.link_edge[l]] % 49;
      if (s != network.node_state[v]) line_state = s;
    }
    std::vector<uint16_t> link_costs;
    for (uint32_t l = network.first_link[v]; l < network.first_link[v + 1]; ++l) {
      link_costs.push_back(practical_costs[network.link_edge[l]]);
    }
    node_points[v] = NodePoint{network.node_lat[v], network.node_lon[v], network.node_state[v],
                               node_routes, links, line_state, link_costs};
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

  // How well the network serves the places.
  std::vector<PlaceAccessPoint> access_points;
  if (!installed_place_access(paths.out_dir, places, &access_points, error)) return false;
  NetworkQuality quality = measure_network(network, nets[0].costs, nets[1].costs, access_points);
  NetworkQuality shortest_quality = measure_network(network, nets[1].costs, nets[1].costs, access_points);
  report->push_back(format("places more than 10 miles of local road from the network: %.2f%%",
                           quality.share_over_10 * 100) +
                    format(", more than 20: %.2f%%", quality.share_over_20 * 100));
  report->push_back("practical trips of 10 to 150 miles (fixed sample of " + std::to_string(quality.sample) +
                    " place pairs), route miles over straight-line miles: median " +
                    format("%.3f", quality.circuity_median) + ", 95th percentile " +
                    format("%.3f", quality.circuity_p95) + "; of " +
                    std::to_string(quality.sample_same_state) + " within one state, " +
                    std::to_string(quality.access_out_of_state) + " leave it for an access leg");
  report->push_back("  access legs (local road at both ends): " + format("%.1f%%", quality.access_share * 100) +
                    " of the sample's route miles, " + format("%.1f", quality.median_access_miles) +
                    " miles a trip at the median; network miles over the straight line between the access "
                    "nodes taken: median " + format("%.3f", quality.network_circuity_median));
  report->push_back("shortest trips of the same sample: median " + format("%.3f", shortest_quality.circuity_median) +
                    ", 95th percentile " + format("%.3f", shortest_quality.circuity_p95) + "; " +
                    std::to_string(shortest_quality.access_out_of_state) + " leave their state for an access leg");
  for (const std::string& line : quality.out_of_state) report->push_back(line);
  report->push_back("near misses left: " + std::to_string(quality.near_miss_pairs) +
                    " node pairs less than " + format("%.1f", kNearMissMilesApart) +
                    " miles apart and more than " + format("%.0f", kNearMissNetworkMiles) +
                    " miles apart on the network: the files share no point there, neither label names "
                    "the other route, and their lines do not cross with a real point of each near (an "
                    "overpass, or ramps the files leave out)");
  for (const std::string& line : quality.near_misses) report->push_back(line);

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
