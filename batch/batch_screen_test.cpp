#include "batch/batch_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "platform/test_doubles.h"
#include "platform/test_files.h"
#include "screen/video.h"
#include "tests/scripted_keys.h"
#include "tests/trip_fixture.h"

namespace {

// The trip without its junction name.
const std::string kNetwork = std::string(kTripRoads) + kTripPlaces +
                             "place 08601 TRENTON NJ d 0\n";

using namespace scripted_keys;
using platform::extended_key;

class BatchScreen : public TripTest {
 protected:

  void SetUp() override {
    install_trip(kNetwork);
    program.screen_back = 1;
    program.colours = ColourSet{7, 3, 15, 4};
  }
  void file(const std::string& name, const std::string& text = "") {
    test_files::write_file(work + "/" + name, text);
  }
  std::string read(const std::string& name) { return test_files::read_file(work + "/" + name); }
  uint8_t attr(int16_t fg, int16_t bg) { return static_cast<uint8_t>(bg * 16 + fg); }
  // Runs a job as the F10 key of the screen does.
  void run(const char* name) {
    program.edition = 1;
    program.batch_mode = 1;
    run_batch_processor(name);
    program.edition = 2;
    program.batch_mode = 0;
  }
};

TEST_F(BatchScreen, PickerWithoutMatchLeavesTheName) {
  file("JOB.TXT");
  char name[kInputNameBufferSize] = "*.IN";
  EXPECT_EQ(pick_input_file(name), 0);
  EXPECT_STREQ(name, "*.IN");
}

TEST_F(BatchScreen, PickerTakesASingleMatchWithoutAList) {
  file("trips.in");
  file("trips.out");
  char name[kInputNameBufferSize] = "*.IN";
  EXPECT_EQ(pick_input_file(name), 1);
  EXPECT_STREQ(name, "trips.in");
  EXPECT_EQ(platform::screen_char(7, 50), '\0');   // no frame was drawn
}

TEST_F(BatchScreen, PickerListsMatchesInByteOrder) {
  file("c.In");
  file("a.in");
  file("B.IN");
  char name[kInputNameBufferSize] = "*.IN";
  platform::script_keys(kDown + "\r");   // the second entry
  EXPECT_EQ(pick_input_file(name), 3);
  EXPECT_STREQ(name, "a.in");

  std::strcpy(name, "*.IN");
  platform::script_keys(kEsc);
  EXPECT_EQ(pick_input_file(name), 0);
  EXPECT_STREQ(name, "");
}

TEST_F(BatchScreen, PickerKeepsTheFirstEntriesOfAVeryLongList) {
  for (int i = 299; i >= 0; --i) {
    char n[16];
    std::snprintf(n, sizeof n, "J%03d.IN", i);
    file(n);
  }
  // A name too long for an entry of the list is left out.
  file("AN_EXTREMELY_LONG_JOB_NAME.IN");
  char name[kInputNameBufferSize] = "*.IN";
  platform::script_keys(kEnd + "\r");   // End: the last entry kept
  EXPECT_EQ(pick_input_file(name), 256);
  EXPECT_STREQ(name, "J255.IN");
  std::strcpy(name, "*.IN");
  platform::script_keys("\r");
  pick_input_file(name);
  EXPECT_STREQ(name, "J000.IN");
}

TEST_F(BatchScreen, ScreenIsDrawnWithThePattern) {
  platform::script_keys(kF2);
  batch_screen();
  EXPECT_EQ(platform::screen_text(3, 28, 23), "Wayline Batch Processor");
  EXPECT_EQ(platform::screen_text(4, 5, 11), "Input File:");
  EXPECT_EQ(platform::screen_text(5, 18, 29), " .mil  .sta  .out  .tot  .err");
  EXPECT_EQ(platform::screen_text(4, 20, 4), "*.IN");
  EXPECT_EQ(platform::screen_attr(4, 20), attr(15, 4));
}

TEST_F(BatchScreen, FieldEditing) {
  struct Case {
    const char* what;
    std::string keys;
    std::string name;
  };
  const Case cases[] = {
      {"typed in upper case", "job.in", "JOB.IN"},
      {"backspace", "ABCD\b", "ABC"},
      {"backspace at the start", "\b\bX", "X"},
      {"esc empties", "ABC" + kEsc + "Q", "Q"},
      {"control keys ignored", "A\tB\x01", "AB"},
      {"32 characters at most", std::string(33, 'Z'), std::string(32, 'Z')},
      {"extended key while typing ignored", "AB" + kF10 + "C", "ABC"},
  };
  for (const Case& c : cases) {
    platform::use_test_doubles();
    platform::script_keys(c.keys + "\r" + kF2);
    batch_screen();
    EXPECT_STREQ(program.line_buffer, c.name.c_str()) << c.what;
    EXPECT_EQ(platform::screen_text(4, 20, static_cast<int>(c.name.size())), c.name) << c.what;
    // A name of more than 30 characters runs into the outcome column.
    if (c.name.size() <= 30) {
      EXPECT_EQ(platform::screen_text(4, 50, 9), "Not Found") << c.what;
    }
  }
}

TEST_F(BatchScreen, FirstCharacterClearsThePreviousOutcome) {
  file("JOB.IN", "15201 17101\n");
  // The run reads (and ignores) the key waiting after its one record.
  platform::script_keys("JOB.IN\r" + kF10 + "zA");
  EXPECT_THROW(batch_screen(), platform::ProgramExit);   // the script ran dry
  EXPECT_EQ(platform::screen_text(4, 50, 29), std::string(29, ' '));
  EXPECT_EQ(platform::screen_text(5, 50, 29), std::string(29, ' '));
  for (int row = 6; row <= 20; ++row)
    EXPECT_EQ(platform::screen_text(row, 1, 78), std::string(78, ' ')) << row;
  EXPECT_EQ(platform::screen_text(4, 20, 30), "A" + std::string(29, ' '));
  EXPECT_EQ(platform::screen_text(5, 5, 13), "Output Files:");
}

TEST_F(BatchScreen, EnterConfirmsThroughThePicker) {
  file("TRIPS.IN");
  platform::script_keys("\r" + kF2);
  batch_screen();
  EXPECT_STREQ(program.line_buffer, "TRIPS.IN");
  EXPECT_EQ(platform::screen_text(4, 50, 9), "Found    ");
  EXPECT_EQ(platform::screen_text(4, 20, 8), "TRIPS.IN");
}

TEST_F(BatchScreen, EscInTheListGivesNotFound) {
  file("A.IN");
  file("B.IN");
  file("C.IN");
  platform::script_keys("\r" + kEsc + kF2);
  batch_screen();
  EXPECT_STREQ(program.line_buffer, "");
  EXPECT_EQ(platform::screen_text(4, 50, 9), "Not Found");
}

TEST_F(BatchScreen, NamesOutsideTheCurrentDirectoryAreRefused) {
  file("SUB/JOB.IN", "15201 17101\n");
  for (const char* typed : {"SUB\\JOB.IN", "SUB/JOB.IN"}) {
    platform::use_test_doubles();
    program.beep_length = 1;   // the bell character
    platform::script_keys(std::string(typed) + "\r" + kF2);
    batch_screen();
    EXPECT_EQ(platform::screen_text(4, 50, 9), "Not Found") << typed;
    EXPECT_STREQ(program.line_buffer, typed);
    EXPECT_EQ(program.message_code, 0);   // shown
    EXPECT_NE(platform::captured_output().find('\a'), std::string::npos) << typed;
  }
}

TEST_F(BatchScreen, RunFromTheScreenRestoresTheEdition) {
  file("JOB.IN", "15201 17101\n15201 19101\n");
  // One key read and ignored after each record, then F2 once the outcome is shown.
  platform::script_keys("JOB.IN\r" + kF10 + "zz" + kF2);
  batch_screen();
  EXPECT_EQ(program.edition, 2);
  EXPECT_EQ(program.batch_mode, 0);
  EXPECT_EQ(program.message_code, 0);   // the outcome was shown
  EXPECT_TRUE(test_files::exists(work + "/JOB.out"));
  EXPECT_TRUE(test_files::exists(work + "/JOB.mil"));
  EXPECT_TRUE(test_files::exists(work + "/JOB.sta"));
  EXPECT_TRUE(test_files::exists(work + "/JOB.tot"));
  EXPECT_EQ(platform::screen_text(4, 50, 16), "Records in File:");
  EXPECT_EQ(platform::screen_text(4, 70, 5), "    2");
  EXPECT_EQ(platform::screen_text(5, 70, 5), "    2");
}

TEST_F(BatchScreen, HelpPage) {
  write_whole_file(tree.dir + "batch.mnu", std::string(64, 'b') + std::string(64, 'c'));
  platform::script_keys(kF1 + kEsc + kF2);
  batch_screen();
  EXPECT_EQ(platform::pending_keys(), "");
}

TEST_F(BatchScreen, CompleteRun) {
  file("JOB.IN", "15201 17101\r\n15201 19101\r\n17101,19101,08601\r\n");
  run("JOB.IN");
  EXPECT_EQ(program.message_code, 21);
  std::string tot = read("JOB.tot");
  EXPECT_EQ(tot.rfind("Total Mileages for 3 Records\r\nState    Total       Toll       Free\r\n", 0),
            0u)
      << tot;
  EXPECT_NE(tot.find("\r\nUS"), std::string::npos);
  std::string out = read("JOB.out");
  EXPECT_EQ(out.find("<BAD RECORD>"), std::string::npos);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
  // The run screen stays, apart from the notice on row 20.
  EXPECT_EQ(platform::screen_text(7, 11, 3), "Zip");
  EXPECT_EQ(platform::screen_text(20, 25, 23), std::string(23, ' '));
  EXPECT_EQ(platform::screen_attr(20, 25), 0);
}

TEST_F(BatchScreen, FailedLookupWarns) {
  file("JOB.IN", "15201 17101\n15201 99999\n");
  run("JOB.IN");
  EXPECT_EQ(program.message_code, 20);
  EXPECT_NE(read("JOB.out").find("  <BAD RECORD>"), std::string::npos);
  EXPECT_NE(read("JOB.mil").find("* <BAD RECORD> 15201 99999 "), std::string::npos);
}

TEST_F(BatchScreen, AFailedWriteStopsTheRunAndSaysSo) {
  // .MIL goes to a full disk; the records are many, so the failure shows
  // while the run goes on, and the run stops there.
  std::string records;
  for (int i = 0; i < 2000; ++i) records += "15201 17101\n";
  file("JOB.IN", records);
  file("JOB.out", "the run before\n");
  ASSERT_EQ(symlink("/dev/full", (work + "/JOB.mil").c_str()), 0);
  run("JOB.IN");
  EXPECT_EQ(program.message_code, 19);
  // The files of the run before stay as they were; nothing new is left.
  EXPECT_EQ(read("JOB.out"), "the run before\n");
  EXPECT_FALSE(test_files::exists(work + "/JOB.tot"));
  EXPECT_FALSE(test_files::exists(work + "/JOB.sta"));
  EXPECT_FALSE(test_files::exists(work + "/JOB.err"));
  for (const auto& entry : std::filesystem::directory_iterator(work))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

TEST_F(BatchScreen, RecordWithoutZipIsBadButNoWarning) {
  file("JOB.IN", "15201 17101\nno zip here\n");
  run("JOB.IN");
  EXPECT_EQ(program.message_code, 21);
  EXPECT_NE(read("JOB.out").find("<BAD RECORD>"), std::string::npos);
}

TEST_F(BatchScreen, EscHaltsBetweenRecords) {
  std::string records;
  for (int i = 0; i < 20; ++i) records += "15201 17101\n";
  file("JOB.IN", records);
  platform::script_keys("a" + extended_key(keys::kEsc) + kEsc + "rest");
  run("JOB.IN");
  EXPECT_EQ(program.message_code, 22);
  // A plain key, an extended key (its scan code 27 is no Esc) and then Esc:
  // three records were done.
  EXPECT_EQ(read("JOB.tot").rfind("Total Mileages for 3 Records\r\n", 0), 0u);
  std::string out = read("JOB.out");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
  EXPECT_EQ(platform::pending_keys(), "rest");
}

TEST_F(BatchScreen, JobsThatCannotStart) {
  file("FMT.IN", "15201 17101\n");
  file("FMT.FMT", "1\n5\n7\n");
  run("FMT.IN");
  EXPECT_EQ(program.message_code, 18);
  EXPECT_FALSE(test_files::exists(work + "/FMT.out"));

  program.message_code = 0;
  run("MISSING.IN");
  EXPECT_EQ(program.message_code, 16);
  EXPECT_FALSE(test_files::exists(work + "/MISSING.out"));

  program.message_code = 0;
  run("*.IN");
  EXPECT_EQ(program.message_code, 16);

  // An output name taken by a directory.
  file("DIR.IN", "15201 17101\n");
  std::filesystem::create_directories(work + "/DIR.mil");
  program.message_code = 0;
  run("DIR.IN");
  EXPECT_EQ(program.message_code, 17);
  EXPECT_FALSE(test_files::exists(work + "/DIR.sta"));
  EXPECT_FALSE(test_files::exists(work + "/DIR.tot"));

  file("TOT.IN", "15201 17101\n");
  std::filesystem::create_directories(work + "/TOT.tot");
  program.message_code = 0;
  run("TOT.IN");
  EXPECT_EQ(program.message_code, 17);
  // No output is put in place unless all are.
  EXPECT_FALSE(test_files::exists(work + "/TOT.out"));
}

TEST_F(BatchScreen, InputNamedLikeAnOutputFileIsKept) {
  // A job whose input carries the extension of one of its output files
  // would have that input deleted and overwritten.
  const std::string records = "15201 17101\n15201 19101\n";
  for (const char* name : {"KEEP.OUT", "keep.mil", "Keep.Sta", "KEEP.TOT"}) {
    file(name, records);
    program.message_code = 0;
    run(name);
    EXPECT_EQ(program.message_code, 17) << name;
    EXPECT_EQ(read(name), records) << name;
    std::filesystem::remove(work + "/" + name);
    EXPECT_TRUE(std::filesystem::is_empty(work)) << name;
  }
}

TEST_F(BatchScreen, JobOfMoreRecordsThanASixteenBitCount) {
  std::string lines;
  for (int i = 0; i < 33000; ++i) lines += "-\n";
  file("MANY.IN", lines + "15201 17101\n");
  run("MANY.IN");
  EXPECT_EQ(program.message_code, 21);
  const std::string tot = read("MANY.tot");
  EXPECT_EQ(tot.substr(0, tot.find('\r')), "Total Mileages for 33001 Records");
  EXPECT_EQ(platform::screen_text(4, 70, 5), "33001");
  EXPECT_EQ(platform::screen_text(5, 70, 5), "33001");
}

TEST_F(BatchScreen, ColumnFormatJob) {
  file("COL.IN", "PITTSBURGH PA       HARRISBURG PA\n");
  file("COL.FMT", "1\n20\n21\n20\n");
  run("COL.IN");
  EXPECT_EQ(program.message_code, 21);
  EXPECT_EQ(read("COL.out").find("<BAD RECORD>"), std::string::npos);
}

TEST_F(BatchScreen, ProgressWindowKeepsTheNewestLineUnderElevenOlder) {
  // One record of 31 stops: 30 leg lines.
  std::string record;
  const char* zips[] = {"15201", "17101", "19101", "08601"};
  for (int i = 0; i < 31; ++i) record += std::string(zips[i % 4]) + " ";
  file("LONG.IN", record + "\n");
  run("LONG.IN");
  ASSERT_EQ(program.message_code, 21);
  std::string mil = read("LONG.mil");
  std::vector<std::string> legs;
  for (size_t at = 0; at < mil.size();) {
    size_t end = mil.find("\r\n", at);
    legs.push_back(mil.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(legs.size(), 30u);
  // Rows 8-18 hold legs 19-29 (1-based) in normal; row 19 the last in highlight.
  for (int row = 8; row <= 18; ++row) {
    EXPECT_EQ(platform::screen_text(row, 10, 58), legs[static_cast<size_t>(row + 10)]) << row;
    EXPECT_EQ(platform::screen_attr(row, 10), attr(7, 1));
  }
  EXPECT_EQ(platform::screen_text(19, 10, 58), legs[29]);
  EXPECT_EQ(platform::screen_attr(19, 10), attr(15, 1));
}

TEST_F(BatchScreen, BadRecordLinesInTheProgressWindow) {
  std::string long_record = "99999 " + std::string(60, 'x');
  file("BAD.IN", "99999 short\n" + long_record + "\n");
  run("BAD.IN");
  EXPECT_EQ(platform::screen_text(8, 10, 27), "* <BAD RECORD> 99999 short ");
  EXPECT_EQ(platform::screen_text(9, 10, 58), ("* <BAD RECORD> " + long_record).substr(0, 58));
  EXPECT_EQ(platform::screen_char(9, 68), ' ');
  EXPECT_EQ(platform::screen_attr(8, 10), attr(7, 1));
  EXPECT_EQ(platform::screen_attr(9, 10), attr(15, 1));
}

}  // namespace
