/*
 * Runs small made-up road networks through the leg and tree searches and compares the resulting
 * miles, miles per state and leg records with figures worked out by hand. A test installs its
 * fixture text first, then routes between two places by zip, either with route_leg or with
 * build_origin_tree followed by route_from_tree. Records are observed in two ways: read back as
 * 64-byte blocks from a temporary report file, or caught in memory by a collecting sink. Mileage
 * is read from the global state_mileage right after the path, and report_handle, network and
 * program are shared globals too, so order within a test matters. The last tests call the record
 * and text formatters directly.
 */
#include "routing/legs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "places/places.h"
#include "platform/dos_files.h"
#include "reports/report_files.h"
#include "routing/drive_time.h"
#include "routing/network.h"
#include "routing/route_search.h"
#include "tests/fixture_tree.h"

namespace {

// Indexes into state_mileage.miles for toll-free miles; the toll miles of the same state lie 49
// entries higher, so NJ uses 29 and 78.
constexpr int kNJ = 29;
constexpr int kNY = 32;
constexpr int kPA = 36;

// The leg records written into a route report while write runs, with the
// route report's sink handed to the searches, or none.
std::vector<std::string> capture_records(const FixtureTree& tree, auto&& write,
                                         bool report_sink = true) {
  const std::string path = tree.root + "/legs.rep";
  // The handle is a global, so it must be open before write runs and is set back to -1 once the
  // file is closed.
  report_handle = platform::dos_create(path);
  {
    // The sink is in force only inside this block, which ends before the file is closed. With
    // report_sink false the scope is given null, and the returned list is expected to be empty.
    const ScopedLegRecords scope(report_sink ? route_report_records() : nullptr);
    write();
  }
  platform::dos_close(report_handle);
  report_handle = -1;
  std::string bytes = read_whole_file(path);
  std::vector<std::string> out;
  // Only whole 64-byte records are taken; a shorter tail would be dropped here without failing the
  // test.
  for (size_t at = 0; at + 64 <= bytes.size(); at += 64) out.push_back(bytes.substr(at, 64));
  return out;
}

// Columns of a leg record, each as printed.
struct LegColumns {
  std::string state, toll, route, miles, local, end, totals;
};

// Cuts fixed columns and keeps their blanks, so the expected strings check alignment as well as
// text. The record must hold at least 47 bytes, or substr throws.
LegColumns columns(const std::string& record) {
  return {record.substr(2, 2),   record.substr(6, 1),   record.substr(8, 8),
          record.substr(16, 7),  record.substr(23, 1),  record.substr(26, 21),
          record.substr(47, 16)};
}

// Pittsburgh to Trenton: local access, US-22, I-76, the toll road from a
// toll barrier across the state line, a local road into Trenton.
const char* kTurnpike = R"(
  junction n1 MONROEVILLE PA
  place 15201 PITTSBURGH PA n1 12
  place 08601 TRENTON NJ t 5
  edge n1 n2 100 100 PA 2022
  edge n2 n3 50 50 PA 1076
  edge n3 n4 40 40 PA$ 1076
  edge n4 n5 30 30 NJ$ 1076
  edge n5 t 20 20 NJ 0
)";

// Six stretches arise because a record is closed whenever the route or the state-and-toll code of
// the next edge differs. The tenths are 12 + 100 + 50 + 40 + 30 + (20 + 5) = 257, the last stretch
// joining the local edge and the destination's access. The base of 1000 shifts only the trip
// total: the first record shows 1.2 for the leg and 101.2 for the trip.
TEST(LegRecords, EveryFormOfTheEndOfAStretch) {
  FixtureTree tree;
  install_fixture_tree(tree, kTurnpike);
  uint16_t miles = 0;
  auto records = capture_records(tree, [&] {
    miles = route_leg(tree.place("15201"), tree.place("08601"), 1000);
  });
  EXPECT_EQ(miles, 257);
  struct Expected {
    LegColumns c;
  } expected[] = {
      {{"PA", " ", "Local   ", "    1.2", "e", "MONROEVILLE      PA  ", "     1.2   101.2"}},
      {{"PA", " ", "US-22   ", "   10.0", " ", " Jct US-22+I-76      ", "    11.2   111.2"}},
      {{"PA", " ", "I-76    ", "    5.0", " ", " Toll Barrier    PA  ", "    16.2   116.2"}},
      {{"PA", "$", "I-76    ", "    4.0", " ", " PA/NJ State Line    ", "    20.2   120.2"}},
      {{"NJ", "$", "I-76    ", "    3.0", " ", " Jct I-76+Local      ", "    23.2   123.2"}},
      {{"NJ", " ", "Local   ", "    2.5", "e", "TRENTON          NJ  ", "    25.7   125.7"}},
  };
  ASSERT_EQ(records.size(), std::size(expected));
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(records[i]);
    // An end that starts with a blank was composed by describe_junction, which writes from column
    // 27; junction and place names start at column 26.
    LegColumns got = columns(records[i]);
    const LegColumns& want = expected[i].c;
    EXPECT_EQ(got.state, want.state);
    EXPECT_EQ(got.toll, want.toll);
    EXPECT_EQ(got.route, want.route);
    EXPECT_EQ(got.miles, want.miles);
    EXPECT_EQ(got.local, want.local);
    EXPECT_EQ(got.end, want.end);
    EXPECT_EQ(got.totals, want.totals);
    EXPECT_EQ(records[i].substr(0, 2), "  ");
    EXPECT_EQ(records[i][63], '\0');
  }
  // Start access counts in the start place's state, so PA toll-free gets 12 + 100 + 50 = 162. In
  // NJ the 20 of the local edge and the 5 of access are added separately and meet in the same
  // entry.
  EXPECT_EQ(state_mileage.miles[kPA], 12 + 100 + 50);
  EXPECT_EQ(state_mileage.miles[49 + kPA], 40);
  EXPECT_EQ(state_mileage.miles[49 + kNJ], 30);
  EXPECT_EQ(state_mileage.miles[kNJ], 25);
}

// A local road that meets the network at a junction without a name: the
// roads that cross there, the one taken first, never a bare "Junction".
TEST(LegRecords, ALocalRoadEndsAtTheRoadsThatCrossThere) {
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    place 70501 LAFAYETTE LA x 15
    place 70601 LAKE_CHARLES LA y 7
    edge x y 700 700 LA 1010
    edge x z 300 300 LA 2090
    edge w x 200 200 LA 2167
    edge y v 100 100 LA 0
  )");
  auto records = capture_records(tree, [&] {
    // 15 of access, 700 on I-10 and 7 of access make 722, one record for each part.
    EXPECT_EQ(route_leg(tree.place("70501"), tree.place("70601"), 0), 722);
  });
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(columns(records[0]).route, "Local   ");
  // The road that follows, 1010, comes first; of the others at x, 2090 is lower than 2167 and
  // takes the second place.
  EXPECT_EQ(columns(records[0]).end, " Jct I-10+US-90      ");   // US-90 before US-167
  EXPECT_EQ(columns(records[1]).route, "I-10    ");
  EXPECT_EQ(columns(records[1]).end, " Jct I-10+Local      ");   // y: only I-10 and a local road
}

// Edition 1 and the batch job route without a sink for records: none is
// composed or written, whatever the edition, and the miles are the same.
TEST(LegRecords, WithoutASinkNoRecordsButTheSameMiles) {
  FixtureTree tree;
  install_fixture_tree(tree, kTurnpike);
  // Edition 2 is set on purpose: the absence of a sink alone must keep records from being
  // composed.
  program.edition = 2;
  auto records = capture_records(tree, [&] {
    EXPECT_EQ(route_leg(tree.place("15201"), tree.place("08601"), 1000), 257);
  }, false);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(state_mileage.miles[kPA], 162);
  EXPECT_EQ(state_mileage.miles[49 + kPA], 40);
  EXPECT_EQ(state_mileage.miles[49 + kNJ], 30);
  EXPECT_EQ(state_mileage.miles[kNJ], 25);
}

// With no start access the first change of route closes a stretch of 0 miles, which is counted but
// gives no record. With no end access and the same state at both ends, the road is not closed at
// the last node either, so the single record of 60 + 70 = 130 tenths ends at the place's name.
TEST(LegRecords, OneRouteInOneStateWithoutAccessIsOneRecordAtThePlace) {
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    place 15201 PITTSBURGH PA a 0
    place 16501 ERIE PA c 0
    edge a b 60 60 PA 1079
    edge b c 70 70 PA 1079
  )");
  auto records = capture_records(tree, [&] {
    EXPECT_EQ(route_leg(tree.place("15201"), tree.place("16501"), 0), 130);
  });
  ASSERT_EQ(records.size(), 1u);
  LegColumns c = columns(records[0]);
  EXPECT_EQ(c.route, "I-79    ");
  EXPECT_EQ(c.miles, "   13.0");
  EXPECT_EQ(c.end, "ERIE             PA  ");
  EXPECT_EQ(state_mileage.miles[kPA], 130);
}

// A path ending on a toll road: where the last stretch's miles go.
const char* kTollEnd = R"(
  place 10001 ALBANY NY a 0
  place 10002 BUFFALO NY c 0
  place 10003 ROCHESTER NY c 4
  edge a b 30 30 NY 0
  edge b c 20 20 NY$ 1090
)";

// What a sink sees of each path: its steps, and each record's miles with
// the part of the path it covers.
struct SpanCollector {
  std::vector<PathStep> steps;
  AccountedPath path{};
  std::vector<std::pair<uint16_t, StretchSpan>> records;
  // Plain static functions, since the sink holds function pointers; self carries the collector.
  // The record's text is ignored here.
  static void on_record(void* self, const char*, uint16_t miles, const StretchSpan& span) {
    static_cast<SpanCollector*>(self)->records.push_back({miles, span});
  }
  static void on_path(void* self, const AccountedPath& path) {
    auto* c = static_cast<SpanCollector*>(self);
    // The steps are copied so that they can be read after the callback returns; path.steps itself
    // still holds the caller's pointer. A later path replaces the steps, while records keep adding
    // up, so a collector serves one path.
    c->steps.assign(path.steps, path.steps + path.count);
    c->path = path;
  }
};

// The records of a leg tile its path: each covers the steps after the last
// one's, and its miles are theirs and its share of the places' access.
TEST(LegRecords, EachRecordCoversTheStepsAndAccessOfItsMiles) {
  struct Case {
    const char* fixture;
    const char* from;
    const char* to;
    size_t records;
  };
  // The last two cases differ only in the destination's access: 4 tenths add a third record that
  // covers no steps, span {2, 2, 4}, while with none the path ends with the toll road as its
  // second.
  const Case cases[] = {{kTurnpike, "15201", "08601", 6},
                        {kTollEnd, "10001", "10003", 3},
                        {kTollEnd, "10001", "10002", 2}};
  for (const Case& c : cases) {
    for (bool tree_variant : {false, true}) {
      SCOPED_TRACE(std::string(c.from) + " " + c.to + (tree_variant ? " tree" : " leg"));
      FixtureTree tree;
      install_fixture_tree(tree, c.fixture);
      SpanCollector collector;
      LegRecordSink sink{&SpanCollector::on_record, &SpanCollector::on_path, &collector};
      uint16_t miles = 0;
      {
        const ScopedLegRecords scope(&sink);
        if (tree_variant) {
          // The tree must be built from the origin before route_from_tree can be asked for a
          // destination.
          build_origin_tree(tree.place(c.from));
          miles = route_from_tree(tree.place(c.to), 0);
        } else {
          miles = route_leg(tree.place(c.from), tree.place(c.to), 0);
        }
      }
      ASSERT_EQ(collector.records.size(), c.records);
      int next = 0;
      uint32_t access = 0, total = 0;
      // On the turnpike the first span is {0, 0, 12}, access alone, and the last is {4, 5, 5}, one
      // edge of 20 plus 5 of access, which gives its 25 tenths.
      for (const auto& [record_miles, span] : collector.records) {
        EXPECT_EQ(span.first_step, next);
        uint32_t covered = span.access;
        for (int i = span.first_step; i < span.end_step; ++i)
          covered += network.edge_length[collector.steps[static_cast<size_t>(i)].edge];
        EXPECT_EQ(covered, record_miles);
        next = span.end_step;
        access += span.access;
        total += record_miles;
      }
      // Contiguous spans could still stop short of the path's end; this and the access sum show
      // that no step and no access is left out.
      EXPECT_EQ(next, collector.path.count);
      EXPECT_EQ(access, uint32_t{collector.path.start_access} + collector.path.end_access);
      EXPECT_EQ(total, miles);
    }
  }
}

// The hours of a leg are its miles by speed class at their speeds, and its
// stretches' miles by class add up to the leg's.
TEST(LegRecords, DriveTimeIsTheMilesOfEachClassAtItsSpeed) {
  FixtureTree tree;
  install_fixture_tree(tree, kTurnpike);
  DriveSpeeds speeds;
  speeds.speed = {300, 600, 580, 500, 450};
  // One class per edge, in the order of the fixture's edge lines. Access has no edge, so its 12 +
  // 5 = 17 tenths appear in the first class, at speed 300.
  speeds.edge_class = {kDividedClass, kFreewayClass, kTollClass, kTollClass, kTwoLaneClass};
  SpanCollector collector;
  LegRecordSink sink{&SpanCollector::on_record, &SpanCollector::on_path, &collector};
  {
    const ScopedLegRecords scope(&sink);
    ASSERT_EQ(route_leg(tree.place("15201"), tree.place("08601"), 0), 257);
  }
  AccountedPath path = collector.path;
  // Points the saved path at the collector's own copy of the steps before the path is walked
  // again.
  path.steps = collector.steps.data();
  const ClassMiles leg = path_class_miles(speeds, network, path);
  // The two toll edges share a class, 40 + 30 = 70; the others stand alone.
  EXPECT_EQ(leg.tenths, (std::array<uint32_t, kSpeedClassCount>{17, 50, 70, 100, 20}));
  EXPECT_DOUBLE_EQ(drive_hours(leg, speeds),
                   17.0 / 300 + 50.0 / 600 + 70.0 / 580 + 100.0 / 500 + 20.0 / 450);
  ClassMiles stretches;
  // Each span carries its own share of access, 12 in the first and 5 in the last, so the sum
  // counts it exactly once.
  for (const auto& record : collector.records)
    stretches += stretch_class_miles(speeds, network, path, record.second);
  EXPECT_EQ(stretches.tenths, leg.tenths);
}

// Nothing closes the road at the last node here, as there is no end access and the state stays NY.
// The final 20 tenths are therefore added at the destination's state plus the toll offset still in
// force, 32 + 49 = 81.
TEST(LegRecords, LastStretchOfALegKeepsItsTollPartWithoutEndAccess) {
  FixtureTree tree;
  install_fixture_tree(tree, kTollEnd);
  program.edition = 1;
  EXPECT_EQ(route_leg(tree.place("10001"), tree.place("10002"), 0), 50);
  EXPECT_EQ(state_mileage.miles[kNY], 30);
  EXPECT_EQ(state_mileage.miles[49 + kNY], 20);
}

// The same path as a tree route adds its final stretch to the destination's plain state entry, so
// all 30 + 20 tenths land toll-free.
TEST(LegRecords, LastStretchOfATreeRouteCountsTollFree) {
  FixtureTree tree;
  install_fixture_tree(tree, kTollEnd);
  program.edition = 1;
  build_origin_tree(tree.place("10001"));
  EXPECT_EQ(route_from_tree(tree.place("10002"), 0), 50);
  EXPECT_EQ(state_mileage.miles[kNY], 50);
  EXPECT_EQ(state_mileage.miles[49 + kNY], 0);
}

// End access forces the I-90 stretch to close first, with its toll status, in both variants. The 4
// tenths that follow form a local stretch without "$", so toll-free NY is 30 + 4 = 34 and toll NY
// 20.
TEST(LegRecords, EndAccessClosesTheRoadStretchAndCountsTollFree) {
  for (bool tree_variant : {false, true}) {
    SCOPED_TRACE(tree_variant ? "tree" : "leg");
    FixtureTree tree;
    install_fixture_tree(tree, kTollEnd);
    auto records = capture_records(tree, [&] {
      if (tree_variant) {
        build_origin_tree(tree.place("10001"));
        EXPECT_EQ(route_from_tree(tree.place("10003"), 0), 54);
      } else {
        EXPECT_EQ(route_leg(tree.place("10001"), tree.place("10003"), 0), 54);
      }
    });
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(columns(records[1]).route, "I-90    ");
    EXPECT_EQ(columns(records[1]).toll, "$");
    EXPECT_EQ(columns(records[1]).end, " Jct I-90+Local      ");
    EXPECT_EQ(columns(records[2]).route, "Local   ");
    EXPECT_EQ(columns(records[2]).toll, " ");
    EXPECT_EQ(columns(records[2]).miles, "    0.4");
    EXPECT_EQ(state_mileage.miles[kNY], 34);
    EXPECT_EQ(state_mileage.miles[49 + kNY], 20);
  }
}

// A trip whose last road lies across the state line from its destination,
// on a toll road: the road's miles belong to the road's state and toll
// status, whether or not the route numbers are loaded, by either route.
TEST(LegRecords, StateMilesOfTheLastRoadDoNotDependOnTheEdition) {
  const char* kAcrossTheLine = R"(
    place 16501 ERIE PA a 0
    place 14701 JAMESTOWN NY c 6
    edge a b 300 300 PA 1090
    edge b c 100 100 PA$ 1090
  )";
  for (int edition : {1, 2}) {
    for (bool tree_variant : {false, true}) {
      SCOPED_TRACE(testing::Message() << "edition " << edition << (tree_variant ? " tree" : " leg"));
      FixtureTree tree;
      install_fixture_tree(tree, kAcrossTheLine);
      // Edition 1, as a batch job runs, has no route numbers loaded.
      uint16_t* const routes = network.edge_route;
      // Without the table each edge counts as route 0, so the toll road and the access run on as
      // one stretch of 106 tenths. Its 100 road tenths are counted in PA first, and only the
      // remaining 6 go to NY. With route numbers the road is closed as a stretch of its own, with
      // the same result.
      if (edition == 1) network.edge_route = nullptr;
      // The returned records are ignored; only the miles matter here.
      capture_records(tree, [&] {
        program.edition = static_cast<int16_t>(edition);
        if (tree_variant) {
          build_origin_tree(tree.place("16501"));
          EXPECT_EQ(route_from_tree(tree.place("14701"), 0), 406);
        } else {
          EXPECT_EQ(route_leg(tree.place("16501"), tree.place("14701"), 0), 406);
        }
      });
      // The pointer is put back within the round, so the null does not outlast it.
      network.edge_route = routes;
      EXPECT_EQ(state_mileage.miles[kPA], 300);
      EXPECT_EQ(state_mileage.miles[49 + kPA], 100);
      EXPECT_EQ(state_mileage.miles[kNY], 6);
      EXPECT_EQ(state_mileage.miles[49 + kNY], 0);
    }
  }
}

TEST(LegRecords, TotalsAndMilesFillTheirColumns) {
  FixtureTree tree;
  install_fixture_tree(tree, kTurnpike);
  auto records = capture_records(tree, [&] {
    // The sink is looked up inside the callback, while the scope is in force. Both routes passed
    // in are numbered roads and fill the two places of the description, so the fixture's own roads
    // at n2 do not appear. The trip total is passed as it should print, not as a base.
    write_leg_record(*default_search.records, network, 1095, kPA, static_cast<uint16_t>(tree.node("n2")), 1234, 1234, 6234, 0,
                     2001, kPA, 0);
  });
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].substr(16, 7), "  123.4");
  EXPECT_EQ(records[0].substr(47, 16), "   123.4   623.4");
  EXPECT_EQ(records[0].substr(26, 21), " Jct I-95+US-1       ");
}

// The miles are cast to int16_t before printing, and C++ division gives quotient and remainder the
// sign of the value. 40000 becomes -25536, printed as -2553 and -6, or "-2553.-6", and the copy of
// seven bytes drops the last digit. 65535 becomes -1, whose whole part is a plain 0.
TEST(LegRecords, MilesAboveTheSignedRangePrintNegativeWithinTheirColumns) {
  FixtureTree tree;
  install_fixture_tree(tree, kTurnpike);
  struct Case {
    uint16_t miles;
    const char* printed;   // columns 16-22
  } cases[] = {
      {32767, " 3276.7"}, {32768, "-3276.-"}, {40000, "-2553.-"},
      {65526, "   -1.0"}, {65535, "    0.-"}, {0, "    0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.miles);
    auto records = capture_records(tree, [&] {
      write_leg_record(*default_search.records, network, 0, kPA, static_cast<uint16_t>(tree.node("n2")), c.miles, 5, 5, 0, 0,
                       kPA, 0);
    });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].substr(16, 7), c.printed);
    // The "e" in column 23 and the blanks after it show that the eighth character did not spill
    // over.
    EXPECT_EQ(records[0].substr(23, 3), "e  ");
    EXPECT_EQ(records[0].substr(47, 16), "     0.5     0.5");
    EXPECT_EQ(records[0][63], '\0');
  }
}

TEST(RouteText, EveryClassOfRoute) {
  FixtureTree tree;
  install_fixture_tree(tree, R"(
    routename NJ_TPK
    routename GSP
    place 10001 ALBANY NY a 0
    edge a b 1 1 NY 0
  )");
  // Blanks are squeezed out of the result, so NJ_TPK prints as NJTPK, class 6 with no prefix
  // leaves "-95", and state -1 leaves "-17". Numbers that are multiples of 1000 count as local
  // roads. 5003 lies past the two names loaded and gives an empty text.
  struct Case {
    uint16_t route;
    int16_t state;
    const char* text;
  } cases[] = {
      {0, kPA, "Local"},     {2000, kPA, "Local"},  {1095, kPA, "I-95"},
      {2001, kPA, "US-1"},   {3095, kPA, "PA-95"},  {4123, kPA, "Lcl-123"},
      {6095, kPA, "-95"},    {5001, kPA, "NJTPK"},  {5002, kPA, "GSP"},
      {1999, kNY, "I-999"},  {5003, kPA, ""},       {3017, -1, "-17"},
  };
  for (const Case& c : cases) {
    char out[9];
    route_text(c.route, c.state, out);
    EXPECT_STREQ(out, c.text) << c.route;
  }
}

TEST(FormatTenths, PrintsWholeMilesPointAndTenth) {
  // 32 bytes is below the size the quick path asks for, so this test goes through snprintf.
  char out[32];
  EXPECT_EQ(format_tenths(out, sizeof out, 8, 12345), 10);
  EXPECT_STREQ(out, "    1234.5");
  EXPECT_EQ(format_tenths(out, sizeof out, 5, 7), 7);
  EXPECT_STREQ(out, "    0.7");
  // The return value is what was stored, size - 1 = 5, and not the 10 characters the full text
  // needs.
  EXPECT_EQ(format_tenths(out, 6, 8, 12345), 5);   // cut to the room given
  EXPECT_STREQ(out, "    1");
}

// Exactly what "%<width>lld.%1lld" of tenths / 10 and tenths % 10 prints, in
// a large buffer (the quick path) and a small one, negatives included.
TEST(FormatTenths, MatchesThePrintfFormat) {
  // The values fall on both sides of the quick path's switch from 32-bit to 64-bit division at
  // 100000000 whole miles. Negatives always take snprintf, where -1 prints as "0.-1".
  const int64_t values[] = {0, 1, 9, 10, 99, 100, 12345, 65535, 2147483647, 99999999999,
                            INT64_MAX, -1, -10, -12345, INT64_MIN + 10};
  // A width narrower than the number only means no padding; 30 stays under the quick path's limit
  // of 32.
  for (int width : {1, 5, 7, 8, 10, 30}) {
    for (int64_t value : values) {
      SCOPED_TRACE(std::to_string(width) + " " + std::to_string(value));
      char expected[64];
      const int n = std::snprintf(expected, sizeof expected, "%*lld.%1lld", width,
                                  static_cast<long long>(value / 10),
                                  static_cast<long long>(value % 10));
      char out[64];
      EXPECT_EQ(format_tenths(out, sizeof out, width, value), n);
      EXPECT_STREQ(out, expected);
      // 12 bytes force the snprintf path for each value, so texts longer than 11 characters are
      // cut and the returned length must match the cut text.
      char small[12];
      const int cut = format_tenths(small, sizeof small, width, value);
      EXPECT_EQ(std::string(small), std::string(expected).substr(0, sizeof small - 1));
      EXPECT_EQ(cut, static_cast<int>(std::strlen(small)));
    }
  }
}

}  // namespace
