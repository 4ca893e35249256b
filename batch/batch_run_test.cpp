#include "batch/batch_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "platform/test_doubles.h"
#include "routing/legs.h"
#include "routing/route_search.h"
#include "tests/fixture_tree.h"

namespace {

// A line of four places: PA toll-free, then NJ toll and NJ toll-free.
constexpr const char* kTree = R"(
  edge a b 100 100 PA 1076
  edge b c 50 50 NJ$ 1095
  edge c d 20 20 NJ 1095
  place 15201 PITTSBURGH PA a 0
  place 17101 HARRISBURG PA b 0
  place 08601 TRENTON NJ c 0
  place 08701 LAKEWOOD NJ d 0
  place 00012 WESTZIP PA a 0
  place 00034 EASTZIP PA b 0
)";

// A place as the leg lines print it, padded to 22 characters; one blank more or less would break
// every comparison made through leg_line.
const std::string kPittsburgh = "15201 PITTSBURGH    PA";
const std::string kHarrisburg = "17101 HARRISBURG    PA";
const std::string kLakewood = "08701 LAKEWOOD      NJ";

std::string leg_line(const std::string& from, const std::string& to, const char* miles) {
  return " " + from + "  " + to + " " + miles + "\r\n";
}

// Job files live in the current directory: each test runs inside its tree.
class BatchRun : public ::testing::Test {
 protected:
  // The order matters: the tree must be installed before its root can become the current
  // directory, and the old directory is noted before leaving it. Route type setting 0 lets both
  // the S and the P words through choose_network.
  void SetUp() override {
    install_fixture_tree(tree, kTree);
    program.batch_mode = 1;   // as the start-up sets it for a job
    program.route_type_setting = 0;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    saved_cwd = here;
    ASSERT_EQ(chdir(tree.root.c_str()), 0);
  }
  // Goes back before the tree member is destroyed, so that the next test does not start in this
  // one's directory.
  void TearDown() override { ASSERT_EQ(chdir(saved_cwd.c_str()), 0); }

  void write(const std::string& name, const std::string& bytes) {
    write_whole_file(tree.root + "/" + name, bytes);
  }
  std::string read(const std::string& name) const {
    return read_whole_file(tree.root + "/" + name);
  }
  bool exists(const std::string& name) const {
    return std::filesystem::exists(tree.root + "/" + name);
  }

  // The exit status when the job ends the program, -1 when it returns.
  int run(std::vector<std::string> words) {
    // The job takes writable char pointers, so they point into the by-value copy of the words,
    // which outlives the call. There is no program name in front: words[0] is the route type word
    // itself.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    // Drops the text of an earlier run, so that captured_output() afterwards holds this run's
    // message alone, even when a test runs several jobs.
    platform::clear_captured_output();
    try {
      run_batch_job(static_cast<int>(argv.size()), argv.data());
    } catch (const platform::ProgramExit& exit) {
      // A fatal error reaches the test as this exception, and its status is the error's code, such
      // as 6 for an input that cannot be opened.
      return exit.status;
    }
    return -1;
  }

  FixtureTree tree;
  std::string saved_cwd;
};

// Sends good, bad, empty, binary and overlong lines through one job. Ten records come out of nine
// lines because the line of 300 characters is cut in two.
TEST_F(BatchRun, FreeFormatJobWritesEveryFile) {
  write("job.in",
        "15201 08701\r\n"
        "15201, 17101\r\n"
        "PITTSBURGH PA 15201 HARRISBURG PA 17101 LAKEWOOD NJ 08701\r\n"
        "15201 99999\r\n"
        "\r\n"
        "15201\r\n"
        + std::string("\x01\x02\xfe\xff\x00\x7f\r\n", 8) +
        std::string(300, 'x') + "\r\n"
        "17101 08701");   // no line end: routed all the same
  ASSERT_EQ(run({"p", "job"}), -1);
  EXPECT_EQ(program.edition, 1);
  EXPECT_STREQ(program.network_name, "service");

  // The 300 characters are split at the record limit of 254, leaving 46. The full piece is printed
  // without the blank that ends the other records, hence one blank before its marker in .out and
  // two before the others.
  const std::string x254(254, 'x'), x46(46, 'x');
  EXPECT_EQ(read("job.out"),
            "15201 08701       17.0\r\n"
            "15201, 17101       10.0\r\n"
            "PITTSBURGH PA 15201 HARRISBURG PA 17101 LAKEWOOD NJ 08701       17.0\r\n"
            "15201 99999  <BAD RECORD>\r\n"
            "  <BAD RECORD>\r\n"
            "15201        0.0\r\n"
            "\x01\x02\xfe\xff \x7f  <BAD RECORD>\r\n" +
            x254 + " <BAD RECORD>\r\n" + x46 + "  <BAD RECORD>\r\n" +
            "17101 08701        7.0\r\n");
  // A record of three stops gives two legs. The record with the single stop 15201 is good, with
  // 0.0 miles, but has no leg and so no line here.
  EXPECT_EQ(read("job.mil"),
            leg_line(kPittsburgh, kLakewood, "      17.0") +
            leg_line(kPittsburgh, kHarrisburg, "      10.0") +
            leg_line(kPittsburgh, kHarrisburg, "      10.0") +
            leg_line(kHarrisburg, kLakewood, "       7.0") +
            "* <BAD RECORD> 15201 99999 \r\n"
            "* <BAD RECORD>  \r\n"
            "* <BAD RECORD> \x01\x02\xfe\xff \x7f \r\n"
            "* <BAD RECORD> " + x254 + "\r\n"
            "* <BAD RECORD> " + x46 + " \r\n" +
            leg_line(kHarrisburg, kLakewood, "       7.0"));
  // Total, toll and free miles of Harrisburg to Lakewood: 5.0 on the toll edge b-c and 2.0 on c-d
  // make 7.0 in NJ.
  const std::string nj = "NJ       7.0      5.0      2.0\r\n";
  const std::string pa = "PA      10.0      0.0     10.0\r\n";
  // Bad records leave nothing in this file. A record of more than two stops gets its legs first,
  // then one line from the first stop to the last with the whole mileage, then the miles by state.
  EXPECT_EQ(read("job.sta"),
            leg_line(kPittsburgh, kLakewood, "      17.0") + nj + pa +
            leg_line(kPittsburgh, kHarrisburg, "      10.0") + pa +
            leg_line(kPittsburgh, kHarrisburg, "      10.0") +
            leg_line(kHarrisburg, kLakewood, "       7.0") +
            kPittsburgh + "   " + kLakewood + "       17.0\r\n" + nj + pa +
            leg_line(kHarrisburg, kLakewood, "       7.0") + nj);
  // The good records add up to 17.0 + 10.0 + 17.0 + 0.0 + 7.0 = 51.0. NJ is crossed three times at
  // 7.0 and PA three times at 10.0, and bad records count only in the number of records.
  EXPECT_EQ(read("job.tot"),
            "Total Mileages for 10 Records\r\n"
            "State  Total     Toll     Free\r\n"
            "US      51.0     15.0     36.0\r\n"
            "NJ      21.0     15.0      6.0\r\n"
            "PA      30.0      0.0     30.0\r\n");
  // Nothing of a record is left for the next one.
  for (uint32_t m : state_mileage.miles) EXPECT_EQ(m, 0);
}

TEST_F(BatchRun, ATripHasOneMileageInEveryRecord) {
  // Two roads from A to B of cost 24: 1.2 miles through m1, found first from
  // either end, and 1.0 through m2. The two-stop records use the origin
  // tree, the three-stop record leg searches: all give the shorter road.
  install_fixture_tree(tree, R"(
    place 10001 A NY a 0
    place 10002 B NY b 0
    place 10003 C NY c 0
    edge a m1 12 6 NY 0
    edge m1 b 12 6 NY 0
    edge a m2 10 5 NY 0
    edge m2 b 14 5 NY 0
    edge b c 1 1 NY 0
  )");
  // SetUp prepared the first tree; after another is installed, the batch mode and the current
  // directory are set again so that the job runs in the new root.
  program.batch_mode = 1;
  ASSERT_EQ(chdir(tree.root.c_str()), 0);
  write("job.in", "10001 10002\r\n10002 10001\r\n10001 10002 10003\r\n");
  ASSERT_EQ(run({"p", "job"}), -1);
  EXPECT_EQ(read("job.out"),
            "10001 10002        1.0\r\n"
            "10002 10001        1.0\r\n"
            "10001 10002 10003        1.1\r\n");
}

// Three legs of 30000 tenths make 90000 in one state within a single record, which is more than
// the 65535 that sixteen bits can hold; a wrapped sum would print 2446.4 instead of 9000.0.
TEST_F(BatchRun, StateMilesOfARecordDoNotWrapAtSixteenBits) {
  install_fixture_tree(tree, R"(
    edge a b 30000 30000 PA 1076
    place 15201 PITTSBURGH PA a 0
    place 17101 HARRISBURG PA b 0
  )");
  program.batch_mode = 1;
  ASSERT_EQ(chdir(tree.root.c_str()), 0);
  write("job.in", "15201 17101 15201 17101\r\n");
  ASSERT_EQ(run({"p", "job"}), -1);
  const std::string pa = "PA    9000.0      0.0   9000.0\r\n";
  // Skips three leg lines and the line from first to last stop, each 60 bytes long, to reach the
  // state line.
  EXPECT_EQ(read("job.sta").substr(3 * 60 + 60), pa);
  EXPECT_EQ(read("job.tot"),
            "Total Mileages for 1 Records\r\n"
            "State  Total     Toll     Free\r\n"
            "US    9000.0      0.0   9000.0\r\n" + pa);
}

TEST_F(BatchRun, InputIsReadAsWritten) {
  // A NUL separates zip codes in free format.
  write("job.in", std::string("15201\0 17101\r\n15201\00008701\r\n", 27));
  ASSERT_EQ(run({"p", "job"}), -1);
  // Each NUL comes out as a blank: the first record has a NUL and a blank between its zip codes
  // and so prints two blanks, the second has the NUL alone and prints one.
  EXPECT_EQ(read("job.out"), "15201  17101       10.0\r\n15201 08701       17.0\r\n");
  EXPECT_EQ(read("job.tot").substr(0, 30), "Total Mileages for 2 Records\r\n");
}

TEST_F(BatchRun, ALineOfExactlyTheRecordLimitIsOneRecord) {
  // The destination's zip fills columns 250-254, the last of the record.
  write("job.fmt", "1\r\n5\r\n250\r\n5\r\n");
  // 5 + 244 + 5 = 254 characters. Were the line cut one character early, the destination would
  // lose its last digit and the rest would become a record of its own.
  const std::string line = "15201" + std::string(244, ' ') + "17101";
  // The explicit length 9 keeps the four NULs, at which a plain literal would end. They must turn
  // into blanks without moving the columns, or the zip code would no longer start at 250.
  const std::string nul_line = std::string("15201\0\0\0\0", 9) + std::string(240, ' ') + "08701";
  ASSERT_EQ(line.size(), 254u);
  write("job.in", line + "\r\n" + nul_line + "\r\n");
  ASSERT_EQ(run({"p", "job"}), -1);
  // The record text is the line and a blank, then the miles.
  EXPECT_EQ(read("job.out"), line + "       10.0\r\n" + "15201    " + std::string(240, ' ') +
                                 "08701       17.0\r\n");
  EXPECT_EQ(read("job.tot").substr(0, 30), "Total Mileages for 2 Records\r\n");
}

TEST_F(BatchRun, JobWordsAreHostPathsUsedAsTheyAre) {
  // A colon and a backslash are parts of a name here, not a drive and a
  // directory.
  for (const std::string word : {"c:job", "a\\b"}) {
    SCOPED_TRACE(word);
    write(word + ".in", "15201 17101\r\n");
    // A decoy: if "c:" were taken for a drive, the job would read this file instead, print 17.0
    // and leave a job.out.
    write("job.in", "15201 08701\r\n");
    ASSERT_EQ(run({"p", word}), -1);
    EXPECT_EQ(read(word + ".out"), "15201 17101       10.0\r\n");
    EXPECT_FALSE(exists("job.out"));
  }
  EXPECT_FALSE(exists("a/b.out"));
}

TEST_F(BatchRun, BinaryGarbageLosesNoGoodRecord) {
  // 50,000 random bytes (no Ctrl-Z, which would end the file) between two
  // good records: every piece is a record of its own, good or bad.
  std::string garbage;
  // A fixed seed gives the same bytes on every run, so a failure can be repeated. The unsigned
  // product wraps by definition, and the top byte is taken because the low bits of such a
  // generator repeat after short periods.
  uint32_t seed = 12345;
  while (garbage.size() < 50000) {
    seed = seed * 1103515245u + 12345u;
    const char byte = static_cast<char>(seed >> 24);
    if (byte != '\x1a') garbage += byte;
  }
  write("job.in", "15201 17101\r\n" + garbage + "\r\n17101 08701\r\n");
  ASSERT_EQ(run({"p", "job"}), -1);
  const std::string out = read("job.out");
  // Both good lines are 24 bytes long with their line ends, so the first and the last 24 bytes of
  // the file are whole records.
  EXPECT_EQ(out.substr(0, 24), "15201 17101       10.0\r\n");
  EXPECT_EQ(out.substr(out.size() - 24), "17101 08701        7.0\r\n");
  const std::string tot = read("job.tot");
  size_t lines = 0;
  // Counts the line ends in .out, where each record, good or bad, has one line. The number must
  // agree with the count in the totals file, however the garbage happened to be cut up.
  for (size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(tot.substr(0, tot.find('\r')),
            "Total Mileages for " + std::to_string(lines) + " Records");
}

TEST_F(BatchRun, FixedColumnJob) {
  // Start and width of each field: origin in columns 1 to 20, destination in 21 to 40. Text beyond
  // column 40 is carried into .out but not used for routing.
  write("job.fmt", "1\r\n20\r\n21\r\n20\r\n");
  write("job.in",
        "PITTSBURGH PA       LAKEWOOD NJ\r\n"
        "15201               17101  and more past the field\r\n"
        "15201\r\n");
  ASSERT_EQ(run({"S", "job"}), -1);
  EXPECT_STREQ(program.network_name, "shortest");
  // The last line has nothing in the destination field and is bad here, while in free format a
  // lone 15201 is a good record of 0.0 miles.
  EXPECT_EQ(read("job.out"),
            "PITTSBURGH PA       LAKEWOOD NJ       17.0\r\n"
            "15201               17101  and more past the field       10.0\r\n"
            "15201  <BAD RECORD>\r\n");
  EXPECT_EQ(read("job.tot").substr(0, 31), "Total Mileages for 3 Records\r\nS");
}

TEST_F(BatchRun, SixtyFourStopRecord) {
  // Short zip codes ("12" is 00012) fit 70 stops into one record; the
  // first 64 are routed.
  std::string record;
  // Each stop takes three characters, so 70 stops need 210 of the 254 in a record; full five-digit
  // codes with a blank would need 420.
  for (int i = 0; i < 70; ++i) record += i % 2 ? "34 " : "12 ";
  write("job.in", record + "\r\n");
  ASSERT_EQ(run({"p", "job"}), -1);
  const std::string west = "00012 WESTZIP       PA", east = "00034 EASTZIP       PA";
  std::string legs;
  // Leg k runs from stop k to stop k + 1. Odd legs start in the west, and leg 63 ends at stop 64
  // in the east, which gives 63 legs of 10.0 or 630.0 miles. The text in .out still shows all 70
  // stops.
  for (int k = 1; k < 64; ++k)
    legs += k % 2 ? leg_line(west, east, "      10.0") : leg_line(east, west, "      10.0");
  EXPECT_EQ(read("job.mil"), legs);
  EXPECT_EQ(read("job.out"), record + " " + "     630.0\r\n");
  EXPECT_EQ(read("job.sta"), legs + west + "   " + east + "      630.0\r\n" +
                                 "PA     630.0      0.0    630.0\r\n");
}

TEST_F(BatchRun, OriginTreeServesRecordsOfOneOrigin) {
  // A record of three stops discards the tree; the next two-stop record
  // from the same origin must search again and get the same miles.
  write("job.in",
        "15201 08701\r\n"
        "15201 17101 08701\r\n"
        "15201 08701\r\n"
        "17101 08701\r\n"
        "15201 08701\r\n");
  ASSERT_EQ(run({"p", "job"}), -1);
  EXPECT_EQ(read("job.out"),
            "15201 08701       17.0\r\n"
            "15201 17101 08701       17.0\r\n"
            "15201 08701       17.0\r\n"
            "17101 08701        7.0\r\n"
            "15201 08701       17.0\r\n");
  // The job routes on search contexts of its own: the program's tree stays.
  EXPECT_EQ(default_search.tree_origin, 0);
}

// 33000 short lines and one good record make 33001, past 32767, the largest signed sixteen-bit
// number. The good record comes last to show that routing goes on beyond that point.
TEST_F(BatchRun, JobOfMoreRecordsThanASixteenBitCount) {
  std::string lines;
  for (int i = 0; i < 33000; ++i) lines += "-\r\n";
  write("job.in", lines + "15201 17101\r\n");
  ASSERT_EQ(run({"p", "job"}), -1);
  const std::string tot = read("job.tot");
  EXPECT_EQ(tot.substr(0, tot.find('\r')), "Total Mileages for 33001 Records");
  const std::string out = read("job.out");
  EXPECT_EQ(out.substr(out.size() - 24), "15201 17101       10.0\r\n");
}

// Routes one prepared record on the engine, on the calling thread, and
// writes its lines; true for a good record.
bool process_batch_record(const char* record_text, const ColumnFormat* format,
                          const BatchFiles& files, ProgressDisplay display) {
  struct Seen {
    BatchOutput files;
    bool good = false;
  } seen;
  BatchEngine engine;
  batch_begin(engine, format, files, BatchHooks{nullptr, display, nullptr});
  seen.files = engine.output;
  engine.output = BatchOutput{[](void* self, const RecordOutcome& outcome) {
                                auto* s = static_cast<Seen*>(self);
                                s->good = outcome.good;
                                return s->files.record(s->files.self, outcome);
                              },
                              &seen};
  engine.threads = 1;
  batch_add_record(engine, record_text);
  batch_finish(engine);
  return seen.good;
}

TEST_F(BatchRun, JobTotalsGrowPastThirtyTwoBits) {
  // A job of many records can drive more than 2^31 tenths in one state;
  // its totals must not wrap round.
  std::memset(&batch_totals, 0, sizeof batch_totals);
  clear_state_mileage();
  const int pa = 36;
  // Starts 47 tenths below the signed 32-bit limit of 2147483647, so the first record of 100
  // tenths already passes it. Three records give 2147483900, printed as 214748390.0.
  batch_totals.miles[pa] = 2147483600;
  const BatchFiles none{nullptr, nullptr, nullptr};
  for (int i = 0; i < 3; ++i) {
    // Written as prepare_record would leave it, with a blank at the end, because this path goes to
    // the engine without that step.
    char record[kRecordBufferSize] = "15201 17101 ";
    ASSERT_TRUE(process_batch_record(record, nullptr, none, nullptr));
  }
  platform::TextFile* tot = platform::text_create(tree.root + "/job.tot");
  ASSERT_NE(tot, nullptr);
  write_totals_file(tot, int32_t{3}, false);
  platform::text_close(tot);
  EXPECT_EQ(read("job.tot"),
            "Total Mileages for 3 Records\r\n"
            "State  Total     Toll     Free\r\n"
            "US 214748390.0      0.0 214748390.0\r\n"
            "PA 214748390.0      0.0 214748390.0\r\n");
}

TEST_F(BatchRun, EmptyInputGivesTotalsOfNoRecord) {
  write("job.in", "");
  ASSERT_EQ(run({"p", "job"}), -1);
  EXPECT_EQ(read("job.out"), "");
  // The US line is printed even when it is all zeros, while states without miles get no line.
  EXPECT_EQ(read("job.tot"),
            "Total Mileages for 0 Records\r\n"
            "State  Total     Toll     Free\r\n"
            "US       0.0      0.0      0.0\r\n");
}

TEST_F(BatchRun, OutputFilesAreReplaced) {
  // Longer than the new contents, so bytes left over from the old file would show up after the one
  // expected line.
  write("job.out", std::string(1000, 'z'));
  write("job.in", "15201 17101\r\n");
  ASSERT_EQ(run({"p", "job"}), -1);
  EXPECT_EQ(read("job.out"), "15201 17101       10.0\r\n");
}

// Zip codes written as ZIP+4 and names written with their accents, in UTF-8,
// ISO 8859-1 or code page 437, are the places they name: such a job writes
// the same .mil, .sta and .tot as the job written plainly, and the same .out
// but for the record texts. The records it cannot route are explained in
// job.err, each with its line, its record, the reason and the stop.
TEST_F(BatchRun, ZipPlusFourAndAccentsAreReadAndRefusedRecordsExplained) {
  install_fixture_tree(tree, R"(
    edge a b 100 100 PA 1076
    edge b c 50 50 NJ$ 1095
    edge c d 20 20 NJ 1095
    edge a e 300 300 PA 0
    edge e f 200 200 CO 0
    edge x y 5 5 PA 0
    place 15201 PITTSBURGH PA a 0
    place 17101 HARRISBURG PA b 0
    place 08701 LAKEWOOD NJ d 0
    place 87532 ESPANOLA NM e 0
    place 81212 CANON_CITY CO f 0
    place 19999 ISLAND PA x 0
  )");
  program.batch_mode = 1;
  ASSERT_EQ(chdir(tree.root.c_str()), 0);
  const std::string long_line = std::string(250, '-') + " 15201 99999";
  write("fancy.in",
        "15201-1234 08701\r\n"        // ZIP+4 in free format
        "152011234, 17101-0042\r\n"   // nine digits, and ZIP+4
        "15201 99999\r\n"             // line 3: a zip code not found, stop 2
        "\r\n"                        // line 4: no stop at all
            + long_line +
            "\r\n"                // line 5: two pieces, both bad
            "15201 19999\r\n");   // line 6: a place no road reaches
  write("plain.in",
        "15201 08701\r\n"
        "15201, 17101\r\n"
        "15201 99999\r\n"
        "\r\n" +
            long_line +
            "\r\n"
            "15201 19999\r\n");
  ASSERT_EQ(run({"p", "fancy"}), -1);
  ASSERT_EQ(run({"p", "plain"}), -1);
  for (const char* ext : {".mil", ".sta", ".tot"})
    EXPECT_EQ(read(std::string("fancy") + ext), read(std::string("plain") + ext)) << ext;
  const std::vector<std::string> fancy = lines_of(read("fancy.out"));
  const std::vector<std::string> plain = lines_of(read("plain.out"));
  ASSERT_EQ(fancy.size(), plain.size());
  EXPECT_EQ(fancy[0], "15201-1234 08701       17.0\r\n");
  EXPECT_EQ(fancy[1], "152011234, 17101-0042       10.0\r\n");
  for (size_t i = 2; i < fancy.size(); ++i) EXPECT_EQ(fancy[i], plain[i]) << i;
  // The place the network does not reach is routed as before (its leg is
  // 0.0) and explained.
  EXPECT_EQ(fancy.back(), "15201 19999        0.0\r\n");
  EXPECT_EQ(read("fancy.err"),
            "3\t15201 99999\tZip Code Not Found\t2\t99999\r\n"
            "4\t\tNo Stops Given\t0\t\r\n"
            "5\t" +
                std::string(250, '-') +
                " 152\tZip Code Not Found\t1\t152\r\n"
                "5\t01 99999\tZip Code Not Found\t1\t01\r\n"
                "6\t15201 19999\tInvalid Stop In List-No Route Generated\t2\t19999\r\n");

  // Fixed columns: the fields counted in characters, whatever the accents'
  // character set; a ZIP+4 field; a bad one named by its reason.
  write("cols.fmt", "1\r\n20\r\n21\r\n20\r\n");
  write("cols.in",
        "ESPA\xC3\x91OLA NM         15201-1234\r\n"    // UTF-8: two bytes, one column
        "CA\xD1ON CITY CO       ESPA\xA5OLA NM\r\n"    // ISO 8859-1, code page 437
        "ca\xc3\xb1on city co       DENVER CO\r\n");   // lower case, and a city not found
  ASSERT_EQ(run({"p", "cols"}), -1);
  const std::vector<std::string> out = lines_of(read("cols.out"));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].substr(out[0].size() - 12), "      30.0\r\n");
  EXPECT_EQ(out[1].substr(out[1].size() - 12), "      20.0\r\n");
  EXPECT_NE(out[2].find("<BAD RECORD>"), std::string::npos);
  EXPECT_EQ(read("cols.mil").substr(0, 48), " 87532 ESPANOLA      NM  15201 PITTSBURGH    PA ");
  EXPECT_EQ(read("cols.err"),
            "3\tca\xc3\xb1on city co       DENVER CO\tCity Name Not Found\t2\tDENVER CO\r\n");
}

// One way for a job to fail. The directory field names an output path to occupy with a directory,
// which makes creating that file fail, and created lists the outputs that must exist when the job
// has ended.
struct FatalCase {
  const char* name;
  const char* route_word;
  int16_t route_type_setting;
  const char* fmt;      // null: no .fmt file
  bool input;           // a .in file exists
  const char* directory;   // a directory in the way of this output file
  const char* text;
  std::vector<std::string> created;   // output files left behind
};
// Printed by its name in test listings and failures, not as bytes.
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class BatchFatal : public BatchRun, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(BatchFatal, EndsWithItsTextBeforeTouchingLaterFiles) {
  const FatalCase& c = GetParam();
  program.route_type_setting = c.route_type_setting;
  if (c.fmt != nullptr) write("job.fmt", c.fmt);
  if (c.input) write("job.in", "15201 17101\r\n");
  if (c.directory != nullptr) {
    ASSERT_EQ(mkdir((tree.root + "/" + c.directory).c_str(), 0755), 0);
  }
  // The status is the fatal error's code and 10.
  const std::string text = c.text;
  const int status = text.find("Network") != std::string::npos   ? 15
                     : text.find("Columns") != std::string::npos ? 18
                     : text.find("Input") != std::string::npos   ? 16
                                                                 : 17;
  EXPECT_EQ(run({c.route_word, "job"}), status);
  EXPECT_EQ(platform::captured_output(),
            std::string(c.text) + "\n\nThis is a Fatal Error\nExecution Terminated");
  for (const char* ext : {".out", ".mil", ".sta", ".tot"}) {
    const std::string name = std::string("job") + ext;
    if (c.directory != nullptr && name == c.directory) continue;
    const bool expected =
        std::find(c.created.begin(), c.created.end(), name) != c.created.end();
    EXPECT_EQ(exists(name), expected) << name;
  }
}

// Three numbers where a column format needs four, which makes it improper.
const char* kBadFormat = "1\r\n20\r\n21\r\n";
const char* kNetwork = "\nNetwork Not Properly Specified";
const char* kFormat = "\nImproper Specification of Input Columns";
const char* kInput = "\nInput File Can Not Be Opened";
const char* kOutput = "\nOutput File Can Not Be Opened";

INSTANTIATE_TEST_SUITE_P(
    InOrder, BatchFatal,
    ::testing::Values(
        FatalCase{"UnknownLetter", "x", 0, kBadFormat, false, nullptr, kNetwork, {}},
        FatalCase{"EmptyWord", "", 0, kBadFormat, false, nullptr, kNetwork, {}},
        FatalCase{"ShortestNotAllowed", "shortest", -1, kBadFormat, false, nullptr, kNetwork, {}},
        FatalCase{"PracticalNotAllowed", "P", 1, nullptr, true, nullptr, kNetwork, {}},
        FatalCase{"FormatBeforeInput", "s", 0, kBadFormat, false, nullptr, kFormat, {}},
        FatalCase{"FormatBeforeOutput", "p", 0, kBadFormat, true, nullptr, kFormat, {}},
        FatalCase{"NoInput", "p", 0, nullptr, false, nullptr, kInput, {}},
        FatalCase{"FirstOutput", "p", 0, nullptr, true, "job.out", kOutput, {}},
        // The outputs made before the failure are not put in place.
        FatalCase{"ThirdOutput", "p", 0, nullptr, true, "job.sta", kOutput, {}},
        FatalCase{"TotalsFile", "p", 0, nullptr, true, "job.tot", kOutput, {}}),
    [](const ::testing::TestParamInfo<FatalCase>& test) { return std::string(test.param.name); });

TEST_F(BatchRun, JobNameOfMoreThanSeventyFiveCharacters) {
  const std::string longest(75, 'j');
  write(longest + ".in", "15201 17101\r\n");
  ASSERT_EQ(run({"p", longest}), -1);
  EXPECT_EQ(read(longest + ".out"), "15201 17101       10.0\r\n");

  const std::string too_long(76, 'j');
  write(too_long + ".in", "15201 17101\r\n");
  EXPECT_EQ(run({"p", too_long}), 16);
  EXPECT_EQ(platform::captured_output(),
            std::string(kInput) + "\n\nThis is a Fatal Error\nExecution Terminated");
  EXPECT_FALSE(exists(too_long + ".out"));
}

TEST_F(BatchRun, AFatalErrorLeavesTheOutputsOfTheRunBefore) {
  // The totals file cannot be created: the records are routed, but no
  // output takes its name, and the outputs of the run before stand.
  write("job.in", "15201 17101\r\n");
  write("job.out", "the run before\r\n");
  write("job.err", "1\tits explanation\r\n");
  ASSERT_EQ(mkdir((tree.root + "/job.tot").c_str(), 0755), 0);
  EXPECT_EQ(run({"p", "job"}), 17);
  EXPECT_EQ(read("job.out"), "the run before\r\n");
  EXPECT_EQ(read("job.err"), "1\tits explanation\r\n");
  EXPECT_FALSE(exists("job.mil"));
  for (const auto& entry : std::filesystem::directory_iterator(tree.root))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// An output that is the input under another name would empty it.
struct SameFileCase {
  const char* name;
  const char* output;
  bool hard_link;
};
void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class BatchSameFile : public BatchRun, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(BatchSameFile, AnOutputThatIsTheInputIsRefusedBeforeAnythingIsTruncated) {
  const std::string input = "15201 17101\r\n15201 08701\r\n";
  write("job.in", input);
  const std::string in = tree.root + "/job.in", out = tree.root + "/" + GetParam().output;
  ASSERT_EQ(GetParam().hard_link ? link(in.c_str(), out.c_str()) : symlink(in.c_str(), out.c_str()),
            0);
  EXPECT_EQ(run({"p", "job"}), 17);
  EXPECT_EQ(platform::captured_output(),
            "\nOutput File Can Not Be Opened\n\nThis is a Fatal Error\nExecution Terminated");
  EXPECT_EQ(read("job.in"), input);
  for (const char* ext : {".out", ".mil", ".sta", ".tot"}) {
    const std::string name = std::string("job") + ext;
    if (name != GetParam().output) {
      EXPECT_FALSE(exists(name)) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, BatchSameFile,
    ::testing::Values(SameFileCase{"SymbolicOut", "job.out", false},
                      SameFileCase{"HardMil", "job.mil", true},
                      SameFileCase{"SymbolicStaInAnotherCase", "JOB.STA", false},
                      SameFileCase{"HardTot", "job.tot", true}),
    [](const ::testing::TestParamInfo<SameFileCase>& test) { return std::string(test.param.name); });

TEST_F(BatchRun, AFailedWriteEndsTheJobAndSaysSo) {
  // .mil goes to a full disk; the records are many, so the failure shows
  // while the job runs.
  std::string input;
  for (int i = 0; i < 2000; ++i) input += "15201 17101\r\n";
  write("job.in", input);
  ASSERT_EQ(symlink("/dev/full", (tree.root + "/job.mil").c_str()), 0);
  write("job.out", "the run before\r\n");
  EXPECT_EQ(run({"p", "job"}), 17);
  EXPECT_EQ(platform::captured_output(),
            "\nOutput File Can Not Be Written: job.mil"
            "\n\nThis is a Fatal Error\nExecution Terminated");
  // Nothing of the job takes the place of the run before.
  EXPECT_EQ(read("job.out"), "the run before\r\n");
  EXPECT_FALSE(exists("job.sta"));
  EXPECT_FALSE(exists("job.tot"));
  EXPECT_FALSE(exists("job.err"));
}

TEST_F(BatchRun, AFailedWriteOfTheTotalsFileSaysSo) {
  write("job.in", "15201 17101\r\n");
  ASSERT_EQ(symlink("/dev/full", (tree.root + "/job.tot").c_str()), 0);
  EXPECT_EQ(run({"p", "job"}), 17);
  EXPECT_EQ(platform::captured_output(),
            "\nOutput File Can Not Be Written: job.tot"
            "\n\nThis is a Fatal Error\nExecution Terminated");
  EXPECT_FALSE(exists("job.out"));
}

TEST_F(BatchRun, AColumnFormatThatCannotBeReadIsImproper) {
  write("job.in", "15201 17101\r\n");
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "a directory" : "a link that leads nowhere");
    const std::string fmt = tree.root + "/job.fmt";
    std::filesystem::remove_all(fmt);
    if (way == 0)
      ASSERT_EQ(mkdir(fmt.c_str(), 0755), 0);
    else
      ASSERT_EQ(symlink((tree.root + "/nowhere").c_str(), fmt.c_str()), 0);
    EXPECT_EQ(run({"p", "job"}), 18);
    EXPECT_EQ(platform::captured_output(), "\nImproper Specification of Input Columns"
                                           "\n\nThis is a Fatal Error\nExecution Terminated");
    EXPECT_FALSE(exists("job.out"));
  }
}

}  // namespace

