/*
 * Checks the bytes of the two report files after real calls to the report functions, most of them
 * run on a small road network built for the test. The fixture makes the tree's root the current
 * directory, because the reports are created under bare names, and each test then reads the file
 * back from that root. Route report tests go through begin, leg or stop records and end, sharing
 * the open handle. State report tests fill the global mileage table directly or by routing legs,
 * then write the report from it.
 */
#include "reports/report_files.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <cstring>

#include <cstdio>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "base/messages.h"
#include "base/program_state.h"
#include "platform/dos_files.h"
#include "routing/legs.h"
#include "routing/route_search.h"
#include "tests/fixture_tree.h"

namespace {

// Lengths are in tenths of a mile: the way from 15201 to 08601 is 100 + 50 = 150, which a stop
// record prints as 15.0.
constexpr const char* kTree = R"(
  edge a b 100 100 PA 1076
  edge b c 50 50 NJ$ 1095
  place 15201 PITTSBURGH PA a 0
  place 17101 HARRISBURG PA b 0
  place 08601 TRENTON NJ c 0
)";

// Both labels are padded to exactly 22 characters, the width copied into bytes 26-47, so the state
// code ends at byte 47.
const std::string kPittsburgh = "15201 PITTSBURGH    PA";
const std::string kTrenton = "08601 TRENTON       NJ";

// Reports go to the current directory: each test runs inside its tree.
class ReportFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    install_fixture_tree(tree, kTree);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    saved_cwd = here;
    ASSERT_EQ(chdir(tree.root.c_str()), 0);
  }
  void TearDown() override {
    // Closes a report that a failed assertion left open, and does so before the directory changes,
    // since a report that is not whole is deleted by its bare name. After a test that ended its
    // own report this deletes nothing and sets no message, because report_end marks the report
    // whole again.
    report_end();
    ASSERT_EQ(chdir(saved_cwd.c_str()), 0);
  }
  std::string file(const char* name) const { return read_whole_file(tree.root + "/" + name); }

  FixtureTree tree;
  std::string saved_cwd;
};

// The pieces add up to 64 bytes: 7 + 19 + 22 + 16 for the origin, 8 + 18 + 22 + 5 + 10 + 1 for a
// stop. Only the stop record ends in a zero, left by formatting the miles; the origin record keeps
// its blank there.
TEST_F(ReportFiles, OriginAndStopRecordsAreLaidOutByteForByte) {
  report_begin(tree.place("15201"));
  report_stop(1, tree.place("08601"), 12345);
  report_stop(15, tree.place("15201"), 0);
  report_end();
  const std::string rep = file("wayline.rep");
  ASSERT_EQ(rep.size(), 3u * kLegRecordSize);
  EXPECT_EQ(rep.substr(0, 64), "Origin:" + std::string(19, ' ') + kPittsburgh + std::string(16, ' '));
  EXPECT_EQ(rep.substr(64, 64),
            "Stop  1:" + std::string(18, ' ') + kTrenton + std::string(5, ' ') + "    1234.5" +
                std::string(1, '\0'));
  EXPECT_EQ(rep.substr(128, 64),
            "Stop 15:" + std::string(18, ' ') + kPittsburgh + std::string(5, ' ') + "       0.0" +
                std::string(1, '\0'));
  EXPECT_EQ(report_handle, -1);
}

TEST_F(ReportFiles, RouteReportHoldsOriginLegRecordsAndClosingStop) {
  program.edition = 2;   // leg records are written in the multi-stop edition
  clear_state_mileage();
  const uint16_t from = tree.place("15201");
  const uint16_t to = tree.place("08601");
  report_begin(from);
  uint16_t leg = 0;
  {
    // The sink writes to whatever report_handle holds at that moment, so the report must already
    // be begun. The inner scope ends before report_stop, which writes its record without the sink.
    const ScopedLegRecords legs(route_report_records());
    leg = route_leg(from, to, 0);
  }
  report_stop(1, to, leg);
  report_end();
  const std::string rep = file("wayline.rep");
  ASSERT_EQ(rep.size() % kLegRecordSize, 0u);
  const size_t records = rep.size() / kLegRecordSize;
  ASSERT_GE(records, 3u);
  EXPECT_EQ(rep.substr(0, 7), "Origin:");
  EXPECT_EQ(rep[63], ' ');
  // Starts at 1 because record 0 is the origin, whose byte 63 is a blank.
  for (size_t r = 1; r < records; ++r) EXPECT_EQ(rep[r * 64 + 63], '\0') << "record " << r;
  const std::string last = rep.substr((records - 1) * 64, 64);
  EXPECT_EQ(last.substr(0, 8), "Stop  1:");
  EXPECT_EQ(last.substr(53, 10), "      15.0");
}

// A leg record the route report cannot take leaves the report not whole: it
// is deleted when closed and the operator is told, as for its other records.
TEST_F(ReportFiles, ALegRecordThatCannotBeWrittenLosesTheReport) {
  program.edition = 2;
  program.message_code = 0;
  clear_state_mileage();
  const uint16_t from = tree.place("15201");
  const uint16_t to = tree.place("08601");
  report_begin(from);
  ASSERT_GE(report_handle, 0);
  // The report's handle swapped for one open for reading: writes to it fail.
  const int report = report_handle;
  write_whole_file(tree.root + "/read_only.txt", "x");
  // The origin record has already gone out through the real handle, so the leg record is the first
  // write that can fail.
  report_handle = platform::dos_open_read("read_only.txt");
  ASSERT_GE(report_handle, 0);
  {
    const ScopedLegRecords legs(route_report_records());
    // The leg still measures its full 150 tenths: a failed report write does not reach the route's
    // result.
    EXPECT_EQ(route_leg(from, to, 0), 150);
  }
  // report_end closes only the handle now in report_handle, so the real one has to be closed here.
  platform::dos_close(report);
  report_end();
  EXPECT_FALSE(std::filesystem::exists(tree.root + "/wayline.rep"));
  EXPECT_EQ(program.message_code, kReportNotWritten);
  program.message_code = 0;
}

// The old file is ten records long; a size of 64 shows that it was cut to nothing first and not
// just overwritten at its start.
TEST_F(ReportFiles, ReportBeginReplacesAnEarlierReport) {
  write_whole_file(tree.root + "/wayline.rep", std::string(640, 'x'));
  report_begin(tree.place("15201"));
  report_end();
  EXPECT_EQ(file("wayline.rep").size(), 64u);
}

struct StateReportCase {
  const char* name;
  bool with_totals;
  std::string expected;
};
// Printed by its name in test listings and failures, not as bytes.
void PrintTo(const StateReportCase& c, std::ostream* os) { *os << c.name; }

class StateReport : public ReportFiles,
                    public ::testing::WithParamInterface<StateReportCase> {};

const std::string kHeading = "     Total   Toll   Free";
const std::string kDashes(24, '-');

TEST_P(StateReport, RecordsFollowStateNumberOrder) {
  clear_state_mileage();
  // Pennsylvania, New Jersey on toll roads only, Alabama: set out of order.
  state_mileage.miles[36] = 12345;
  // Toll miles lie 49 places after the free miles of the same state. The 50 tenths here therefore
  // count in both Total and Toll as 5.0 and leave Free at 0.0.
  state_mileage.miles[29 + 49] = 50;
  state_mileage.miles[0] = 5;
  state_mileage.miles[0 + 49] = 7;
  write_state_report(GetParam().with_totals);
  EXPECT_EQ(file("wayline.srp"), GetParam().expected);
}

// The sums are 12345 + 5 = 12350 free and 50 + 7 = 57 toll, together 12407 or 1240.7. That takes
// six characters and a blank, so the fields stay seven wide and the records 24 bytes.
INSTANTIATE_TEST_SUITE_P(
    Editions, StateReport,
    ::testing::Values(
        StateReportCase{"Edition1", false,
                        kHeading + "AL     1.2    0.7    0.5" + "NJ     5.0    5.0    0.0" +
                            "PA  1234.5    0.0 1234.5"},
        StateReportCase{"Edition2", true,
                        kHeading + "AL     1.2    0.7    0.5" + "NJ     5.0    5.0    0.0" +
                            "PA  1234.5    0.0 1234.5" + kDashes + "US  1240.7    5.7 1235.0"}),
    [](const ::testing::TestParamInfo<StateReportCase>& test) {
      return std::string(test.param.name);
    });

// States with neither free nor toll miles get no record, but the dashes and the US line are
// written even when all sums are zero.
TEST_F(ReportFiles, StateReportOfNoMiles) {
  clear_state_mileage();
  write_state_report(false);
  EXPECT_EQ(file("wayline.srp"), kHeading);
  write_state_report(true);
  EXPECT_EQ(file("wayline.srp"), kHeading + kDashes + "US     0.0    0.0    0.0");
}

TEST_F(ReportFiles, StateReportSumsInThirtyTwoBits) {
  clear_state_mileage();
  for (int s = 0; s < 49; ++s) state_mileage.miles[s] = 60000;
  write_state_report(true);
  const std::string srp = file("wayline.srp");
  // 49 x 60000 tenths need eight places and a blank: every field is nine
  // wide, every record 30 bytes, the heading's words over the last digits.
  ASSERT_EQ(srp.size(), 30u * 52);
  EXPECT_EQ(srp.substr(0, 30), "       Total     Toll     Free");
  EXPECT_EQ(srp.substr(30, 30), "AL    6000.0      0.0   6000.0");
  EXPECT_EQ(srp.substr(30 * 50, 30), std::string(30, '-'));
  EXPECT_EQ(srp.substr(30 * 51, 30), "US  294000.0      0.0 294000.0");
  EXPECT_EQ(state_record_size(reinterpret_cast<const uint8_t*>(srp.data()),
                              static_cast<uint32_t>(srp.size())), 30);
}

TEST_F(ReportFiles, ATripOfManyStopsKeepsEveryMileOfAState) {
  // Three legs of 3000.0 miles in PA: 9000.0 miles, more than 16 bits hold.
  install_fixture_tree(tree, R"(
    edge a b 30000 30000 PA 1076
    place 15201 PITTSBURGH PA a 0
    place 17101 HARRISBURG PA b 0
  )");
  // The second install gives the tree a new root, and file() reads from there, so the reports must
  // be written there too. TearDown still returns to the directory saved at the start.
  ASSERT_EQ(chdir(tree.root.c_str()), 0);
  program.edition = 1;
  clear_state_mileage();
  const uint16_t p = tree.place("15201"), h = tree.place("17101");
  int32_t trip = 0;
  trip += route_leg(p, h, trip);
  trip += route_leg(h, p, trip);
  trip += route_leg(p, h, trip);
  EXPECT_EQ(trip, 90000);
  write_state_report(true);
  EXPECT_EQ(file("wayline.srp"),
            kHeading + "PA  9000.0    0.0 9000.0" + kDashes + "US  9000.0    0.0 9000.0");
  // A fourth leg reaches 12000.0: five places touch the field before, so
  // every field widens by one.
  trip += route_leg(h, p, trip);
  // The mileage table was not cleared, so this report covers all four legs: 120000 tenths print as
  // seven characters, and with the blank each field is eight wide and each record 3 + 24 = 27
  // bytes.
  write_state_report(true);
  EXPECT_EQ(file("wayline.srp"), "      Total    Toll    Free"
                                 "PA  12000.0     0.0 12000.0" + std::string(27, '-') +
                                 "US  12000.0     0.0 12000.0");
}

}  // namespace
