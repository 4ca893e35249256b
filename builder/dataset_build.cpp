/*
 * Builds the whole data set from highway files, a postal table and the readable tables:
 * build_dataset reads the sources, recognises freeways, chooses roads until the network fits its
 * files, ties the places to it, bounds the route costs and writes the results. DatasetSources
 * carries the input from step to step, and later steps rely on what earlier ones put there, such
 * as the freeway stretches the selection needs. Steps hand back a status or result, and the first
 * failure ends the build, leaving files already written in place. The report collects lines in the
 * order the steps run.
 */
#include "builder/dataset_build.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "base/config_file.h"
#include "builder/data_tables.h"
#include "builder/drive_speeds.h"
#include "builder/edge_shapes.h"
#include "builder/freeway_shape.h"
#include "builder/land_outline.h"
#include "builder/network_build.h"
#include "builder/network_costs.h"
#include "builder/hierarchy_build.h"
#include "builder/network_files.h"
#include "builder/network_quality.h"
#include "builder/network_select.h"
#include "builder/node_points.h"
#include "builder/report_text.h"
#include "builder/screen_sources.h"
#include "builder/town_centres.h"
#include "builder/us_states.h"
#include "places/place_format.h"
#include "routing/network_format.h"

namespace fs = std::filesystem;

namespace {

// A junction is named after the nearest place within this distance.
constexpr double kJunctionNameMiles = 8.0;
// Full searches the cost proof may take per network.
constexpr int kProofSearches = 400;
// Edges kept free of the routes taken by benefit for the interchanges that
// serve places as their access.
constexpr int32_t kAccessEdgeReserve = 5000;
// The bridges between states that no numbered route crosses.
constexpr const char* kBridgeSystem = "usasib";
// New route names the routes taken by benefit may bring (the name table holds 999).
constexpr int kStateRouteNames = 700;

// Reads a 16-bit number with its low byte first: bytes 0x34, 0x12 give 0x1234. There is no bounds
// check, so the caller must know that at + 1 lies inside the bytes.
uint16_t word_at(const std::vector<unsigned char>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// One table of data/: read and parsed, or why not.
template <typename Parse>
auto read_table(const std::string& data_dir, const char* name, Parse parse) -> decltype(parse(std::string())) {
  BuildResult<std::string> text = read_text_file(data_dir + "/" + name);
  // The status is passed on, not the result, because the parsed table is another type than the
  // text; the status converts to a failure of either.
  if (!text) return text.status();
  return parse(*text);
}

// The places with their access records as the place files hold them.
std::vector<PlaceAccessPoint> place_access_points(const PlaceFileBytes& files, const PlaceBuild& places) {
  // The two files run in parallel: record r is 22 bytes of label in one and 12 bytes of access in
  // the other.
  const std::vector<unsigned char>& labels = files.alp;
  const std::vector<unsigned char>& access = files.czn;
  std::map<int, size_t> place_of_zip;
  // emplace keeps the first place with a zip, so a later place with the same label_zip does not
  // replace it.
  for (size_t i = 0; i < places.places.size(); ++i) place_of_zip.emplace(places.places[i].label_zip, i);
  std::set<int> seen;
  std::vector<PlaceAccessPoint> out;
  // Stops at the shorter file and ignores an incomplete last record. Record 2 is read only if
  // there are at least 66 label bytes and 36 access bytes.
  for (size_t r = 0; (r + 1) * 22 <= labels.size() && (r + 1) * 12 <= access.size(); ++r) {
    const std::string label(labels.begin() + static_cast<std::ptrdiff_t>(r * 22),
                            labels.begin() + static_cast<std::ptrdiff_t>(r * 22 + 22));
    // The label starts with the five digits of the zip; atoi gives 0 where it finds no number, and
    // the lookup then decides whether such a record has a place.
    int zip = std::atoi(label.substr(0, 5).c_str());
    auto found = place_of_zip.find(zip);
    // A zip is taken from its first record only, so a place with several records is not measured
    // more than once.
    if (found == place_of_zip.end() || !seen.insert(zip).second) continue;
    const BuiltPlace& p = places.places[found->second];
    PlaceAccessPoint a{p.lat, p.lon, p.state, {0, 0, 0}, {0, 0, 0}, label};
    for (int k = 0; k < 3; ++k) {
      // An access record is three pairs of a node and an offset, two bytes each. For k = 1 the
      // node is at byte 4 of the record and its offset at byte 6.
      a.node[k] = word_at(access, r * 12 + static_cast<size_t>(k) * 4);
      a.offset[k] = word_at(access, r * 12 + static_cast<size_t>(k) * 4 + 2);
    }
    out.push_back(a);
  }
  return out;
}

// Converts the readable sources in screens/ and writes each under its name without ".txt". A data
// directory without screens/ is no failure: nothing is installed and the report says 0. The first
// source that cannot be read, converted or written ends the work, with the files before it already
// installed.
BuildStatus install_screens(const std::string& data_dir, const std::string& out_dir,
                            std::vector<std::string>* report) {
  fs::path dir = fs::path(data_dir) / "screens";
  std::vector<std::string> sources;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
      std::string name = entry.path().filename().string();
      // More than four characters, so that something is left of the name once ".txt" is cut off.
      if (entry.is_regular_file() && name.size() > 4 && name.ends_with(".txt")) {
        sources.push_back(name);
      }
    }
  }
  // A directory is listed in no particular order; sorting makes the order of writing, and which
  // fault is met first, the same on each run.
  std::sort(sources.begin(), sources.end());
  int installed = 0;
  for (const std::string& source : sources) {
    // "main.mnu.txt" becomes "main.mnu"; the kind is found from this installed name.
    std::string installed_name = source.substr(0, source.size() - 4);
    ScreenSourceKind kind;
    if (!screen_source_kind(installed_name, &kind)) {
      // An unknown name is normally skipped as a note, but a menu file skipped that way would be
      // missing from the output without a word, so it ends the build.
      if (installed_name.ends_with(".mnu")) {
        return build_failure("screens/" + source + ": no record width is known for this menu file");
      }
      continue;   // notes such as README.txt
    }
    BuildResult<std::string> text = read_text_file((dir / source).string());
    if (!text) return text.status();
    BuildResult<std::vector<unsigned char>> bytes = convert_screen_source(*text, kind);
    if (!bytes) return build_failure("screens/" + source + ": " + bytes.error());
    BuildStatus written = write_bytes(out_dir + "/" + installed_name, *bytes);
    if (!written) return written;
    ++installed;
  }
  report->push_back("screen and menu files: " + std::to_string(installed));
  return {};
}

// The highway, state highway and other files, the postal table's places,
// and the whole files of the toll table marked.
BuildResult<DatasetSources> read_sources(const DatasetPaths& paths, std::vector<std::string>* report) {
  BuildResult<DatasetTables> tables = read_tables(paths.data_dir);
  if (!tables) return tables.status();
  DatasetSources sources;
  sources.tables = std::move(*tables);
  // Whole systems are named without a dot, route files with one ("pa.patp").
  std::vector<std::string> toll_systems, toll_files;
  for (const std::string& w : sources.tables.tolls.whole_files) {
    (w.find('.') == std::string::npos ? toll_systems : toll_files).push_back(w);
  }
  // Toll systems are marked while their lists are read. Single toll files have to wait until all
  // the groups are loaded, since their file may be in any of them.
  BuildResult<std::vector<SourceRoute>> routes = read_highway_sources(paths.highways_dir, toll_systems, report);
  if (!routes) return routes.status();
  sources.routes = std::move(*routes);
  // The empty list of toll systems means that no system of this directory is marked as a whole
  // here; a toll entry naming one of its files still takes effect below.
  if (!paths.state_highways_dir.empty()) {
    BuildResult<std::vector<SourceRoute>> state_routes = read_highway_sources(
        paths.state_highways_dir, {}, report);
    if (!state_routes) return state_routes.status();
    sources.selectable_routes = std::move(*state_routes);
  }
  if (!paths.more_highways_dir.empty()) {
    BuildResult<std::vector<SourceRoute>> more = read_highway_sources(paths.more_highways_dir,
                                                                      toll_systems, report);
    if (!more) return more.status();
    // Has to run after both other groups are read, because the loose ends are matched against
    // them, and before the loop below moves the routes out of more.
    const int joined = join_loose_ends(&*more, {&sources.routes, &sources.selectable_routes});
    report->push_back(
        "ends of the other systems' routes carried on to the route their label names (within " +
        printf_text("%.0f", kLooseEndMiles) + " mile): " + std::to_string(joined));
    // The bridges between states are taken whole, as the Interstates and US
    // highways are: a crossing of the river between two states is worth its
    // few edges wherever it is, and what it is worth shows neither in the
    // places it brings near (across the water they were near already) nor in
    // a detour, until the roads on both banks are taken.
    for (SourceRoute& r : *more) {
      (r.file.system == kBridgeSystem ? sources.routes : sources.selectable_routes)
          .push_back(std::move(r));
    }
    // read_highway_sources delivers its routes sorted by root, and the bridges were added at the
    // end, so the order is restored here.
    std::sort(sources.routes.begin(), sources.routes.end(),
              [](const SourceRoute& a, const SourceRoute& b) { return a.file.root < b.file.root; });
  }
  for (const std::string& root : toll_files) {
    bool found = false;
    for (std::vector<SourceRoute>* group : {&sources.routes, &sources.selectable_routes}) {
      for (SourceRoute& r : *group) {
        if (r.file.root == root) {
          r.file.toll = true;
          found = true;
        }
      }
    }
    // A misspelt file in the toll table would otherwise leave its road free of toll unnoticed.
    // Names without a dot are not checked here.
    if (!found) return build_failure("toll roads: no route file " + root);
  }
  // The town table is optional: without a path, towns stays empty and the postal table is read
  // with a null pointer. The table is gone when the function returns.
  std::optional<TownTable> towns;
  if (!paths.town_table.empty()) {
    BuildResult<TownTable> read = read_town_table(paths.town_table);
    if (!read) return read.status();
    towns = std::move(*read);
  }
  BuildResult<PlaceBuild> places = read_postal_table(paths.postal_table, &sources.place_log,
                                                     towns ? &*towns : nullptr);
  if (!places) return places.status();
  sources.places = std::move(*places);
  return sources;
}

// Recognise freeways: the freeway table, and the runs the shape of their
// junctions shows, as stretches of the whole files.
BuildStatus recognise_network_freeways(DatasetSources* sources) {
  // The table as read stays unchanged; what is recognised goes to sources->freeways, which starts
  // as a copy of it. Both groups of routes must be loaded before this step, and it must run before
  // select_network, which reads the result.
  const TollRoads& table = sources->tables.freeways;
  // Holds pointers into the two route vectors, so neither may grow or be reordered while they are
  // in use. The index in this list identifies a file from here on: known has one flag per entry,
  // and a run names its file by it.
  std::vector<const SourceRoute*> files;
  for (const std::vector<SourceRoute>* group : {&sources->routes, &sources->selectable_routes}) {
    for (const SourceRoute& r : *group) files.push_back(&r);
  }
  // The table's entries name files of the sources.
  for (const std::string& whole : table.whole_files) {
    bool found = false;
    for (const SourceRoute* f : files)
      found = found || f->file.root == whole || f->file.system == whole;
    // Checked against both file roots and system names, since an entry may be either. A name that
    // matches nothing ends the build rather than being ignored.
    if (!found) return build_failure("freeways: no route file " + whole);
  }
  for (const TollStretch& t : table.stretches) {
    bool found = false;
    for (const SourceRoute* f : files) {
      if (f->file.root != t.root) continue;
      bool from = false, to = false;
      for (const Waypoint& w : f->points) {
        from = from || w.label == t.from_label;
        to = to || w.label == t.to_label;
      }
      // Both labels must be found in the same file, in either order.
      found = from && to;
    }
    if (!found)
      return build_failure("freeways: " + t.root + " has no points " + t.from_label + " and " +
                           t.to_label);
  }
  // Known freeways explain the crossings of the roads that pass under them:
  // the Interstates, the files that number their exits, the future
  // Interstates (signed only where built as one) and the table's.
  std::vector<char> known(files.size(), 0);
  for (size_t i = 0; i < files.size(); ++i) {
    const RouteFile& f = files[i]->file;
    // The comparison relies on the order of the route kinds: every kind up to and including
    // kInterstateSuffixed counts as a known freeway. Inserting a kind among them changes what is
    // known here.
    known[i] = f.kind <= kInterstateSuffixed || f.system == "usaif" || file_is_freeway(*files[i]);
    for (const std::string& whole : table.whole_files)
      known[i] = known[i] || f.root == whole || f.system == whole;
  }
  sources->freeways = table;
  for (const SourceRoute* f : files) {
    // Added by file root rather than as a system, so the later steps treat them like whole files
    // named in the table.
    if (f->file.system == "usaif") sources->freeways.whole_files.push_back(f->file.root);
  }
  const std::vector<FreewayRun> runs = recognise_freeways(files, known);
  double miles = 0;
  std::vector<std::string> lines;
  for (const FreewayRun& run : runs) {
    const SourceRoute& f = *files[run.file];
    // A run gives positions in its file, but stretches are kept by label, because stretch_steps
    // and stretches_on_routes look the points up by label, as they do for the table's own entries.
    const TollStretch stretch{f.file.root, f.points[run.first].label, f.points[run.last].label};
    sources->freeways.stretches.push_back(stretch);
    miles += run.miles;
    lines.push_back(printf_text(
        "  %-16s %-12s %-12s %6.1f mi, crossed %2d times without a junction", stretch.root.c_str(),
        stretch.from_label.c_str(), stretch.to_label.c_str(), run.miles, run.separations));
  }
  // Kept as notes instead of going straight to the report, so that report_network can print them
  // with the rest of the network's lines. The entries counted are those of the table alone,
  // without the stretches and files added above.
  sources->freeway_notes.push_back(
      "freeways recognised by the shape of their junctions: " + std::to_string(runs.size()) +
      " stretches, " + printf_text("%.0f", miles) + " miles; from the freeway table: " +
      std::to_string(table.whole_files.size() + table.stretches.size()) +
      " entries; future Interstates: whole files");
  for (const std::string& line : lines) sources->freeway_notes.push_back(line);
  return {};
}

// The network as built, and the selection of state highways and other routes it holds.
struct SelectedNetwork {
  BuiltNetwork network;
  // Handed to select_highways on each attempt; after a retry the report shows it together with the
  // target of the last one.
  SelectionReport selection;
  int32_t target = 0;   // the edges the selection aimed at
};

// The state highways and the other systems within the edge budget: the
// selection estimates the edges; where the network built from it needs more,
// it chooses again for less. The places that want interchanges are those a
// road reaches (land).
BuildResult<SelectedNetwork> select_network(const DatasetSources& sources, const RoadLand& land) {
  std::vector<PlacePoint> place_points;
  for (const BuiltPlace& place : sources.places.places) {
    if (!road_reaches(land, place.lat, place.lon)) continue;   // refused: no road reaches it
    place_points.push_back(PlacePoint{place.lat, place.lon, place.state, place.population});
  }
  // One entry per selectable route, in the same order, each with a mark for every step between two
  // points. Worked out once, since the marks do not depend on the target that changes between
  // attempts.
  std::vector<std::vector<char>> freeway_steps;
  for (const SourceRoute& r : sources.selectable_routes)
    freeway_steps.push_back(stretch_steps(r, sources.freeways));
  const NetworkLimits limits{kMaxNetworkNodes, kMaxNetworkEdges};
  SelectedNetwork chosen;
  // The first aim leaves the reserve free: with a limit of 60000 edges it would be 55000.
  chosen.target = kMaxNetworkEdges - kAccessEdgeReserve;
  // Attempts run from 0 to 5, so at most six selections are tried. The loop is left only by a
  // return: the finished network, or a failure.
  for (int attempt = 0;; ++attempt) {
    // Made anew on each attempt, because the pieces taken are appended to its routes and those of
    // a rejected attempt must not remain. The two empty lists are the truck closed and freeway
    // stretches, filled in once the pieces are known.
    NetworkSources inputs{sources.routes,
                          sources.tables.tolls.stretches,
                          sources.tables.names,
                          place_points,
                          sources.tables.junctions,
                          {},
                          {}};
    if (!sources.selectable_routes.empty()) {
      std::vector<SourceRoute> taken = select_highways(sources.routes, sources.selectable_routes,
                                                       freeway_steps, place_points, chosen.target,
                                                       kStateRouteNames, &chosen.selection);
      inputs.routes.insert(inputs.routes.end(), taken.begin(), taken.end());
    }
    // Has to follow the selection: the table names points of whole files, while inputs.routes may
    // hold only pieces of them, so the stretches are cut to the pieces taken.
    BuildResult<std::vector<TollStretch>> closed = stretches_on_routes(
        sources.tables.truck_closed, sources.selectable_routes, inputs.routes,
        "truck closed roads");
    if (!closed) return closed.status();
    inputs.truck_closed = std::move(*closed);
    BuildResult<std::vector<TollStretch>> freeways = stretches_on_routes(
        sources.freeways, sources.selectable_routes, inputs.routes, "freeways");
    if (!freeways) return freeways.status();
    inputs.freeways = std::move(*freeways);

    // Joining comes before compacting, which takes over the joined points; they are not available
    // after that call.
    BuildResult<JoinedPoints> joined = join_points(inputs.routes, inputs.junctions);
    if (!joined) return joined.status();
    BuildResult<CompactNetwork> compact = compact_network(inputs, std::move(*joined));
    if (!compact) return compact.status();
    // Only a network too big for its files is chosen again; any other fault stands.
    const int32_t core_edges = compact->core_edge_count;
    // Half the reserve, 2500 edges, must still be free for the interchanges. With a limit of
    // 60000, 57500 core edges pass and 57501 lead to another attempt.
    if (core_edges + kAccessEdgeReserve / 2 <= kMaxNetworkEdges && compact->core_node_count <= kMaxNetworkNodes) {
      // Changes compact in place within the limits, so it must run before the layout is made from
      // it.
      add_place_interchanges(inputs, limits, &*compact);
      BuildResult<BuiltNetwork> network = lay_out_network(inputs, *compact);
      if (!network) return network.status();
      chosen.network = std::move(*network);
      return chosen;
    }
    // Without selectable routes there is nothing to give up, and another attempt would end the
    // same way.
    if (sources.selectable_routes.empty() || attempt >= 5) {
      return build_failure("the network needs " + std::to_string(core_edges) +
                           " edges for its junctions and the interchanges places need; its files hold " +
                           std::to_string(kMaxNetworkEdges));
    }
    // Lowers the aim by the excess, but by at least 1000 so that each retry makes a real
    // difference. With a limit of 60000, 60500 core edges lower it by 3000, and 58000 by 1000
    // instead of 500. Where only the nodes are too many the excess can be negative, and the 1000
    // applies.
    chosen.target -= std::max<int32_t>(1000, core_edges + kAccessEdgeReserve / 2 - kMaxNetworkEdges);
  }
}

// Only adds lines to the report. The selection lines are left out without selectable routes,
// because select_highways was then not called and the selection holds no figures.
void report_network(const SelectedNetwork& chosen, bool state_highways,
                    const std::vector<std::string>& freeway_notes,
                    std::vector<std::string>* report) {
  const BuiltNetwork& network = chosen.network;
  const SelectionReport& selection = chosen.selection;
  for (const std::string& note : freeway_notes) report->push_back(note);
  if (state_highways) {
    report->push_back(
        "state highways and other systems: " + std::to_string(selection.pieces_taken) + " of " +
        std::to_string(selection.pieces_total) + " pieces taken; edges estimated " +
        std::to_string(selection.base_edges) + " without them, " +
        std::to_string(selection.estimated_edges) + " with them (target " +
        std::to_string(chosen.target) + "); freeway miles taken " +
        printf_text("%.0f", selection.freeway_miles_taken));
    for (const SelectionSystem& sys : selection.systems) {
      report->push_back(printf_text("  %-8s taken %7.0f mi %5d pieces %5d edges; left out %7.0f mi %5d pieces",
                                    sys.system.c_str(), sys.miles_taken, sys.pieces_taken, sys.edges,
                                    sys.miles_left, sys.pieces_left));
    }
  }
  report->push_back("network edges and miles by the system of the route each edge is signed by:");
  for (const SystemShare& share : network.system_shares) {
    report->push_back(
        printf_text("  %-8s %6d edges %8.0f mi", share.system.c_str(), share.edges, share.miles));
  }
  report->push_back(
      "points: " + std::to_string(network.point_count) +
      ", junction nodes: " + std::to_string(network.core_node_count) +
      ", junction edges: " + std::to_string(network.core_edge_count) +
      ", interchange candidates: " + std::to_string(network.interchange_candidates) +
      ", interchanges added near places first: " +
      std::to_string(network.interchanges_near_places) +
      printf_text(" (%d of them first of all, at towns of %lld people or more that a freeway "
                  "passes within %.0f mile with its nodes more than %.0f miles away, and at cities of "
                  "%lld or more that one passes within %.0f miles where entering at its nodes costs a "
                  "passing trip more than %.0f miles)",
                  network.interchanges_at_passing_towns,
                  static_cast<long long>(kPassingTownPopulation), kPassingRoadMiles,
                  kPassingNodeMiles, static_cast<long long>(kPassingCityPopulation), kPassingCityRoadMiles,
                  kPassingCityExtraMiles));
  report->push_back("nodes: " + std::to_string(network.node_lat.size()) + ", edges: " +
                    std::to_string(network.edge_from.size()) + ", links: " +
                    std::to_string(network.link_node.size()) + ", route names: " +
                    std::to_string(network.route_names.size()));
  for (const std::string& note : network.notes) report->push_back(note);
}

// Junction names: where a user would know the place; state lines, toll
// barriers and junctions of routes stay unnamed, the report describes them.
BuildStatus write_junction_names(const BuiltNetwork& network, const PlaceBuild& places,
                                 const std::string& out_dir, std::vector<std::string>* report) {
  const size_t node_count = network.node_lat.size();
  // One entry per node, by node number. Nodes skipped below keep an empty name and still have
  // their place in the list, which keeps the numbering of the file in step with the network.
  std::vector<std::string> junction_names(node_count);
  int named = 0;
  for (size_t v = 0; v < node_count; ++v) {
    if (network.node_flags[v] & (kNodeStateLine | kNodeTollChange | kNodeRouteJunction)) continue;
    junction_names[v] = junction_name_near(places, network.node_lat[v], network.node_lon[v],
                                           network.node_state[v], kJunctionNameMiles);
    // A name that is empty or starts with a blank does not count as named, though it goes into the
    // file as it was returned.
    if (!junction_names[v].empty() && junction_names[v][0] != ' ') ++named;
  }
  report->push_back("named junctions: " + std::to_string(named) + " of " + std::to_string(node_count));
  BuildStatus written = write_bytes(out_dir + "/geocode.nid", junction_name_file(junction_names, network.node_state));
  if (!written) return written;
  return write_bytes(out_dir + "/geocode.rtn", route_name_file(network.route_names));
}

// One network's search costs.
struct CostedNetwork {
  // Also passed to the writers of the network and hierarchy files, to tell the two networks' files
  // apart.
  const char* name;
  // One cost per edge, by edge number.
  std::vector<uint16_t> costs;
};

// The costs of both networks, and the proof that no route reaches the
// unreached mark: a route adds both places' access legs at twice their length.
BuildResult<std::vector<CostedNetwork>> cost_networks(const BuiltNetwork& network, uint32_t largest_access,
                                                      std::vector<std::string>* report) {
  // The order matters: report_quality takes the first as the service costs and the second as the
  // shortest.
  std::vector<CostedNetwork> nets = {{"service", service_costs(network)}, {"shortest", shortest_costs(network)}};
  for (const CostedNetwork& net : nets) {
    CostProof proof = prove_route_costs(network, net.costs, kProofSearches);
    // Two places, each with its access at twice its length, make four times the largest access. A
    // bound of 50000 with an access of 300 gives 51200. The bound is used even where it is larger
    // than the largest cost found, and the sum is made in 64 bits so that it cannot wrap before it
    // is tested.
    uint64_t worst_route = static_cast<uint64_t>(proof.bound) + 4ull * largest_access;
    report->push_back(std::string("network ") + net.name + ": largest route cost between nodes " +
                      std::to_string(proof.largest) + (proof.exact ? " (exact" : " (bound ") +
                      (proof.exact ? "" : std::to_string(proof.bound)) + ", " +
                      std::to_string(proof.searches) + " searches), with access at most " +
                      std::to_string(worst_route) + ", dearest edge " +
                      std::to_string(proof.largest_edge));
    if (worst_route > kMaxRouteCost) {
      return build_failure(std::string("network ") + net.name + ": a route may cost " +
                           std::to_string(worst_route) + ", at or above the unreached mark 64000");
    }
    // One more edge added to the dearest route must still fit an unsigned 16-bit number: 60000
    // with a dearest edge of 5000 passes, with 6000 it would make 66000 and be refused.
    if (worst_route + proof.largest_edge > 65535) {
      return build_failure(std::string("network ") + net.name + ": route costs may overflow 16 bits");
    }
  }
  return nets;
}

// How well the network serves the places.
void report_quality(const BuiltNetwork& network, const std::vector<CostedNetwork>& nets,
                    const std::vector<PlaceAccessPoint>& access_points, std::vector<std::string>* report) {
  // Both measurements use the same access points, so the practical and the shortest trips can be
  // compared; only the costs given first differ.
  NetworkQuality quality = measure_network(network, nets[0].costs, nets[1].costs, access_points);
  NetworkQuality shortest_quality = measure_network(network, nets[1].costs, nets[1].costs, access_points);
  report->push_back(printf_text("places more than 10 miles of local road from the network: %.2f%%",
                                quality.share_over_10 * 100) +
                    printf_text(", more than 20: %.2f%% (of the %zu a road reaches)",
                                quality.share_over_20 * 100, quality.places - quality.unreached));
  report->push_back("practical trips of 10 to 150 miles (fixed sample of " + std::to_string(quality.sample) +
                    " place pairs), route miles over straight-line miles: median " +
                    printf_text("%.3f", quality.circuity_median) + ", 95th percentile " +
                    printf_text("%.3f", quality.circuity_p95) + "; of " +
                    std::to_string(quality.sample_same_state) + " within one state, " +
                    std::to_string(quality.access_out_of_state) + " leave it for an access leg");
  report->push_back("  access legs (local road at both ends): " + printf_text("%.1f%%", quality.access_share * 100) +
                    " of the sample's route miles, " + printf_text("%.1f", quality.median_access_miles) +
                    " miles a trip at the median; network miles over the straight line between the access "
                    "nodes taken: median " + printf_text("%.3f", quality.network_circuity_median));
  report->push_back("shortest trips of the same sample: median " +
                    printf_text("%.3f", shortest_quality.circuity_median) + ", 95th percentile " +
                    printf_text("%.3f", shortest_quality.circuity_p95) + "; " +
                    std::to_string(shortest_quality.access_out_of_state) +
                    " leave their state for an access leg");
  for (const std::string& line : quality.out_of_state) report->push_back(line);
  report->push_back("near misses left: " + std::to_string(quality.near_miss_pairs) +
                    " node pairs less than " + printf_text("%.1f", kNearMissMilesApart) +
                    " miles apart and more than " + printf_text("%.0f", kNearMissNetworkMiles) +
                    " miles apart on the network: the files share no point there, neither label names "
                    "the other route, and their lines do not cross with a real point of each near (an "
                    "overpass, or ramps the files leave out)");
  for (const std::string& line : quality.near_misses) report->push_back(line);
}

// The long Interstates measured along their own files against the route log.
BuildStatus check_interstate_lengths(const std::vector<SourceRoute>& routes,
                                     const std::vector<OfficialLength>& official,
                                     std::vector<std::string>* report) {
  // A length out of bounds is remembered rather than returned at once, so the report lists all the
  // Interstates of the table before the build fails.
  bool lengths_ok = true;
  report->push_back("longest Interstates, measured over their waypoint files, as the network counts "
                    "them (x " + printf_text("%.3f", kLengthCorrection[kInterstate]) + ") vs official:");
  for (const OfficialLength& o : official) {
    double measured = route_files_miles(routes, o.measured_routes, "usai");
    double miles = measured * kLengthCorrection[kInterstate];
    // Signed percentage: 2020 miles against an official 2000 is +1.00%, and 1950 is -2.50% and
    // fails. The division is sound because parse_official_lengths refuses miles that are not above
    // 0.
    double off = (miles - o.miles) / o.miles * 100.0;
    report->push_back(printf_text("  %-6s %8.1f mi  network %8.1f mi  official %8.1f mi  %+5.2f%%%s",
                                  o.route.c_str(), measured, miles, o.miles, off,
                                  std::abs(off) <= 2.0 ? "" : "  OUTSIDE 2%"));
    // Exactly 2% still passes, here as in the mark printed above.
    if (std::abs(off) > 2.0) lengths_ok = false;
  }
  if (!lengths_ok) return build_failure("a long Interstate's measured length is more than 2% off its official length");
  return {};
}

}  // namespace

// Every table has to be present and well formed; the first that is not ends the reading, and its
// failure is handed on. Toll roads, truck closed roads and freeways share one format and one
// parser, so a change to parse_toll_roads touches all three.
BuildResult<DatasetTables> read_tables(const std::string& data_dir) {
  DatasetTables tables;
  BuildResult<TollRoads> tolls = read_table(data_dir, "toll_roads.txt", parse_toll_roads);
  if (!tolls) return tolls.status();
  tables.tolls = std::move(*tolls);
  BuildResult<TollRoads> closed = read_table(data_dir, "truck_closed_roads.txt", parse_toll_roads);
  if (!closed) return closed.status();
  tables.truck_closed = std::move(*closed);
  BuildResult<TollRoads> freeways = read_table(data_dir, "freeways.txt", parse_toll_roads);
  if (!freeways) return freeways.status();
  tables.freeways = std::move(*freeways);
  BuildResult<std::vector<JoinedJunction>> junctions = read_table(data_dir, "junctions.txt", parse_junctions);
  if (!junctions) return junctions.status();
  tables.junctions = std::move(*junctions);
  BuildResult<std::vector<RouteNameOverride>> names = read_table(data_dir, "route_names.txt", parse_route_names);
  if (!names) return names.status();
  tables.names = std::move(*names);
  BuildResult<std::vector<OfficialLength>> official =
      read_table(data_dir, "interstate_lengths.txt", parse_official_lengths);
  if (!official) return official.status();
  tables.official = std::move(*official);
  BuildResult<std::vector<BridgedIsland>> bridged = read_table(data_dir, "bridged_islands.txt",
                                                               parse_bridged_islands);
  if (!bridged) return bridged.status();
  tables.bridged_islands = std::move(*bridged);
  BuildResult<std::vector<RoadlessIslandEntry>> roadless =
      read_table(data_dir, "roadless_islands.txt", parse_roadless_islands);
  if (!roadless) return roadless.status();
  tables.roadless_islands = std::move(*roadless);
  BuildResult<ConfigSettings> settings = read_table(data_dir, "wayline_settings.txt", parse_settings);
  if (!settings) return settings.status();
  tables.settings = *settings;
  return tables;
}

// Reads the system lists in _systems first, then one waypoint file for each route they name. A
// fault in a list is a failure, but a route file that is missing or too short is only dropped and
// reported, so a gap in the sources shows in the report and not in the status. The routes come
// back sorted by root.
BuildResult<std::vector<SourceRoute>> read_highway_sources(const std::string& highways_dir,
                                                           const std::vector<std::string>& toll_systems,
                                                           std::vector<std::string>* report) {
  fs::path systems = fs::path(highways_dir) / "_systems";
  std::vector<std::string> lists;
  // With an error code, a directory that cannot be opened gives an empty listing instead of an
  // exception, and the test after the loop turns it into a failure.
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(systems, ec)) {
    std::string name = entry.path().filename().string();
    // The lists ending in "_con.csv" lie in the same directory and are left out by name.
    if (name.ends_with(".csv") && !name.ends_with("_con.csv")) lists.push_back(name);
  }
  if (ec || lists.empty()) return build_failure("no system lists in " + systems.string());
  std::sort(lists.begin(), lists.end());
  std::vector<RouteFile> files;
  for (const std::string& list : lists) {
    BuildResult<std::string> text = read_text_file((systems / list).string());
    if (!text) return text.status();
    // "usai.csv" gives the system "usai", which is the form the toll table uses for a whole
    // system.
    std::string system = list.substr(0, list.size() - 4);
    bool toll = std::find(toll_systems.begin(), toll_systems.end(), system) != toll_systems.end();
    BuildResult<std::vector<RouteFile>> listed = parse_system_list(*text, toll);
    if (!listed) return build_failure(list + ": " + listed.error());
    files.insert(files.end(), listed->begin(), listed->end());
  }
  // Sorted again over all the lists, since each brought its own order and the routes are read and
  // returned in this one.
  std::sort(files.begin(), files.end(),
            [](const RouteFile& a, const RouteFile& b) { return a.root < b.root; });
  std::vector<SourceRoute> routes;
  int missing = 0;
  for (const RouteFile& file : files) {
    fs::path path = fs::path(highways_dir) / file.region / file.system / (file.root + ".wpt");
    BuildResult<std::string> text = read_text_file(path.string());
    if (!text) {
      ++missing;
      report->push_back("dropped, no waypoint file: " + path.string());
      continue;
    }
    int bad = 0;
    SourceRoute route{file, parse_waypoints(*text, &bad)};
    if (bad > 0) {
      report->push_back("skipped " + std::to_string(bad) + " unreadable lines in " + file.root);
    }
    // One point makes no stretch of road; two are the least that give a step between points.
    if (route.points.size() < 2) {
      report->push_back("dropped, fewer than two points: " + file.root);
      continue;
    }
    routes.push_back(std::move(route));
  }
  // Files dropped for having fewer than two points are in neither number; they appear only in
  // their own lines.
  report->push_back("route files: " + std::to_string(routes.size()) + " read, " +
                    std::to_string(missing) + " missing");
  return routes;
}

// Marks the steps of a file that lie on the listed stretches; mark k stands for the road from
// point k to point k + 1. Later passes overrule earlier ones: whole files and systems first, then
// the "!" exceptions, then the single stretches, so a stretch of an excepted file is still marked.
std::vector<char> stretch_steps(const SourceRoute& file, const TollRoads& stretches) {
  const size_t steps = file.points.empty() ? 0 : file.points.size() - 1;
  std::vector<char> marks(steps, 0);
  for (const std::string& whole : stretches.whole_files) {
    if (file.file.root == whole || file.file.system == whole)
      std::fill(marks.begin(), marks.end(), 1);
  }
  // A loop of its own, so that an exception holds wherever it stands in the table, even before the
  // system it belongs to.
  for (const std::string& whole : stretches.whole_files) {
    if (whole == "!" + file.file.root) std::fill(marks.begin(), marks.end(), 0);
  }
  for (const TollStretch& t : stretches.stretches) {
    if (t.root != file.file.root) continue;
    int from = -1, to = -1;
    for (size_t k = 0; k < file.points.size(); ++k) {
      if (from < 0 && file.points[k].label == t.from_label) from = static_cast<int>(k);
      if (to < 0 && file.points[k].label == t.to_label) to = static_cast<int>(k);
    }
    // A stretch whose labels are not both in the file marks nothing here and is not reported.
    if (from < 0 || to < 0) continue;
    if (from > to) std::swap(from, to);
    // The end point itself is left out, because the marks are steps: a stretch from point 1 to
    // point 3 of a file with five points gives 0 1 1 0.
    for (int k = from; k < to; ++k) marks[static_cast<size_t>(k)] = 1;
  }
  return marks;
}

// Translates a table into stretches of the routes really in the network. whole_files are the
// complete files that may have been cut into pieces, routes are the files and pieces in use, and
// table is the name put before a failure.
BuildResult<std::vector<TollStretch>> stretches_on_routes(
    const TollRoads& closed, const std::vector<SourceRoute>& whole_files,
    const std::vector<SourceRoute>& routes, const char* table) {
  std::vector<TollStretch> truck_closed;
  for (const TollStretch& t : closed.stretches) {
    const SourceRoute* whole = nullptr;
    for (const SourceRoute& r : whole_files) {
      if (r.file.root == t.root) whole = &r;
    }
    // The file is not one of those taken in pieces, so its stretch is passed on as the table has
    // it, without looking for the labels here.
    if (whole == nullptr) {
      truck_closed.push_back(t);
      continue;
    }
    // On a file taken in pieces, the part of the stretch in each piece taken.
    int from = -1, to = -1;
    for (size_t k = 0; k < whole->points.size(); ++k) {
      if (from < 0 && whole->points[k].label == t.from_label) from = static_cast<int>(k);
      if (to < 0 && whole->points[k].label == t.to_label) to = static_cast<int>(k);
    }
    if (from < 0 || to < 0) {
      return build_failure(std::string(table) + ": " + t.root + " has no point " +
                           (from < 0 ? t.from_label : t.to_label));
    }
    // The table may name the two ends in either order; the clipping below needs the lower one
    // first.
    if (from > to) std::swap(from, to);
    for (const SourceRoute& r : routes) {
      if (r.file.root != t.root) continue;
      // Clips the stretch to the piece, in positions of the whole file. A stretch from 3 to 9 and
      // a piece of 8 points starting at 5, which reaches 12, share 5 to 9; these are points 0 to 4
      // of the piece.
      int lo = std::max(from, r.first_point);
      int hi = std::min(to, r.first_point + static_cast<int>(r.points.size()) - 1);
      // Sharing a single point is not enough, since there is no road between the two ends.
      if (lo >= hi) continue;
      truck_closed.push_back(TollStretch{t.root, r.points[lo - r.first_point].label,
                                         r.points[hi - r.first_point].label});
    }
  }
  // Whole files: by system (no dot) or file root; "!<file root>" keeps a
  // file of a system named whole out.
  std::vector<std::string> excepted;
  // Collected before any whole file is taken, so an exception may stand before or after its system
  // in the table. A "!" alone excepts nothing.
  for (const std::string& w : closed.whole_files) {
    if (w.size() > 1 && w[0] == '!') excepted.push_back(w.substr(1));
  }
  for (const std::string& w : closed.whole_files) {
    for (const SourceRoute& r : routes) {
      // The exception applies only to a file reached through its system; one also named by its own
      // root is still taken. Two empty labels stand for the whole route.
      const bool by_system = r.file.system == w && std::find(excepted.begin(), excepted.end(),
                                                             r.file.root) == excepted.end();
      if (r.file.root == w || by_system) truck_closed.push_back(TollStretch{r.file.root, "", ""});
    }
  }
  auto key = [](const TollStretch& t) { return std::tie(t.root, t.from_label, t.to_label); };
  // Several pieces of one file give the same entry with empty labels. unique removes only
  // neighbours, so the sort must use the same key.
  std::sort(truck_closed.begin(), truck_closed.end(),
            [&](const TollStretch& a, const TollStretch& b) { return key(a) < key(b); });
  truck_closed.erase(std::unique(truck_closed.begin(), truck_closed.end(),
                                 [&](const TollStretch& a, const TollStretch& b) { return key(a) == key(b); }),
                     truck_closed.end());
  return truck_closed;
}

// Gathers for each node what the place files need to choose an access: position, state, routes,
// neighbours with their lengths, and link costs. practical_costs is indexed by edge number and
// must hold a cost for each edge of the network.
std::vector<NodePoint> network_node_points(const BuiltNetwork& network,
                                           const std::vector<uint16_t>& practical_costs) {
  const size_t node_count = network.node_lat.size();
  std::vector<NodePoint> node_points(node_count);
  for (size_t v = 0; v < node_count; ++v) {
    std::vector<uint16_t> node_routes;
    std::vector<std::pair<int, uint16_t>> links;
    // The links of node v run from first_link[v] up to, but not including, first_link[v + 1], so
    // first_link needs one entry more than there are nodes.
    for (uint32_t l = network.first_link[v]; l < network.first_link[v + 1]; ++l) {
      node_routes.push_back(network.edge_route[network.link_edge[l]]);
      links.push_back({network.link_node[l], network.edge_length[network.link_edge[l]]});
    }
    // Each route is left once, so the size below counts different routes. links and link_costs are
    // not sorted: both keep the order of the links, so entry n of one belongs to entry n of the
    // other.
    std::sort(node_routes.begin(), node_routes.end());
    node_routes.erase(std::unique(node_routes.begin(), node_routes.end()), node_routes.end());
    int line_state = -1;
    for (uint32_t l = network.first_link[v]; l < network.first_link[v + 1]; ++l) {
      // The remainder is what is compared with the node's state. A link in another state sets
      // line_state, the last such link deciding; it stays -1 where all links agree with the node.
      int s = network.edge_state[network.link_edge[l]] % 49;
      if (s != network.node_state[v]) line_state = s;
    }
    std::vector<uint16_t> link_costs;
    // A node where no other state begins, or where several routes meet, can be entered at once. A
    // state line on a single route needs a link that is neither a freeway nor of the kind
    // kNamedRoad; without one, entered stays false.
    bool entered = line_state < 0 || node_routes.size() > 1;
    for (uint32_t l = network.first_link[v]; l < network.first_link[v + 1]; ++l) {
      const uint16_t e = network.link_edge[l];
      link_costs.push_back(practical_costs[e]);
      entered = entered || ((network.edge_road[e] & kRoadFreeway) == 0 && network.edge_kind[e] != kNamedRoad);
    }
    node_points[v] = NodePoint{network.node_lat[v], network.node_lon[v], network.node_state[v],
                               node_routes, links, line_state, link_costs, entered};
  }
  return node_points;
}

// Looks through the access records, 12 bytes each, for the largest offset. Pairs with node 0 are
// passed over, so an offset stored there does not raise the bound that cost_networks works with.
// Without any access the result is 0, and an incomplete last record is ignored.
uint32_t largest_access_offset(const std::vector<unsigned char>& czn) {
  uint32_t largest = 0;
  for (size_t at = 0; at + 12 <= czn.size(); at += 12) {
    for (size_t pair = 0; pair < 3; ++pair) {
      if (word_at(czn, at + pair * 4) != 0) largest = std::max<uint32_t>(largest, word_at(czn, at + pair * 4 + 2));
    }
  }
  return largest;
}

BuildStatus build_dataset(const DatasetPaths& paths, std::vector<std::string>* report) {
  // Read sources.
  BuildResult<DatasetSources> sources = read_sources(paths, report);
  if (!sources) return sources.status();
  BuildStatus recognised = recognise_network_freeways(&*sources);
  if (!recognised) return recognised;
  // The land the roads reach, from the nation's outline: the places on land
  // no road reaches are refused, and want no interchange.
  std::optional<LandOutline> outline;
  // Without an outline no road points are gathered and road_land is given a null pointer instead.
  if (!paths.land_outline.empty()) {
    BuildResult<LandOutline> read = read_land_outline(paths.land_outline);
    if (!read) return read.status();
    outline = std::move(*read);
  }
  std::vector<double> road_lat, road_lon;
  if (outline) {
    joined_road_points(sources->routes, sources->selectable_routes, sources->tables.junctions,
                       &road_lat, &road_lon);
  }
  std::vector<std::pair<double, double>> bridged;
  for (const BridgedIsland& b : sources->tables.bridged_islands) bridged.emplace_back(b.lat, b.lon);
  std::vector<RoadlessIsland> roadless;
  // Kept in the order of the table, because the island found below is an index used to look up the
  // entry's name and miles there.
  for (const RoadlessIslandEntry& r : sources->tables.roadless_islands) roadless.push_back({r.lat, r.lon, r.miles});
  const RoadLand land = road_land(outline ? &*outline : nullptr, std::move(road_lat),
                                  std::move(road_lon), bridged, std::move(roadless));
  // A negative answer means no conflict. An entry that claims no road reaches the island is
  // refused if a road of the network does run there, before any file is written.
  if (const int with_road = roadless_island_with_a_road(land); with_road >= 0) {
    return build_failure("roadless islands: a road of the network's piece runs within " +
                         printf_text("%.1f", sources->tables.roadless_islands[static_cast<size_t>(with_road)].miles) +
                         " miles of " + sources->tables.roadless_islands[static_cast<size_t>(with_road)].name);
  }

  // Select, join points, compact, access interchanges.
  BuildResult<SelectedNetwork> chosen = select_network(*sources, land);
  if (!chosen) return chosen.status();
  const BuiltNetwork& network = chosen->network;
  // An empty text means that the network is within its limits. Tested here because the steps that
  // follow begin to write files.
  std::string fault = network_limit_fault(network, network.edge_from.size());
  if (!fault.empty()) return build_failure("network refused: " + fault);
  report_network(*chosen, !sources->selectable_routes.empty(), sources->freeway_notes, report);

  // Places and their access to the network, on the land its roads reach.
  BuildLog& log = sources->place_log;
  // The places are tied to the nodes by the service costs. The bytes returned are used again
  // below, for the largest access and for the quality report.
  BuildResult<PlaceFileBytes> place_files = write_place_files(
      sources->places, network_node_points(network, service_costs(network)), paths.out_dir, &log,
      &land);
  if (!place_files) return place_files.status();
  // The log has lines from reading the postal table as well as from writing the place files, so it
  // is copied only after both.
  for (const std::string& line : log.lines) report->push_back(line);
  BuildStatus named = write_junction_names(network, sources->places, paths.out_dir, report);
  if (!named) return named;

  // Costs.
  const uint32_t access = largest_access_offset(place_files->czn);
  // Offsets are in tenths of a mile: 125 is reported as 12.5 miles.
  report->push_back("largest place access: " + printf_text("%.1f", access / 10.0) + " miles");
  // Both networks are proved before the first network file is written, so costs that do not fit
  // leave none behind.
  BuildResult<std::vector<CostedNetwork>> nets = cost_networks(network, access, report);
  if (!nets) return nets.status();

  // Write.
  for (const CostedNetwork& net : *nets) {
    BuildStatus written = write_network_files(paths.out_dir, net.name, network, net.costs);
    if (!written) return written;
    BuildStatus contracted = write_hierarchy_file(paths.out_dir, net.name, network, net.costs,
                                                  report);
    if (!contracted) return contracted;
  }
  // Points, shapes and speeds belong to the roads and not to one set of costs, so they are written
  // once, outside the loop.
  BuildStatus points = write_node_points(paths.out_dir, network);
  if (!points) return points;
  BuildStatus shapes = write_edge_shapes(paths.out_dir, network);
  if (!shapes) return shapes;
  report->push_back("edge shapes: " + std::to_string(network.shape_lat.size()) + " points on " +
                    std::to_string(network.edge_from.size()) + " edges");
  BuildStatus speeds = write_drive_speeds(paths.out_dir, network);
  if (!speeds) return speeds;
  report_quality(network, *nets, place_access_points(*place_files, sources->places), report);
  std::array<uint8_t, kConfigFileSize> config = encode_config(sources->tables.settings);
  BuildStatus configured =
      write_bytes(paths.out_dir + "/wayline.cfg", std::vector<unsigned char>(config.begin(), config.end()));
  if (!configured) return configured;
  BuildStatus screens = install_screens(paths.data_dir, paths.out_dir, report);
  if (!screens) return screens;
  // The last step, after the files are written: a length that is off makes the build fail, but the
  // complete data set and report are there to look into.
  return check_interstate_lengths(sources->routes, sources->tables.official, report);
}
