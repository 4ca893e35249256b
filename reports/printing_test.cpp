#include "reports/printing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/program_state.h"
#include "places/places.h"
#include "platform/dos_files.h"
#include "platform/test_doubles.h"
#include "platform/test_files.h"
#include "screen/video.h"

namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<uint8_t> numbered_records(int count, int width) {
  std::vector<uint8_t> out(static_cast<size_t>(count * width), ' ');
  for (int i = 0; i < count; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "R%03d", i);
    std::memcpy(out.data() + i * width, text, 4);
  }
  return out;
}

std::string record_text(const std::vector<uint8_t>& records, int i, int width) {
  return std::string(reinterpret_cast<const char*>(records.data()) + i * width,
                     static_cast<size_t>(width));
}

class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::use_test_doubles();
    reset_program_state();
    std::strcpy(program.printer_name, "printer");
    screen_init();
    clear_screen(0);
    put_text("Wayline 2  Highway Mileage System    Practical Route", 15, 0, 1, 2);
    log_lines = 0;
    log_gap = 0;
    print_title = nullptr;
    dir_ = std::filesystem::temp_directory_path() /
           ("wayline_print_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    unsetenv("WAYLINE_LPT1");
    print_title = nullptr;
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  // What the page header sends: a blank, screen row 1 from column 1 to 78,
  // two line ends.
  static std::string header() {
    return " " + platform::screen_text(1, 1, 78) + "\r\n\r\n";
  }

  std::filesystem::path dir_, old_;
};

// LPT1 tells the operator, once a run, where output goes that no printer
// takes, and that a printer which cannot be used has printed nothing.
TEST_F(PrintingTest, Lpt1SaysOnceWhereItsOutputWentOrThatItFailed) {
  for (const bool usable : {true, false}) {
    SCOPED_TRACE(usable ? "no printer, no spooler" : "a printer that cannot be used");
    forget_printer_notices();
    test_files::ScopedEnv path("PATH", (dir_ / "nowhere").string());
    test_files::ScopedEnv setting("WAYLINE_LPT1",
                                  usable ? std::nullopt : std::optional<std::string>(dir_));
    std::strcpy(program.printer_name, "LPT1");
    program.message_code = 0;
    print_page_header();
    EXPECT_EQ(program.message_code, usable ? 23 : 24);
    program.message_code = 0;
    printer_form_feed();
    EXPECT_EQ(program.message_code, 0);
  }
  EXPECT_EQ(read_all("LPT1.TXT"), header() + "\f");
}

TEST_F(PrintingTest, EachStepEmptiesThePrinterFile) {
  std::ofstream("printer") << "left over";
  printer_form_feed();
  EXPECT_EQ(read_all("printer"), "\f");
  print_page_header();
  EXPECT_EQ(read_all("printer"), header());
  EXPECT_EQ(header().substr(0, 12), "  Wayline 2 ");
  EXPECT_EQ(header().size(), 83u);
}

TEST_F(PrintingTest, ThePrinterDeviceReceivesEveryStepInTurn) {
  const std::filesystem::path device = dir_ / "lpt1.out";
  setenv("WAYLINE_LPT1", device.c_str(), 1);
  std::strcpy(program.printer_name, "LPT1");
  print_page_header();
  printer_form_feed();
  const auto records = numbered_records(2, 24);
  print_lines(records.data(), 2, 24);
  const std::string margin(29, ' ');
  EXPECT_EQ(read_all(device), header() + "\f" + margin + record_text(records, 0, 24) + "\r\n" +
                                  margin + record_text(records, 1, 24) + "\r\n\f");
  EXPECT_FALSE(std::filesystem::exists("printer"));
}

TEST_F(PrintingTest, CentresRecordsByTheirWidth) {
  struct Case {
    int width;
    int margin;
  } cases[] = {{64, 9}, {24, 29}, {70, 6}, {25, 28}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const auto records = numbered_records(3, c.width);
    print_lines(records.data(), 3, static_cast<int16_t>(c.width));
    std::string expected;
    for (int i = 0; i < 3; ++i) {
      expected += std::string(static_cast<size_t>(c.margin), ' ') +
                  record_text(records, i, c.width) + "\r\n";
    }
    EXPECT_EQ(read_all("printer"), expected + "\f");
  }
}

TEST_F(PrintingTest, SendsRecordBytesAsStoredButZeroBytesAsBlanks) {
  std::vector<uint8_t> record(24, ' ');
  record[0] = 'A';
  record[5] = 0;
  record[22] = 0;
  record[23] = '\n';
  print_lines(record.data(), 1, 24);
  std::string expected(29, ' ');
  expected += std::string("A") + std::string(22, ' ') + "\r\n\r\n\f";
  EXPECT_EQ(read_all("printer"), expected);
}

TEST_F(PrintingTest, BreaksPagesEvery54RecordsWithHeaderAndTitle) {
  const char* title = "12345 ALTOONA       PA to 15222 PITTSBURGH    PA,  1 Stop,   94.3 Miles\n";
  print_title = title;
  const auto records = numbered_records(120, 64);
  print_lines(records.data(), 120, 64);

  const std::string margin(9, ' ');
  const std::string block =
      "12345 ALTOONA       PA to 15222 PITTSBURGH    PA,  1 Stop,   94.3 Miles\r\n\r\n" +
      margin + "State    Route    Miles   Interchange               Leg   Total\r\n" + margin +
      std::string(64, '-') + "\r\n";
  std::string expected = block;
  for (int i = 0; i < 120; ++i) {
    if (i == 54 || i == 108) expected += "\f" + header() + block;
    expected += margin + record_text(records, i, 64) + "\r\n";
  }
  expected += "\f";
  EXPECT_EQ(read_all("printer"), expected);
}

TEST_F(PrintingTest, AnUnderlineNeverOutrunsItsDashes) {
  std::vector<uint8_t> record(80, 'x');
  print_title = "T\n";
  print_lines(record.data(), 1, 80);
  const std::string printed = read_all("printer");
  EXPECT_NE(printed.find(" " + std::string(79, '-') + "\r\n"), std::string::npos);
  EXPECT_EQ(printed.find(std::string(80, '-')), std::string::npos);
}

// The mileage log, printed through the device so that every step shows.
class MileageLogTest : public PrintingTest {
 protected:
  void SetUp() override {
    PrintingTest::SetUp();
    const char* labels[] = {"12345 ALTOONA       PA", "15222 PITTSBURGH    PA",
                            "16501 ERIE          PA", "44101 CLEVELAND     OH",
                            "43215 COLUMBUS      OH"};
    for (const char* label : labels) place_records_ += label;
    places.place_records = reinterpret_cast<const uint8_t*>(place_records_.data());
    places.place_count = 5;
    device_ = dir_ / "lpt1.out";
    setenv("WAYLINE_LPT1", device_.c_str(), 1);
    std::strcpy(program.printer_name, "LPT1");
  }
  void TearDown() override {
    places.place_records = nullptr;
    places.place_count = 0;
    PrintingTest::TearDown();
  }

  void route(std::initializer_list<uint16_t> stops, std::initializer_list<int32_t> totals) {
    int i = 0;
    for (uint16_t place : stops) program.stops[i++] = place;
    program.route_stop_count = static_cast<int16_t>(i);
    i = 0;
    for (int32_t total : totals) program.stop_total[i++] = total;
  }

  std::string printed() { return read_all(device_); }

  std::filesystem::path device_;
  std::string place_records_;
};

TEST_F(MileageLogTest, ATwoStopRouteIsOneLine) {
  route({1, 2}, {0, 943});
  print_mileage_entry(true);
  EXPECT_EQ(printed(), header() + std::string(10, ' ') +
                           "12345 ALTOONA       PA - 15222 PITTSBURGH    PA     94.3\r\r\n");
  EXPECT_EQ(log_lines, 1);
  EXPECT_EQ(log_gap, 0);
  // The file "printer" would hold only the entry itself.
  std::strcpy(program.printer_name, "printer");
  print_mileage_entry(false);
  EXPECT_EQ(read_all("printer"),
            "12345 ALTOONA       PA - 15222 PITTSBURGH    PA     94.3\r\r\n");
  EXPECT_EQ(log_lines, 2);
}

TEST_F(MileageLogTest, AMultiStopRouteIsSetOffByABlankLine) {
  route({1, 2, 3, 4}, {0, 943, 2231, 3265});
  print_mileage_entry(true);
  const std::string pad(25, ' ');
  const std::string entry = "\r\n" + pad + "12345 ALTOONA       PA      0.0\r\r\n" + pad +
                            "15222 PITTSBURGH    PA     94.3\r\r\n" + pad +
                            "16501 ERIE          PA    223.1\r\r\n" + pad +
                            "44101 CLEVELAND     OH    326.5\r\r\n";
  EXPECT_EQ(printed(), header() + entry);
  EXPECT_EQ(log_lines, 4);
  EXPECT_EQ(log_gap, 1);

  // A two-stop route after it keeps the blank line before it.
  route({4, 5}, {0, 1427});
  print_mileage_entry(false);
  EXPECT_EQ(printed(), header() + entry +
                           "\r\n44101 CLEVELAND     OH - 43215 COLUMBUS      OH    142.7\r\r\n");
  EXPECT_EQ(log_lines, 6);
  EXPECT_EQ(log_gap, 0);
}

TEST_F(MileageLogTest, AFullPageStartsANewOneFirst) {
  log_lines = 50;
  log_gap = 1;
  route({1, 2, 3, 4, 5}, {0, 10, 20, 30, 40});
  print_mileage_entry(true);
  const std::string pad(25, ' ');
  EXPECT_EQ(printed(), "\f" + header() + pad + "12345 ALTOONA       PA      0.0\r\r\n" + pad +
                           "15222 PITTSBURGH    PA      1.0\r\r\n" + pad +
                           "16501 ERIE          PA      2.0\r\r\n" + pad +
                           "44101 CLEVELAND     OH      3.0\r\r\n" + pad +
                           "43215 COLUMBUS      OH      4.0\r\r\n");
  EXPECT_EQ(log_lines, 5);
  EXPECT_EQ(log_gap, 1);
}

TEST_F(MileageLogTest, NothingIsLoggedBeforeAnyRoute) {
  route({}, {});
  print_mileage_entry(false);
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(log_lines, 0);
}

}  // namespace
