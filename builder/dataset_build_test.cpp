/*
 * Checks the data set builder by running it on a tiny set of sources written to a temporary
 * directory and reading back the bytes it installs and the lines it reports. The fixture writes a
 * complete, valid world before each test and points paths_ at it; a test then overwrites or adds
 * source files, sets further paths and calls run(), so changes must come before that call. Output
 * files are decoded by hand, as 16-bit or 32-bit words or fixed-size records, which ties these
 * tests to the file layouts. The last tests call single stages directly, most of them on small
 * structures built in memory.
 */
#include "builder/dataset_build.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "builder/data_tables.h"

namespace fs = std::filesystem;

namespace {

// Makes the parent directories first, so a test can name a path deep in a tree that does not exist
// yet. An existing file is replaced, which is how tests swap one table of the fixture for their
// own; binary mode keeps tabs and line ends as given.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be read comes back as an empty string rather than stopping the test, so a
// missing output shows up as a failed comparison of its size or content.
std::string read(const fs::path& path) {
  BuildResult<std::string> text = read_text_file(path.string());
  return text ? *text : std::string();
}

// One line of a waypoint file: the label, a blank, and a map address whose query carries the
// position. Latitude and longitude are passed as text, so two files given the same digits hold
// exactly the same point, and that is how roads meet here.
std::string pt(const char* label, const char* lat, const char* lon) {
  return std::string(label) + " http://www.openstreetmap.org/?lat=" + lat + "&lon=" + lon + "\n";
}

// A tiny world: I-99 and US 22 crossing in Pennsylvania, two towns, and the
// project's tables.
class DatasetBuild : public ::testing::Test {
 protected:
  // Writes the smallest world that builds. I-99 runs north from 40.0 to 41.0 at longitude -78.0
  // and US 22 runs east along 40.5, so they share the point 40.5, -78.0. The four ends and the
  // crossing make five nodes; the point labelled +x at 40.7 adds none.
  void SetUp() override {
    // Per process: other build trees may run the same test at the same time.
    root_ = fs::temp_directory_path() /
            ("wlbuild_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             "_" + std::to_string(::getpid()));
    // Clears what an earlier run under the same name left behind. It also lets a test call SetUp
    // again to get back to the valid world.
    fs::remove_all(root_);
    fs::path h = root_ / "highways";
    // Three Interstates are listed but only pa.i099 gets a waypoint file below, so the build has
    // to go on without pa.i098 and say so in its report.
    write(h / "_systems/usai.csv",
          "systemName;region;route;banner;abbrev;city;root;altRouteNames\n"
          "usai;PA;I-99;;;;pa.i099;\nusai;AK;I-A1;;;;ak.ia001;\nusai;PA;I-98;;;;pa.i098;\n");
    write(h / "_systems/usai_con.csv", "systemName;route;banner;groupName;roots\n");
    write(h / "_systems/usaus.csv",
          "systemName;region;route;banner;abbrev;city;root;altRouteNames\nusaus;PA;US22;;;;pa.us022;\n");
    write(h / "PA/usai/pa.i099.wpt", pt("1", "40.0", "-78.0") + pt("US22", "40.5", "-78.0") +
                                         pt("+x", "40.7", "-78.0") + pt("9", "41.0", "-78.0"));
    write(h / "PA/usaus/pa.us022.wpt", pt("A", "40.5", "-78.5") + pt("I-99", "40.5", "-78.0") +
                                           pt("B", "40.5", "-77.5"));
    paths_.highways_dir = h.string();
    paths_.postal_table = (root_ / "US.txt").string();
    write(root_ / "US.txt",
          "US\t16601\tAltoona\tPennsylvania\tPA\tBlair\t013\t\t\t40.51\t-78.40\t4\n"
          "US\t16801\tState College\tPennsylvania\tPA\tCentre\t027\t\t\t40.79\t-77.86\t4\n");
    fs::path d = root_ / "data";
    paths_.data_dir = d.string();
    // Covers I-99 from 40.5 to 41.0, which is one edge of the network, so one toll edge is
    // expected in the output.
    write(d / "toll_roads.txt", "pa.i099 US22 9  # a toll road north of the junction\n");
    // A table with no entries must still exist: read_tables fails on a file it cannot read. Blank
    // lines and comment lines stand for an empty table.
    write(d / "route_names.txt", "\n");
    write(d / "junctions.txt", "\n");
    write(d / "truck_closed_roads.txt", "\n");
    write(d / "freeways.txt", "\n");
    // One degree of latitude is about 69 miles, so this agrees with the length of I-99 as drawn
    // above. Moving the ends of I-99 means changing this figure too, as a length more than 2% off
    // is refused.
    write(d / "interstate_lengths.txt", "I-99 69.0\n");
    write(d / "bridged_islands.txt", "# none\n");
    write(d / "roadless_islands.txt", "# none\n");
    // The settings have to be complete; a file with the edition alone is refused as having
    // settings missing.
    write(d / "wayline_settings.txt",
          "edition = 2\nroute_type_setting = 0\nnormal = 15\nhighlight = 14\nhighlight_back = 4\n"
          "frame = 11\nscreen_back = 1\ntitle_fore = 15\nlogo_back = 1\nmessage_fore = 14\n"
          "printer_choice = 0\nemphasis = 8\nbeep_pitch = 0\nbeep_length = 100\n");
    write(d / "screens/wylhlp1.mnu.txt", "F1 Help\n");
    // Not a screen: it is here to show that the build leaves it out of the installed tree.
    write(d / "screens/README.md", "notes\n");
    paths_.out_dir = (root_ / "out").string();
    fs::create_directories(root_ / "out");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Builds from paths_ as it stands at the call. The paths SetUp does not set (state highways,
  // other highways, town table, land outline) stay empty, meaning none, until a test fills them
  // in.
  BuildStatus run(std::vector<std::string>* report) { return build_dataset(paths_, report); }

  // Holds the sources, the project's tables and the output alike, so removing it clears everything
  // a test wrote.
  fs::path root_;
  DatasetPaths paths_;
};

}  // namespace

TEST_F(DatasetBuild, WritesTheWholeInstalledTreeAndReportsWhatItDropped) {
  std::vector<std::string> report;
  BuildStatus built = run(&report);
  ASSERT_TRUE(built) << built.error();
  fs::path out = root_ / "out";
  // Both networks have the same shape and differ in costs, so their sizes agree. The files hold
  // 16-bit words: .nds has one per node and one more to close the last node's range, 6 x 2 = 12
  // bytes; .lks has one per link, 8 x 2 = 16; .rte has one per edge, 4 x 2 = 8.
  for (const char* name : {"service", "shortest"}) {
    // Five nodes, four edges, eight links.
    EXPECT_EQ(fs::file_size(out / (std::string(name) + ".nds")), 12u) << name;
    EXPECT_EQ(fs::file_size(out / (std::string(name) + ".lks")), 16u) << name;
    EXPECT_EQ(fs::file_size(out / (std::string(name) + ".rte")), 8u) << name;
  }
  EXPECT_EQ(fs::file_size(out / "geocode.nid"), 75u);
  EXPECT_EQ(fs::file_size(out / "wayline.cfg"), 32u);
  // A menu row is filled with blanks to 25 characters: the 7 of the text and 18 more.
  EXPECT_EQ(read(out / "wylhlp1.mnu"), "F1 Help" + std::string(18, ' '));
  EXPECT_FALSE(fs::exists(out / "README.md"));
  // The toll stretch of I-99 carries the toll state code.
  std::string sta = read(out / "service.sta");
  int tolls = 0;
  // Each edge has a 16-bit state word, low byte first. A toll edge stores its state's index plus
  // 49, so a low byte of 49 or more marks a toll.
  for (size_t e = 0; e + 1 < sta.size(); e += 2) tolls += static_cast<unsigned char>(sta[e]) >= 49;
  EXPECT_EQ(tolls, 1);
  std::string all;
  for (const std::string& line : report) all += line + "\n";
  EXPECT_NE(all.find("no waypoint file"), std::string::npos) << all;   // pa.i098
  EXPECT_NE(all.find("nodes: 5, edges: 4, links: 8"), std::string::npos) << all;
  EXPECT_NE(all.find("I-99"), std::string::npos);
}

// A state highway that brings a town near the network is taken, as class 3;
// a parkway stretch of it closed to trucks is dear to practical routes.
TEST_F(DatasetBuild, TakesTheStateHighwaysThatServeThePlaces) {
  fs::path s = root_ / "state_highways";
  // The first line here is not the usual column heading, yet the two routes after it must both be
  // read; the 2 in "1 of 2 pieces taken" depends on that.
  write(s / "_systems/usapa.csv",
        "last modified 1-2-26\nusapa;PA;PA26;;;;pa.pa026;\nusapa;PA;PA999;;;;pa.pa999;\n");
  write(s / "_systems/usapa_con.csv", "systemName;route;banner;groupName;roots\n");
  // Starts on US 22's east end at 40.5, -77.5, so it joins the network there, and passes 0.01
  // degrees of longitude, about half a mile, from State College at 40.79, -77.86.
  write(s / "PA/usapa/pa.pa026.wpt", pt("US22", "40.5", "-77.5") + pt("1", "40.79", "-77.87") +
                                         pt("End", "40.9", "-77.8"));
  // Far from everything and touching nothing: left out.
  write(s / "PA/usapa/pa.pa999.wpt", pt("A", "41.5", "-76.0") + pt("B", "41.6", "-76.0"));
  paths_.state_highways_dir = s.string();
  // Closes only the first of the two steps of PA 26, so one edge should come out dear and the
  // other not.
  write(root_ / "data" / "truck_closed_roads.txt", "pa.pa026 US22 1\n");
  std::vector<std::string> report;
  BuildStatus built = run(&report);
  ASSERT_TRUE(built) << built.error();
  std::string all;
  for (const std::string& line : report) all += line + "\n";
  EXPECT_NE(all.find("state highways and other systems: 1 of 2 pieces taken"), std::string::npos)
      << all;
  std::string rte = read(root_ / "out" / "service.rte"), cst = read(root_ / "out" / "service.cst"),
              dis = read(root_ / "out" / "service.dis");
  // Word e of a file, low byte first. The casts to unsigned char matter where char is signed: 3026
  // is stored as the bytes D2 0B, and D2 taken as a negative number would set all the higher bits
  // of the result.
  auto word = [](const std::string& b, size_t e) {
    return static_cast<unsigned>(static_cast<unsigned char>(b[2 * e]) | static_cast<unsigned char>(b[2 * e + 1]) << 8);
  };
  int state_edges = 0, closed = 0;
  for (size_t e = 0; 2 * e + 1 < rte.size(); ++e) {
    // A route code is the class times 1000 plus the number, so PA 26 is 3026.
    if (word(rte, e) != 3026) continue;
    ++state_edges;
    // An edge counts as closed when its cost is at least four times its distance, less one to
    // allow for rounding. The arithmetic is unsigned, so a distance of 0 would wrap to a huge
    // bound and not count.
    if (word(cst, e) >= 4 * word(dis, e) - 1) ++closed;
  }
  EXPECT_EQ(state_edges, 2);   // split where the town's interchange is
  EXPECT_EQ(closed, 1);
}

// The other systems: a bridge between states joins the roads at both ends,
// the end its file leaves a little short of US 22 as well as the end it
// shares with US 22 beyond the state line, and is a toll road where the
// toll table says so; a bannered route through a town is taken and named
// apart from its parent.
TEST_F(DatasetBuild, TakesTheBridgesBetweenStatesAndTheBannerRoutes) {
  fs::path h = root_ / "highways";
  // Replaces the fixture's list to add New Jersey's US 22; the Pennsylvania file written by SetUp
  // stays in use.
  write(h / "_systems/usaus.csv",
        "systemName;region;route;banner;abbrev;city;root;altRouteNames\n"
        "usaus;PA;US22;;;;pa.us022;\nusaus;NJ;US22;;;;nj.us022;\n");
  // Starts at -77.0 while Pennsylvania's US 22 ends at -77.5, so only the two halves of the
  // bridge, meeting at -77.25, tie this road to the rest of the network.
  write(h / "NJ/usaus/nj.us022.wpt", pt("NJ29", "40.5", "-77.0") + pt("End", "40.5", "-76.5"));
  fs::path m = root_ / "more_highways";
  write(m / "_systems/usasib.csv",
        "systemName;region;route;banner;abbrev;city;root;altRouteNames\n"
        "usasib;PA;TstBri;;;Test Bridge;pa.tstbri;\nusasib;NJ;TstBri;;;Test Bridge;nj.tstbri;\n");
  // 0.03 miles short of US 22's point at -77.5.
  write(m / "PA/usasib/pa.tstbri.wpt",
        pt("US22", "40.5005", "-77.5") + pt("PA/NJ", "40.5", "-77.25"));
  write(m / "NJ/usasib/nj.tstbri.wpt", pt("PA/NJ", "40.5", "-77.25") + pt("US22", "40.5", "-77.0"));
  write(m / "_systems/usausb.csv",
        "systemName;region;route;banner;abbrev;city;root;altRouteNames\n"
        "usausb;PA;US22;Bus;Alt;Altoona, PA;pa.us022busalt;\n");
  // Leaves US 22 at its west end, passes through Altoona's postal position and comes back at the
  // I-99 junction. Both ends lie exactly on existing points, so neither needs joining by name.
  write(m / "PA/usausb/pa.us022busalt.wpt", pt("US22_W", "40.5", "-78.5") +
                                                pt("MainSt", "40.51", "-78.40") +
                                                pt("I-99", "40.5", "-78.0"));
  paths_.more_highways_dir = m.string();
  // The table is replaced whole, so the I-99 entry is repeated. A root with no labels after it
  // marks the entire file as toll; each state's half of the bridge needs its own entry.
  write(root_ / "data" / "toll_roads.txt", "pa.i099 US22 9\npa.tstbri\nnj.tstbri\n");
  write(root_ / "data" / "route_names.txt", "TstBri TstBr  # Test Bridge\n");
  std::vector<std::string> report;
  BuildStatus built = run(&report);
  ASSERT_TRUE(built) << built.error();
  std::string all;
  for (const std::string& line : report) all += line + "\n";
  // Only the bridge's Pennsylvania end is off its road and has to be joined by the road its label
  // names; the other ends share coordinates. The line end in the searched text keeps a count such
  // as 10 from matching.
  EXPECT_NE(all.find("label names (within 1 mile): 1\n"), std::string::npos) << all;
  EXPECT_NE(all.find("dropped 0 unconnected pieces"), std::string::npos) << all;   // NJ's US 22 too
  const fs::path out = root_ / "out";
  const std::string rtn = read(out / "geocode.rtn");
  std::vector<std::string> names;
  // Names are records of six characters, filled with blanks.
  for (size_t at = 0; at + 6 <= rtn.size(); at += 6) names.push_back(rtn.substr(at, 6));
  // The order matters as well as the names: a named route's code is 5000 plus its place in this
  // list, so TstBr is 5001 and US22Bs is 5002 in the checks below.
  ASSERT_EQ(names, (std::vector<std::string>{"TstBr ", "US22Bs"}));
  auto words = [&](const char* file) {
    const std::string b = read(out / file);
    std::vector<unsigned> w;
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
      w.push_back(static_cast<unsigned>(static_cast<unsigned char>(b[i]) |
                                        static_cast<unsigned char>(b[i + 1]) << 8));
    }
    return w;
  };
  // How the files chain: nds gives the first link of each node, inx the edge of each link, and rte
  // and sta the route and state of each edge.
  const std::vector<unsigned> nds = words("service.nds"), inx = words("service.inx"),
                              rte = words("service.rte"), sta = words("service.sta");
  const std::string pts = read(out / "nodes.pts");
  // Finds a node by position. nodes.pts has 8 bytes a node, latitude then longitude, each a 32-bit
  // whole number of millionths of a degree; -1 means no node lies exactly there.
  auto node_at = [&](double lat, double lon) {
    for (size_t v = 0; (v + 1) * 8 <= pts.size(); ++v) {
      int32_t la, lo;
      std::memcpy(&la, pts.data() + v * 8, 4);
      std::memcpy(&lo, pts.data() + v * 8 + 4, 4);
      if (la == static_cast<int32_t>(lat * 1e6) && lo == static_cast<int32_t>(lon * 1e6))
        return static_cast<int>(v);
    }
    return -1;
  };
  // The distinct routes at a node. Its links run from nds[v] up to but not including nds[v + 1];
  // the set keeps a route that passes through, and so has two links, from counting twice.
  auto routes_at = [&](int v) {
    std::set<unsigned> r;
    for (unsigned l = nds[v]; l < nds[v + 1]; ++l) r.insert(rte[inx[l]]);
    return r;
  };
  const unsigned bridge = 5001, pa = static_cast<unsigned>(state_index_of("PA")),
                 nj = static_cast<unsigned>(state_index_of("NJ"));
  // Both ends on US 22, each side of the line.
  EXPECT_EQ(routes_at(node_at(40.5, -77.5)), (std::set<unsigned>{2022, bridge}));
  EXPECT_EQ(routes_at(node_at(40.5, -77.0)), (std::set<unsigned>{2022, bridge}));
  std::set<unsigned> bridge_states;
  for (size_t e = 0; e < rte.size(); ++e) {
    if (rte[e] == bridge) bridge_states.insert(sta[e]);
  }
  EXPECT_EQ(bridge_states, (std::set<unsigned>{pa + 49, nj + 49}));   // toll miles on both banks
  // Only the bannered route's own code may appear here; 2022 would mean it had been given its
  // parent's name.
  EXPECT_EQ(routes_at(node_at(40.51, -78.40)), (std::set<unsigned>{5002}));   // through Altoona
}

// With the town table and the land outline: a town lies at its centre, and
// a town on an island no road reaches is refused (no access node), which
// the report counts by state; a state highway the network left out still
// reaches its land.
TEST_F(DatasetBuild, PlacesLieAtTheirTownsCentresAndIslandsNoRoadReachesAreRefused) {
  // Altoona alone is listed, a little off its postal position, so the report must count one of the
  // four places as lying at its town's centre.
  write(root_ / "cities.txt",
        "1\tAltoona\tAltoona\t\t40.51868\t-78."
        "39474\tP\tPPLA2\tUS\t\tPA\t013\t\t\t43963\t\t360\tA\t2020-01-01\n");
  paths_.town_table = (root_ / "cities.txt").string();
  // Pennsylvania as a square, an island in the lake to its north, and a
  // second island a state highway of its own reaches from the mainland.
  write(
      root_ / "nation.json",
      R"({"type": "Topology", "objects": {"nation": {"type": "MultiPolygon", "arcs": [[[0]], [[1]], [[2]]]}},
            "arcs": [[[-80, 39.5], [-77, 39.5], [-77, 41.5], [-80, 41.5], [-80, 39.5]],
                     [[-76.5, 41.8], [-76.4, 41.8], [-76.4, 41.9], [-76.5, 41.9], [-76.5, 41.8]],
                     [[-76.5, 40.0], [-76.4, 40.0], [-76.4, 40.1], [-76.5, 40.1], [-76.5, 40.0]]]})");
  // Positions in the outline are longitude first, the reverse of the waypoint and postal files.
  // The mainland square spans -80 to -77 and 39.5 to 41.5; the islands are a tenth of a degree
  // wide, at 41.8 and 40.0 north.
  paths_.land_outline = (root_ / "nation.json").string();
  // North Isle lies inside the northern island, which no road touches. South Isle lies inside the
  // southern one, 0.01 degrees of longitude from the end of PA 901 written below.
  write(root_ / "US.txt",
        "US\t16601\tAltoona\tPennsylvania\tPA\tBlair\t013\t\t\t40.51\t-78.40\t4\n"
        "US\t16801\tState College\tPennsylvania\tPA\tCentre\t027\t\t\t40.79\t-77.86\t4\n"
        "US\t16901\tNorth Isle\tPennsylvania\tPA\tErie\t049\t\t\t41.85\t-76.45\t4\n"
        "US\t17901\tSouth Isle\tPennsylvania\tPA\tYork\t133\t\t\t40.05\t-76.45\t4\n");
  fs::path s = root_ / "state_highways";
  write(s / "_systems/usapa.csv",
        "systemName;region;route;banner;abbrev;city;root;altRouteNames\n"
        "usapa;PA;PA901;;;;pa.pa901;\n");
  write(s / "_systems/usapa_con.csv", "systemName;route;banner;groupName;roots\n");
  // From US 22's east end over a bridge to the southern island: taken into
  // the network or not, it joins it and reaches the island.
  write(s / "PA/usapa/pa.pa901.wpt", pt("US22", "40.5", "-77.5") + pt("End", "40.05", "-76.46"));
  paths_.state_highways_dir = s.string();
  std::vector<std::string> report;
  BuildStatus built = run(&report);
  ASSERT_TRUE(built) << built.error();
  std::string all;
  for (const std::string& line : report) all += line + "\n";
  EXPECT_NE(all.find("places at their town's centre: 1 of 4"), std::string::npos) << all;
  EXPECT_NE(all.find("refused by the lookup: 1; PA 1\n  NORTH ISLE PA (16901)\n"),
            std::string::npos)
      << all;
  // The island's record has no access node; the others have theirs.
  const std::string alp = read(root_ / "out" / "geocode.alp"),
                    czn = read(root_ / "out" / "geocode.czn");
  // One record of 22 bytes for each postal place, starting with its code.
  ASSERT_EQ(alp.size(), 4 * 22u);
  for (size_t r = 0; r < 4; ++r) {
    const bool island = alp.substr(22 * r, 5) == "16901";
    // Record r of geocode.czn, 12 bytes long, belongs to the same place as record r of
    // geocode.alp. Its first word is the first access node, and 0 means none. Comparing with
    // island checks both ways: North Isle must have no node and every other place must have one.
    EXPECT_EQ(czn[12 * r] == 0 && czn[12 * r + 1] == 0, island) << alp.substr(22 * r, 22);
  }
}

TEST_F(DatasetBuild, TwoRunsGiveTheSameBytes) {
  std::vector<std::string> report;
  BuildStatus built = run(&report);
  ASSERT_TRUE(built) << built.error();
  std::map<std::string, std::string> first;
  for (const fs::directory_entry& f : fs::directory_iterator(root_ / "out")) {
    first[f.path().filename().string()] = read(f.path());
  }
  // The output directory is emptied between the runs, so the second run has to write each file
  // afresh and cannot pass on bytes left by the first.
  fs::remove_all(root_ / "out");
  fs::create_directories(root_ / "out");
  built = run(&report);
  ASSERT_TRUE(built) << built.error();
  for (const auto& [name, bytes] : first) EXPECT_EQ(read(root_ / "out" / name), bytes) << name;
}

TEST_F(DatasetBuild, RefusesBrokenTablesAndLengthsOffTheRouteLog) {
  struct Case {
    const char* file;
    const char* text;
    const char* says;
  };
  // Each row breaks one table and gives a piece of the error it must cause. I-99 measures about 69
  // miles, so 80.0 is far outside the 2% allowed. For a roadless island, both 0 and 25 are refused
  // as the third number, and so is an entry with no name.
  const Case cases[] = {
      {"toll_roads.txt", "pa.i099 US22 99\n", "label not found"},
      {"toll_roads.txt", "pa.i777\n", "no route file pa.i777"},
      {"freeways.txt", "pa.i777\n", "freeways: no route file pa.i777"},
      {"freeways.txt", "pa.us022 A Z\n", "freeways: pa.us022 has no points A and Z"},
      {"interstate_lengths.txt", "I-99 80.0\n", "2%"},
      {"wayline_settings.txt", "edition = 2\n", "missing"},
      {"screens/wyllogo1.scr.txt", "one row only\n", "wyllogo1"},
      {"bridged_islands.txt", "26.44 Sanibel\n", "bridged islands line 1"},
      {"roadless_islands.txt", "43.65 -70.19 0 Peaks Island\n", "roadless islands line 1"},
      {"roadless_islands.txt", "43.65 -70.19 25 Peaks Island\n", "roadless islands line 1"},
      {"roadless_islands.txt", "43.65 -70.19 1.2\n", "roadless islands line 1"},
  };
  for (const Case& c : cases) {
    // Puts the valid world back before each case, so the table broken in the last case cannot be
    // what causes this one's error.
    SetUp();
    write(root_ / "data" / c.file, c.text);
    std::vector<std::string> report;
    BuildStatus refused = run(&report);
    EXPECT_FALSE(refused) << c.file;
    EXPECT_NE(refused.error().find(c.says), std::string::npos) << c.file << ": " << refused.error();
  }
}

// ---- The data set's stages, each alone -------------------------------------

TEST_F(DatasetBuild, ReadTablesNamesTheTableItCannotReadOrParse) {
  BuildResult<DatasetTables> tables = read_tables(paths_.data_dir);
  ASSERT_TRUE(tables) << tables.error();
  ASSERT_EQ(tables->tolls.stretches.size(), 1u);
  EXPECT_EQ(tables->tolls.stretches[0].root, "pa.i099");
  EXPECT_EQ(tables->official.at(0).route, "I-99");
  EXPECT_EQ(tables->settings.beep_length, 100);

  fs::remove(root_ / "data" / "junctions.txt");
  BuildResult<DatasetTables> missing = read_tables(paths_.data_dir);
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error(), "cannot read " + paths_.data_dir + "/junctions.txt");
  // Restores the table removed above, so that the next error can only come from the route names.
  write(root_ / "data" / "junctions.txt", "\n");
  write(root_ / "data" / "route_names.txt", "\nPATP PATurnpike\n");
  BuildResult<DatasetTables> broken = read_tables(paths_.data_dir);
  EXPECT_FALSE(broken);
  EXPECT_NE(broken.error().find("route names line 2"), std::string::npos) << broken.error();
}

TEST(DatasetStages, TruckClosedStretchesFollowThePiecesOfAStateHighway) {
  // Builds a route piece from labels alone. first is the index in the whole file of the piece's
  // first point, so the piece C-D-E of a file A to E has first 2. All points share one position,
  // since stretches are matched by label and index.
  auto file = [](const char* root, const char* system, const std::vector<std::string>& labels, int first) {
    SourceRoute r;
    r.file.root = root;
    r.file.system = system;
    r.first_point = first;
    for (const std::string& label : labels) r.points.push_back(Waypoint{label, 40.0, -77.0, false, {}});
    return r;
  };
  const std::vector<SourceRoute> state_routes = {file("pa.pa026", "usapa", {"A", "B", "C", "D", "E"}, 0)};
  // The network took two pieces of PA 26: A-B and C-E.
  const std::vector<SourceRoute> routes = {file("pa.pa026", "usapa", {"A", "B"}, 0),
                                           file("pa.pa026", "usapa", {"C", "D", "E"}, 2),
                                           file("ny.palintpkwy", "usanyp", {"1", "2"}, 0),
                                           file("ny.bronxpkwy", "usanyp", {"1", "2"}, 0)};
  TollRoads closed;
  // The first stretch runs against the file's order and covers A-B, B-C and C-D. Cut to the pieces
  // taken it leaves A-B and C-D, as B-C is in neither piece. The second gives A-B again and must
  // not appear twice. The third names a file not among the whole files and passes through
  // unchanged.
  closed.stretches = {{"pa.pa026", "D", "A"}, {"pa.pa026", "B", "A"}, {"ny.other", "1", "2"}};
  // The system stands for both of its files, and one of them is also named by itself; it must
  // still come out once.
  closed.whole_files = {"usanyp", "ny.bronxpkwy"};
  BuildResult<std::vector<TollStretch>> stretches = stretches_on_routes(
      closed, state_routes, routes, "truck closed roads");
  ASSERT_TRUE(stretches) << stretches.error();
  std::vector<std::string> got;
  for (const TollStretch& t : *stretches) got.push_back(t.root + " " + t.from_label + " " + t.to_label);
  // Sorted by root, then labels. An entry for a whole file has no labels, so it prints as its root
  // and two blanks.
  EXPECT_EQ(got, (std::vector<std::string>{"ny.bronxpkwy  ", "ny.other 1 2", "ny.palintpkwy  ",
                                           "pa.pa026 A B", "pa.pa026 C D"}));

  // A file of a system named whole kept out of it.
  TollRoads system;
  system.whole_files = {"usanyp", "!ny.bronxpkwy"};
  BuildResult<std::vector<TollStretch>> kept_out = stretches_on_routes(system, state_routes, routes,
                                                                       "truck closed roads");
  ASSERT_TRUE(kept_out) << kept_out.error();
  ASSERT_EQ(kept_out->size(), 1u);
  EXPECT_EQ(kept_out->front().root, "ny.palintpkwy");

  // A label the whole file lacks is an error when that file is at hand, unlike the stretch of
  // ny.other above.
  closed.stretches = {{"pa.pa026", "A", "Z"}};
  BuildResult<std::vector<TollStretch>> refused = stretches_on_routes(closed, state_routes, routes,
                                                                      "truck closed roads");
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.error().find("pa.pa026 has no point Z"), std::string::npos) << refused.error();
}

TEST(DatasetStages, NodePointsCarryTheRoutesLinksCostsAndStateLineOfEachNode) {
  BuiltNetwork net;
  net.node_lat = {40.0, 40.5, 41.0};
  net.node_lon = {-80.0, -80.0, -80.0};
  // The third node is in another state than the first two, and the second edge, a toll edge, bears
  // that state's code plus 49. So node 1 is the one on the state line.
  net.node_state = {36, 36, 32};
  net.edge_from = {0, 1};
  net.edge_to = {1, 2};
  net.edge_length = {345, 346};
  net.edge_state = {36, 32 + 49};
  net.edge_route = {1079, 1079};
  net.edge_kind = {kInterstate, kInterstate};
  net.edge_road = {kRoadFreeway, kRoadFreeway};
  // Groups the links by node from the edge ends, which the node points are read from. The cases
  // below change only kinds, roads and routes, not the ends, so this one call serves them all.
  group_links(&net);
  const std::vector<NodePoint> nodes = network_node_points(net, {400, 500});
  ASSERT_EQ(nodes.size(), 3u);
  // Costs stand in the same order as the links: 400 goes with the link to node 0 and 500 with the
  // one to node 2. The route both edges share is listed once.
  EXPECT_EQ(nodes[1].link_costs, (std::vector<uint16_t>{400, 500}));
  EXPECT_EQ(nodes[1].routes, (std::vector<uint16_t>{1079}));
  EXPECT_EQ(nodes[1].links, (std::vector<std::pair<int, uint16_t>>{{0, 345}, {2, 346}}));
  // 81 less the toll offset 49 is 32, which differs from the node's own 36. Node 0 has no edge in
  // another state and so gets -1.
  EXPECT_EQ(nodes[1].line_state, 32);   // the toll edge's state, beyond the toll offset
  EXPECT_EQ(nodes[0].line_state, -1);
  EXPECT_EQ(nodes[2].state, 32);

  // Where the state line crosses a road, an access leg may end only if the
  // road may be entered there: not on a freeway or a named road (a bridge
  // over the river the line follows) that meets no other road.
  struct Case {
    const char* what;
    std::vector<uint8_t> kinds;
    std::vector<uint8_t> roads;
    std::vector<uint16_t> routes;
    bool access;
  };
  const Case cases[] = {
      {"a US highway", {kUsHighway, kUsHighway}, {0, 0}, {2030, 2030}, true},
      {"a freeway", {kInterstate, kInterstate}, {kRoadFreeway, kRoadFreeway}, {1079, 1079}, false},
      {"a bridge", {kNamedRoad, kNamedRoad}, {0, 0}, {5001, 5001}, false},
      {"a bridge meeting a US highway", {kNamedRoad, kUsHighway}, {0, 0}, {5001, 2030}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    net.edge_kind = c.kinds;
    net.edge_road = c.roads;
    net.edge_route = c.routes;
    // Only node 1 is tested against the rule for the state line; node 0 must allow access in every
    // case, even where its one road is a freeway or a bridge.
    const std::vector<NodePoint> at_line = network_node_points(net, {400, 500});
    EXPECT_EQ(at_line[1].access, c.access);
    EXPECT_TRUE(at_line[0].access);   // a road's end in one state
  }
}

TEST(DatasetStages, LargestAccessOffsetLooksOnlyAtPairsWithANode) {
  // Two records: (1, 40) (0, 900) (2, 75) and (3, 12) (0, 0) (0, 0).
  const std::vector<unsigned char> czn = {1, 0, 40, 0, 0, 0, 0x84, 3, 2, 0, 75, 0,
                                          3, 0, 12, 0, 0, 0, 0,    0, 0, 0, 0,  0};
  // Each record is three pairs of 16-bit words, node then offset, low byte first. The bytes 84 03
  // make 900, the largest offset here, but its node is 0, so it is passed over and 75 wins.
  EXPECT_EQ(largest_access_offset(czn), 75u);
  EXPECT_EQ(largest_access_offset({}), 0u);
}
