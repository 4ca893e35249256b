// Report files that cannot be created or written: the route stands, the
// operator is told, and nothing ends the session. Scratch names taken by a
// FIFO are replaced and never make the program wait.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "base/messages.h"
#include "base/program_state.h"
#include "interactive/stop_keys.h"
#include "platform/scratch.h"
#include "platform/test_doubles.h"
#include "platform/test_files.h"
#include "reports/printing.h"
#include "reports/report_files.h"
#include "reports/review.h"
#include "tests/scripted_keys.h"
#include "tests/trip_fixture.h"

namespace {

const std::string kMessage = "Report File Can Not Be Written";

class ReportFailure : public TripTest {
 protected:
  void SetUp() override {
    install_trip(std::string(kTripJunction) + kTripRoads + kTripPlaces);
    std::snprintf(program.printer_name, sizeof program.printer_name, "%s", "printer");
    program.route_state = 0;
    program.message_code = 0;
    log_lines = 0;
    print_title = nullptr;
    // As in the program: the scratch names are guarded from the start.
    platform::guard_scratch_files({"wayline.rep", "wayline.srp", "printer"});
  }
  void TearDown() override {
    platform::guard_scratch_files({});
    TripTest::TearDown();
  }

  // F10 over Pittsburgh, Harrisburg and Philadelphia; then F5 or F6 of the
  // review with one key to answer a message. Returns true when the program
  // went on (no fatal error, no end).
  bool route_then_review(int16_t review_key) {
    set_stop_list({pit, har, phi});
    try {
      stop_entry_keys(keys::kF10);
      platform::script_keys("x");
      route_review_key(review_key);
    } catch (const platform::ProgramExit&) {
      return false;
    }
    return true;
  }
};

struct Obstacle {
  const char* name;
  const char* report;   // the one that cannot be written
  int16_t failing_key, working_key;
};
// Printed by its name in test listings and failures, not as bytes.
void PrintTo(const Obstacle& c, std::ostream* os) { *os << c.name; }

// A directory in the way of one report: that one gives the message, the
// other is reviewed as usual.
class ReportInTheWay : public ReportFailure, public ::testing::WithParamInterface<Obstacle> {};

TEST_P(ReportInTheWay, GivesAMessageAndTheSessionGoesOn) {
  const Obstacle& c = GetParam();
  std::filesystem::create_directory(work + "/" + c.report);
  set_stop_list({pit, har, phi});
  stop_entry_keys(keys::kF10);
  EXPECT_EQ(program.route_state, 2);
  EXPECT_EQ(program.message_code, kReportNotWritten) << "told when the route is completed";
  EXPECT_GT(program.stop_total[2], program.stop_total[1]);   // the miles stand
  program.message_code = 0;

  platform::script_keys("x");
  ASSERT_NO_THROW(route_review_key(c.failing_key));
  EXPECT_EQ(platform::pending_keys(), "x") << "the message waited for a key and left it";
  EXPECT_EQ(program.route_state, 2);

  platform::clear_captured_output();
  platform::script_keys(scripted_keys::kEsc);
  ASSERT_NO_THROW(route_review_key(c.working_key));
  EXPECT_EQ(platform::pending_keys(), "");
  EXPECT_TRUE(std::filesystem::is_directory(work + "/" + c.report));
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ReportInTheWay,
    ::testing::Values(Obstacle{"RouteReport", "wayline.rep", keys::kF5, keys::kF6},
                      Obstacle{"StateReport", "wayline.srp", keys::kF6, keys::kF5}),
    [](const ::testing::TestParamInfo<Obstacle>& test) { return std::string(test.param.name); });

TEST_F(ReportFailure, TheMessageIsShownOnTheMessageRow) {
  std::filesystem::create_directory(work + "/wayline.rep");
  set_stop_list({pit, har});
  stop_entry_keys(keys::kF10);
  program.message_code = 0;
  // No key: the message waits, and the test keyboard ends the wait.
  EXPECT_THROW(route_review_key(keys::kF5), platform::ProgramExit);
  EXPECT_EQ(platform::screen_text(20, 2, static_cast<int>(kMessage.size())), kMessage);
}

TEST_F(ReportFailure, AWorkingDirectoryThatIsGoneEndsNothing) {
  const std::string gone = work + "/gone";
  std::filesystem::create_directory(gone);
  test_files::ScopedCwd inside(gone);
  std::filesystem::remove(gone);
  EXPECT_TRUE(route_then_review(63));
  EXPECT_TRUE(route_then_review(64));
  EXPECT_EQ(program.route_state, 2);
}

TEST_F(ReportFailure, EditionOneShowsTheMilesAndTellsOfTheMissingReport) {
  std::filesystem::create_directory(work + "/wayline.srp");
  program.edition = 1;
  program.stop_limit = 2;
  set_stop_list({pit, phi});
  ASSERT_NO_THROW(edition1_key(keys::kF10));
  EXPECT_EQ(program.route_state, 1);
  EXPECT_EQ(program.message_code, kReportNotWritten);
  EXPECT_GT(program.stop_total[1], 0);
  program.message_code = 0;
  ASSERT_NO_THROW(edition1_key(keys::kF6));   // the printed breakdown needs the report
  EXPECT_EQ(program.message_code, kReportNotWritten);
}

TEST_F(ReportFailure, AReportCutShortByAFullDiskIsNotShown) {
  // A file size limit of one record stands for a full disk: the second
  // record of either report cannot be written.
  const auto result = test_files::result_within(std::chrono::seconds(20), [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit one_record{kLegRecordSize, kLegRecordSize};
    if (::setrlimit(RLIMIT_FSIZE, &one_record) != 0) return 9;
    set_stop_list({pit, har});
    stop_entry_keys(keys::kF10);
    if (program.message_code != kReportNotWritten) return 1;
    for (const char* name : {"wayline.rep", "wayline.srp"})
      if (std::filesystem::exists(work + "/" + name)) return 2;
    return 0;
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, 0) << "1: no message, 2: a report cut short was left";
}

// A FIFO at each scratch name is replaced by the program's own file: the
// route, its reports and the printed output all work, and nothing waits.
TEST_F(ReportFailure, FifosAtTheScratchNamesAreReplaced) {
  for (const char* name : {"wayline.rep", "wayline.srp", "printer"})
    ASSERT_EQ(::mkfifo((work + "/" + name).c_str(), 0644), 0) << name;
  const auto result = test_files::result_within(std::chrono::seconds(20), [&] {
    set_stop_list({pit, har});
    stop_entry_keys(keys::kF10);
    if (program.message_code != 0) return 1;
    platform::script_keys(scripted_keys::kF9 + scripted_keys::kEsc);   // print from the viewer
    route_review_key(keys::kF5);
    for (const char* name : {"wayline.rep", "wayline.srp", "printer"})
      if (!std::filesystem::is_regular_file(work + "/" + name)) return 2;
    const std::string printed = test_files::read_file(work + "/printer");
    return printed.find("Origin:") != std::string::npos ? 0 : 3;
  });
  ASSERT_TRUE(result.has_value()) << "the program waited on a FIFO";
  EXPECT_EQ(*result, 0);
}

}  // namespace
