#include "builder/waypoints.h"

#include <gtest/gtest.h>

TEST(ParseWaypoints, TakesTheFirstLabelAndFindsCoordinatesAnywhere) {
  int bad = -1;
  std::vector<Waypoint> points = parse_waypoints(
      "OH/PA +0 http://www.openstreetmap.org/?lat=40.911074&lon=-80.519032\r\n"
      "\n"
      "+X1 http://www.openstreetmap.org/?lat=40.885851&lon=-80.430651&zoom=15\n"
      "10 hhttp://www.openstreetmap.org/?zoom=3&lon=-80.379072&lat=40.837503\n"
      "   \r\n"
      "Broken http://www.openstreetmap.org/?lat=abc&lon=-80.1\n"
      "NoUrl\n"
      "*Old http://www.openstreetmap.org/?lat=40.5&lon=-80.0",
      &bad);
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0].label, "OH/PA");
  EXPECT_FALSE(points[0].shaping);   // "+0" is an alternative label, it says nothing
  EXPECT_DOUBLE_EQ(points[0].lat, 40.911074);
  EXPECT_TRUE(points[1].shaping);
  EXPECT_DOUBLE_EQ(points[1].lon, -80.430651);
  EXPECT_DOUBLE_EQ(points[2].lat, 40.837503);
  EXPECT_DOUBLE_EQ(points[2].lon, -80.379072);
  EXPECT_EQ(points[3].label, "*Old");
  EXPECT_EQ(bad, 2);
}

TEST(ParseSystemList, ClassifiesRoutesAndLeavesOutOtherRegions) {
  BuildResult<std::vector<RouteFile>> parsed = parse_system_list(
      "systemName;region;route;banner;abbrev;city;root;altRouteNames\n"
      "usai;AK;I-A1;;;;ak.ia001;\n"
      "usai;TX;I-35;;Gai;Gainesville, TX;tx.i035gai;\n"
      "usai;TX;I-35E;;;;tx.i035e;\n"
      "usai;CA;I-5;Trk;New;Newhall;ca.i005trknew;\n"
      "usaus;TN;US11E;;;;tn.us011e;\n"
      "usaus;PA;US22;;;;pa.us022;\n"
      "usasf;PA;PreBidExpy;;;President Biden Expressway;pa.prebidexpy;CenScrExp\n",
      true);
  ASSERT_TRUE(parsed) << parsed.error();
  const std::vector<RouteFile>& files = *parsed;
  ASSERT_EQ(files.size(), 6u);
  struct Expect {
    const char* root;
    RouteKind kind;
    int number;
    const char* name;
  };
  const Expect expected[] = {
      {"tx.i035gai", kInterstate, 35, "I-35"},
      {"tx.i035e", kInterstateSuffixed, 35, "I-35E"},
      {"ca.i005trknew", kInterstateSuffixed, 5, "I5Trk"},
      {"tn.us011e", kUsSuffixed, 11, "US-11E"},
      {"pa.us022", kUsHighway, 22, "US22"},
      {"pa.prebidexpy", kNamedRoad, 0, "PreBid"},
  };
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(expected[i].root);
    EXPECT_EQ(files[i].root, expected[i].root);
    EXPECT_EQ(files[i].kind, expected[i].kind);
    EXPECT_EQ(files[i].number, expected[i].number);
    EXPECT_TRUE(files[i].toll);
    if (files[i].kind != kInterstate && files[i].kind != kUsHighway) {
      EXPECT_EQ(default_route_name(files[i]), expected[i].name);
    }
  }
  EXPECT_EQ(files[0].state, state_index_of("TX"));
}

// State highway systems: a state's own numbered routes are class 3, their
// suffixed and banner forms, a neighbour's routes and numbers beyond 999
// have names. A note line above the rows is no row.
TEST(ParseSystemList, StateHighwaysAndTheirNames) {
  BuildResult<std::vector<RouteFile>> parsed = parse_system_list(
      "last modified 8-6-20\n"
      "usaca;CA;CA99;;;;ca.ca099;\n"
      "usaca;CA;CA1;Bus;Cay;Cayucos;ca.ca001buscay;\n"
      "usany;NY;NY9A;;;;ny.ny009a;\n"
      "usany;PA;NY17;;SWa;South Waverly, PA;pa.ny017swa;\n"
      "usaky;KY;KY1010;;;;ky.ky1010;\n"
      "usanyp;NY;BayPkwy;;;Bay Parkway;ny.baypkwy;\n",
      false);
  ASSERT_TRUE(parsed) << parsed.error();
  const std::vector<RouteFile>& files = *parsed;
  struct Expect {
    RouteKind kind;
    int number;
    const char* name;
    bool state_system;
  };
  const Expect expected[] = {
      {kStateRoute, 99, "", true},       {kStateSuffixed, 1, "CA1Bus", true},
      {kStateSuffixed, 9, "NY-9A", true}, {kStateSuffixed, 0, "NY-17", true},
      {kStateSuffixed, 0, "KY1010", true}, {kNamedRoad, 0, "BayPkw", false},
  };
  ASSERT_EQ(files.size(), std::size(expected));
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].root);
    EXPECT_EQ(files[i].kind, expected[i].kind);
    EXPECT_EQ(files[i].number, expected[i].number);
    EXPECT_EQ(files[i].state_system, expected[i].state_system);
    if (files[i].kind != kStateRoute) {
      EXPECT_EQ(default_route_name(files[i]), expected[i].name);
    }
  }
  EXPECT_TRUE(is_state_system("usadc"));
  EXPECT_FALSE(is_state_system("usaus"));
  EXPECT_FALSE(is_state_system("usatp"));
  EXPECT_FALSE(is_state_system("usai"));
}

// The other systems: a bannered route is its parent's kind with the parent's
// number, named apart from the parent (no dash, the banner after the number)
// and within six characters whatever its number; a business Interstate is
// not an Interstate; a Texas loop is a state route named by its loop number.
TEST(ParseSystemList, BannerRoutesAreNamedApartFromTheirParents) {
  BuildResult<std::vector<RouteFile>> parsed = parse_system_list(
      "usausb;ME;US1;Alt;Ban;Bangor, ME;me.us001altban;\n"
      "usausb;TX;US77;Bus;Kin;Kingsville, TX;tx.us077buskin;\n"
      "usausb;CA;US101;Alt;Mon;Monterey, CA;ca.us101altmon;\n"
      "usausb;CA;US101;Byp;Mon;Monterey, CA;ca.us101bypmon;\n"
      "usausb;FL;US1;AltBus;Jac;Jacksonville, FL;fl.us001altbusjac;\n"
      "usausb;GA;US19;AltTrk;Ath;Athens, GA;ga.us019alttrkath;\n"
      "usausb;TN;US11E;Bus;Mor;Morristown, TN;tn.us011ebusmor;\n"
      "usaib;NV;I-80;BL;Ren;Reno, NV;nv.i080blren;\n"
      "usaib;MI;I-196;BL;Gra;Grand Rapids, MI;mi.i196blgra;\n"
      "usaif;AZ;I-11;Fut;Kin;Kingman, AZ;az.i011futkin;\n"
      "usatxl;TX;TXLp1604;;;;tx.lp1604;\n"
      "usatxs;TX;TXSpr1234;;;;tx.sp1234;\n"
      "usanes;NE;L80F;;;;ne.l80f;\n"
      "usasib;OR;HooRivBri;;;Hood River Bridge;or.hoorivbri;\n",
      false);
  ASSERT_TRUE(parsed) << parsed.error();
  struct Expect {
    RouteKind kind;
    int number;
    const char* name;
  };
  const Expect expected[] = {
      {kUsSuffixed, 1, "US1Alt"},         {kUsSuffixed, 77, "US77Bs"},
      {kUsSuffixed, 101, "US101A"},       {kUsSuffixed, 101, "US101Y"},
      {kUsSuffixed, 1, "US1AB"},          {kUsSuffixed, 19, "US19AT"},
      {kUsSuffixed, 11, "US11EB"},        {kInterstateBanner, 80, "I80Bus"},
      {kInterstateBanner, 196, "I196Bs"}, {kInterstateBanner, 11, "I11Fut"},
      {kStateSuffixed, 0, "Lp1604"},      {kStateSuffixed, 0, "Sp1234"},
      {kStateSuffixed, 0, "L80F"},        {kNamedRoad, 0, "HooRiv"},
  };
  ASSERT_EQ(parsed->size(), std::size(expected));
  for (size_t i = 0; i < parsed->size(); ++i) {
    const RouteFile& file = (*parsed)[i];
    SCOPED_TRACE(file.root);
    EXPECT_EQ(file.kind, expected[i].kind);
    EXPECT_EQ(file.number, expected[i].number);
    EXPECT_EQ(default_route_name(file), expected[i].name);
    EXPECT_LE(default_route_name(file).size(), 6u);
  }
  // The parent keeps its place before the banner route on a shared stretch.
  const RouteFile parent = parse_system_list("usaus;ME;US1;;;;me.us001;\n", false)->front();
  EXPECT_TRUE(route_precedes(parent, (*parsed)[0]));
  EXPECT_TRUE(route_precedes((*parsed)[0], (*parsed)[7]));   // US1Alt before I80Bus
}

TEST(ParseSystemList, RefusesShortLinesAndPathsInRoots) {
  BuildResult<std::vector<RouteFile>> short_row = parse_system_list("usai;PA;I-76\n", false);
  EXPECT_FALSE(short_row);
  EXPECT_NE(short_row.error().find("line 1"), std::string::npos) << short_row.error();
  EXPECT_FALSE(parse_system_list("usai;PA;I-76;;;;../pa.i076;\n", false));
}

TEST(RoutePrecedes, InterstatesThenUsHighwaysThenNamedRoads) {
  auto file = [](RouteKind kind, int number, const char* route) {
    RouteFile f;
    f.kind = kind;
    f.number = number;
    f.route = route;
    return f;
  };
  // Each entry precedes every later one.
  const RouteFile order[] = {
      file(kInterstate, 70, "I-70"),          file(kInterstate, 76, "I-76"),
      file(kInterstateSuffixed, 35, "I-35E"), file(kUsHighway, 1, "US1"),
      file(kUsHighway, 30, "US30"),           file(kUsSuffixed, 19, "US19W"),
      file(kInterstateBanner, 80, "I-80"),    file(kNamedRoad, 0, "PATP"),
  };
  for (size_t i = 0; i < std::size(order); ++i) {
    for (size_t j = 0; j < std::size(order); ++j) {
      EXPECT_EQ(route_precedes(order[i], order[j]), i < j) << i << " " << j;
    }
  }
}

TEST(GreatCircle, KnownDistance) {
  // One degree of latitude on a sphere of 3958.8 miles.
  EXPECT_NEAR(great_circle_miles(40, -80, 41, -80), 69.0941, 0.001);
  EXPECT_DOUBLE_EQ(great_circle_miles(40, -80, 40, -80), 0.0);
}
