#include "batch/batch_formats.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "tests/fixture_tree.h"

namespace {

constexpr const char* kTree = R"(
  edge a b 100 100 PA 1076
  edge b c 50 50 NJ$ 1095
  place 15201 PITTSBURGH PA a 0
  place 17101 HARRISBURG PA b 0
  place 08601 TRENTON NJ c 0
  place 00012 WESTZIP PA a 0
  place 00034 EASTZIP NJ c 0
)";

const std::string kPittsburgh = "15201 PITTSBURGH    PA";
const std::string kTrenton = "08601 TRENTON       NJ";

class BatchFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    install_fixture_tree(tree, kTree);
    program.batch_mode = 1;
    pittsburgh = tree.place("15201");
    harrisburg = tree.place("17101");
    trenton = tree.place("08601");
  }
  std::string path(const char* name) const { return tree.root + "/" + name; }

  // The records of a file's bytes, as read_input_record gives them.
  std::vector<std::string> records_of(const std::string& bytes) {
    write_whole_file(path("job.in"), bytes);
    platform::TextFile* in = platform::text_open_read(path("job.in"));
    EXPECT_NE(in, nullptr);
    std::vector<std::string> records;
    char buffer[kRecordBufferSize];
    while (in != nullptr && read_input_record(in, buffer)) records.emplace_back(buffer);
    if (in != nullptr) platform::text_close(in);
    return records;
  }

  FormatResult format_of(const std::string& bytes, ColumnFormat* format) {
    write_whole_file(path("job.fmt"), bytes);
    return read_column_format(path("job.fmt").c_str(), format);
  }

  std::vector<uint16_t> stops_of(const std::string& text, const ColumnFormat* format = nullptr) {
    char record[kRecordBufferSize];
    std::snprintf(record, sizeof record, "%s", text.c_str());
    uint16_t stops[kMaxBatchStops];
    const int count = parse_stops(record, format, stops);
    return std::vector<uint16_t>(stops, stops + count);
  }

  FixtureTree tree;
  uint16_t pittsburgh = 0, harrisburg = 0, trenton = 0;
};

TEST_F(BatchFormats, InputRecordsFollowTheLinesOfTheFile) {
  EXPECT_EQ(records_of("15201 08601\r\n17101\n"),
            (std::vector<std::string>{"15201 08601\n", "17101\n"}));
  // A last line without a line end is a record too.
  EXPECT_EQ(records_of("15201\r\n08601"), (std::vector<std::string>{"15201\n", "08601"}));
  // Ctrl-Z ends a DOS text file.
  EXPECT_EQ(records_of("15201\r\n08601\x1a" "17101\r\n"),
            (std::vector<std::string>{"15201\n", "08601"}));
  EXPECT_TRUE(records_of("").empty());
  EXPECT_EQ(records_of("\r\n\r\n"), (std::vector<std::string>{"\n", "\n"}));
}

TEST_F(BatchFormats, OverLongLineIsReadAsSeveralRecords) {
  const std::string line(300, '7');
  const auto records = records_of(line + "\r\n15201\r\n");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], line.substr(0, 254));
  EXPECT_EQ(records[1], line.substr(254) + "\n");
  EXPECT_EQ(records[2], "15201\n");
}

struct PrepareCase {
  const char* line;
  RecordVariant variant;
  const char* text;
};

TEST_F(BatchFormats, PreparedRecordEndsInOneBlank) {
  const PrepareCase cases[] = {
      {"15201 08601\n", RecordVariant::command_line, "15201 08601 "},
      {"15201 08601", RecordVariant::command_line, "15201 08601 "},
      {"\n", RecordVariant::command_line, " "},
      {"", RecordVariant::command_line, " "},
      {"15201\r08601\n", RecordVariant::command_line, "15201\r08601 "},
      {"15201 08601\n", RecordVariant::interactive, "15201 08601 "},
      {"15201\r08601\n", RecordVariant::interactive, "15201 "},
      {"15201", RecordVariant::interactive, "15201 "},
  };
  for (const auto& c : cases) {
    char buffer[kRecordBufferSize];
    std::snprintf(buffer, sizeof buffer, "%s", c.line);
    prepare_record(buffer, c.variant);
    EXPECT_STREQ(buffer, c.text) << "line \"" << c.line << "\"";
  }
  // A full 254-character piece of a long line has no line feed to turn
  // into a blank: from the command line it stays 254 characters, while the
  // interactive run appends its blank to every text.
  const std::string piece(kMaxRecordText, '7');
  char buffer[kRecordBufferSize];
  std::snprintf(buffer, sizeof buffer, "%s", piece.c_str());
  prepare_record(buffer, RecordVariant::command_line);
  EXPECT_EQ(std::string(buffer), piece);
  std::snprintf(buffer, sizeof buffer, "%s", piece.c_str());
  prepare_record(buffer, RecordVariant::interactive);
  EXPECT_EQ(std::string(buffer), piece + " ");
  // A last line without a line end, shorter than a piece, is an ordinary
  // line: it gets its blank.
  std::snprintf(buffer, sizeof buffer, "%s", piece.substr(1).c_str());
  prepare_record(buffer, RecordVariant::command_line);
  EXPECT_EQ(std::string(buffer), piece.substr(1) + " ");
}

struct FormatCase {
  const char* file;
  FormatResult result;
  ColumnFormat format;
};

TEST_F(BatchFormats, ColumnFormatFile) {
  const FormatCase cases[] = {
      {"1\r\n20\r\n21\r\n20\r\n", FormatResult::proper, {0, 20, 20, 20}},
      {"1\n20\n21\n20", FormatResult::proper, {0, 20, 20, 20}},             // no final line end
      {"  +5 origin\n10\n 30x\n5\nextra\n", FormatResult::proper, {4, 10, 29, 5}},
      {"1\n20\n240\n30\n", FormatResult::proper, {0, 20, 239, 15}},         // cut at column 254
      {"\t1\n\v20\n\f21\n\r20\n", FormatResult::proper, {0, 20, 20, 20}},   // white space first
      {"1\n20\n21\n", FormatResult::improper, {}},                          // three values
      {"", FormatResult::improper, {}},
      {"0\n20\n21\n20\n", FormatResult::improper, {}},                      // start below 1
      {"1\n0\n21\n20\n", FormatResult::improper, {}},                       // no width
      {"1\n20\n255\n5\n", FormatResult::improper, {}},                      // starts past the record
      {"1\n20\n21\n-3\n", FormatResult::improper, {}},
      {"99999999999\n20\n21\n20\n", FormatResult::improper, {}},
      {"\x01\xff\n\x02\n\x03\n\x04\n", FormatResult::improper, {}},   // no digits: 0
  };
  for (const auto& c : cases) {
    ColumnFormat format{-9, -9, -9, -9};
    EXPECT_EQ(format_of(c.file, &format), c.result) << c.file;
    if (c.result != FormatResult::proper) continue;
    EXPECT_EQ(format.origin_start, c.format.origin_start) << c.file;
    EXPECT_EQ(format.origin_length, c.format.origin_length) << c.file;
    EXPECT_EQ(format.dest_start, c.format.dest_start) << c.file;
    EXPECT_EQ(format.dest_length, c.format.dest_length) << c.file;
  }
  ColumnFormat format{};
  EXPECT_EQ(read_column_format(path("missing.fmt").c_str(), &format), FormatResult::none);
}

TEST_F(BatchFormats, FreeFormatStopsAreTheDigitRuns) {
  using Stops = std::vector<uint16_t>;
  EXPECT_EQ(stops_of("15201, 08601 "), (Stops{pittsburgh, trenton}));
  EXPECT_EQ(stops_of("PITTSBURGH PA 15201 TRENTON NJ 08601 "), (Stops{pittsburgh, trenton}));
  EXPECT_EQ(stops_of("15201/17101-08601 "), (Stops{pittsburgh, harrisburg, trenton}));
  EXPECT_EQ(stops_of("15201 "), (Stops{pittsburgh}));
  EXPECT_EQ(stops_of("15201 99999 "), (Stops{pittsburgh, 0}));
  EXPECT_TRUE(stops_of(" ").empty());
  EXPECT_TRUE(stops_of("no digits here ").empty());
  EXPECT_EQ(stops_of("\x01\xff\x80" "15201\x7f" "08601 "), (Stops{pittsburgh, trenton}));
}

TEST_F(BatchFormats, FreeFormatTakesTheFirstSixtyFourStops) {
  // A partial zip code is a whole one with leading zeros: "12" is 00012.
  std::string text;
  for (int i = 0; i < 70; ++i) text += i < 64 ? (i % 2 ? "34 " : "12 ") : "15201 ";
  const auto stops = stops_of(text);
  ASSERT_EQ(stops.size(), 64u);
  EXPECT_EQ(stops[62], tree.place("00012"));
  EXPECT_EQ(stops[63], tree.place("00034"));
}

TEST_F(BatchFormats, FixedColumnFieldsReadBlanksPastTheEnd) {
  const ColumnFormat columns{0, 20, 20, 20};
  using Stops = std::vector<uint16_t>;
  // 30 characters and the blank of the prepared text: the destination is
  // the last 10 characters and blanks.
  EXPECT_EQ(stops_of("PITTSBURGH PA       08601      ", &columns), (Stops{pittsburgh, trenton}));
  EXPECT_EQ(stops_of("15201               TRENTON   NJ ", &columns), (Stops{pittsburgh, trenton}));
  EXPECT_EQ(stops_of("15201 ", &columns), (Stops{pittsburgh, 0}));
  EXPECT_EQ(stops_of(" ", &columns), (Stops{0, 0}));
  // The removed last character is the record's blank, not a digit.
  const ColumnFormat tight{0, 5, 5, 5};
  EXPECT_EQ(stops_of("1520108601 ", &tight), (Stops{pittsburgh, trenton}));
}

TEST_F(BatchFormats, OutputLinesByteForByte) {
  char line[kBatchLineSize];
  EXPECT_EQ(format_leg_line(line, pittsburgh, trenton, 150), 59);
  EXPECT_EQ(std::string(line), " " + kPittsburgh + "  " + kTrenton + "       15.0\n");
  EXPECT_EQ(format_summary_line(line, pittsburgh, trenton, 123456), 59);
  EXPECT_EQ(std::string(line), kPittsburgh + "   " + kTrenton + "    12345.6\n");
  EXPECT_EQ(format_state_line(line, 36, 12345, 0), 31);
  EXPECT_EQ(std::string(line), "PA    1234.5      0.0   1234.5\n");
  EXPECT_EQ(format_state_line(line, 29, 0, 50), 31);
  EXPECT_EQ(std::string(line), "NJ       5.0      5.0      0.0\n");
  format_bad_record_line(line, "15201 99999 ");
  EXPECT_EQ(std::string(line), "* <BAD RECORD> 15201 99999 \n");
  format_output_line(line, "15201 08601 ", true, 150);
  EXPECT_EQ(std::string(line), "15201 08601       15.0\n");
  format_output_line(line, "15201 ", true, 0);
  EXPECT_EQ(std::string(line), "15201        0.0\n");
  format_output_line(line, "15201 99999 ", false, 0);
  EXPECT_EQ(std::string(line), "15201 99999  <BAD RECORD>\n");
  // The longest record text fits every line buffer.
  const std::string longest(255, '9');
  EXPECT_EQ(format_bad_record_line(line, longest.c_str()), 15 + 255 + 1);
  EXPECT_EQ(format_output_line(line, longest.c_str(), false, 0), 255 + 13 + 1);
}

TEST_F(BatchFormats, TotalsFileNarrowAndWide) {
  std::memset(&batch_totals, 0, sizeof batch_totals);
  batch_totals.miles[36] = 12345;
  batch_totals.miles[29 + 49] = 50;
  struct Case {
    bool wide;
    std::string expected;
  } cases[] = {
      {false,
       "Total Mileages for 3 Records\r\n"
       "State  Total     Toll     Free\r\n"
       "US    1239.5      5.0   1234.5\r\n"
       "NJ       5.0      5.0      0.0\r\n"
       "PA    1234.5      0.0   1234.5\r\n"},
      {true,
       "Total Mileages for 3 Records\r\n"
       "State    Total       Toll       Free\r\n"
       "US      1239.5        5.0     1234.5\r\n"
       "NJ         5.0        5.0        0.0\r\n"
       "PA      1234.5        0.0     1234.5\r\n"},
  };
  for (const auto& c : cases) {
    platform::TextFile* tot = platform::text_create(path("job.tot"));
    ASSERT_NE(tot, nullptr);
    write_totals_file(tot, int16_t{3}, c.wide);
    platform::text_close(tot);
    EXPECT_EQ(read_whole_file(path("job.tot")), c.expected);
  }
}

TEST_F(BatchFormats, TotalsFileOfNoMilesAndOfALargeCount) {
  std::memset(&batch_totals, 0, sizeof batch_totals);
  platform::TextFile* tot = platform::text_create(path("job.tot"));
  ASSERT_NE(tot, nullptr);
  write_totals_file(tot, int32_t{40000}, false);
  platform::text_close(tot);
  EXPECT_EQ(read_whole_file(path("job.tot")),
            "Total Mileages for 40000 Records\r\n"
            "State  Total     Toll     Free\r\n"
            "US       0.0      0.0      0.0\r\n");
}

}  // namespace
