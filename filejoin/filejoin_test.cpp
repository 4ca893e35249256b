#include "filejoin/filejoin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "filejoin/join_screen.h"
#include "platform/dos_files.h"
#include "platform/test_doubles.h"
#include "platform/test_files.h"
#include "platform/video_memory.h"

namespace {

using test_files::read_file;
using test_files::write_file;

// Bytes that differ from part to part, so that order and offsets show.
std::string part_bytes(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed * 31) % 251);
  return bytes;
}

const std::string kBlankRow(80, ' ');

// A name as the 30-column field shows it.
std::string field(const std::string& shown) { return shown + std::string(30 - shown.size(), ' '); }

// Columns 29-72 of a part's row: label, number before the colon, name field.
std::string part_line(int k, const std::string& shown) {
  char number[16];
  std::snprintf(number, sizeof number, "%2d", k);
  return "File part " + std::string(number) + ": " + field(shown);
}

// 1-based screen position, as the joiner counts.
std::string text_at(int row, int col, int count) {
  return platform::screen_text(row - 1, col - 1, count);
}

struct FileJoinTest : ::testing::Test {
  std::string dir = test_files::make_temp_dir();
  test_files::ScopedCwd cwd{dir};

  void SetUp() override { platform::use_test_doubles(); }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // The parts geo.01, geo.02 ... of the given sizes; returns their join.
  std::string make_parts(const std::vector<size_t>& sizes, const std::string& base = "geo") {
    std::string joined;
    for (size_t k = 0; k < sizes.size(); ++k) {
      const std::string bytes = part_bytes(sizes[k], static_cast<int>(k));
      write_file(dir + "/" + part_name(base, static_cast<int>(k) + 1), bytes);
      joined += bytes.substr(0, static_cast<size_t>(kPartBytes));
    }
    return joined;
  }

  int join(std::vector<const char*> args) {
    args.insert(args.begin(), "filejoin");
    return filejoin_main(static_cast<int>(args.size()), args.data());
  }
};

TEST(PartNaming, BaseEndsAtTheFirstFullStop) {
  EXPECT_EQ(part_base("a:geocode.stn"), "a:geocode");
  EXPECT_EQ(part_base("disk.1/geocode.stn"), "disk");
  EXPECT_EQ(part_base("geocode"), "geocode");
  EXPECT_EQ(part_base(".zip"), "");
}

TEST(PartNaming, TwoDigitExtensions) {
  const struct {
    int k;
    const char* name;
  } cases[] = {{1, "a:geocode.01"}, {7, "a:geocode.07"}, {10, "a:geocode.10"},
               {12, "a:geocode.12"}, {99, "a:geocode.99"}};
  for (const auto& c : cases) EXPECT_EQ(part_name("a:geocode", c.k), c.name) << c.k;
}

TEST_F(FileJoinTest, RebuildsFromTwoFullPartsAndAShortOne) {
  const std::string expected = make_parts({90000, 90000, 12345});
  EXPECT_EQ(join({"service.lks", "a:geo.stn"}), 0);
  const std::string built = read_file(dir + "/service.lks");
  EXPECT_EQ(built.size(), 192345u);
  EXPECT_EQ(built, expected);

  EXPECT_EQ(text_at(5, 24, 49), "Initializing file: " + field("SERVICE.LKS"));
  EXPECT_EQ(platform::screen_attr(4, 23), 0x0F);
  EXPECT_EQ(platform::screen_attr(4, 42), 0x07);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(text_at(k + 6, 29, 44), part_line(k, "A:GEO.0" + std::to_string(k)));
    EXPECT_EQ(platform::screen_attr(k + 5, 28), 0x07) << "label in grey";
    EXPECT_EQ(platform::screen_attr(k + 5, 39), 0x0F) << "number in white";
    EXPECT_EQ(platform::screen_attr(k + 5, 42), 0x07) << "name in grey";
  }
  EXPECT_EQ(text_at(10, 1, 80), kBlankRow) << "no fourth part tried";
  EXPECT_EQ(platform::bell_count(), 0);
  int row = 0, col = 0;
  joiner::get_cursor(&row, &col);
  EXPECT_EQ(row, 24);
  EXPECT_EQ(col, 1);
}

TEST_F(FileJoinTest, ReadsInChunksOfThirtyThousand) {
  make_parts({90000, 100});
  platform::FileTrace trace;
  platform::trace_files(&trace);
  join({"out.bin", "geo.01"});
  platform::trace_files(nullptr);
  EXPECT_EQ(trace.read_sizes, std::vector<uint32_t>(4, 30000));
}

TEST_F(FileJoinTest, AShortFirstPartEndsTheJoin) {
  const std::string expected = make_parts({45000, 90000}).substr(0, 45000);
  EXPECT_EQ(join({"out.bin", "geo"}), 0);
  EXPECT_EQ(read_file(dir + "/out.bin"), expected);
  EXPECT_EQ(text_at(8, 1, 80), kBlankRow);
}

TEST_F(FileJoinTest, AnEmptyLastPartIsAllowed) {
  const std::string expected = make_parts({90000, 0});
  EXPECT_EQ(join({"out.bin", "geo"}), 0);
  EXPECT_EQ(read_file(dir + "/out.bin"), expected);
  EXPECT_EQ(platform::bell_count(), 0);
}

TEST_F(FileJoinTest, AnOverLongPartGivesOnlyItsFirst90000Bytes) {
  const std::string expected = make_parts({100000, 500});
  ASSERT_EQ(expected.size(), 90500u);
  EXPECT_EQ(join({"out.bin", "geo"}), 0);
  EXPECT_EQ(read_file(dir + "/out.bin"), expected);
}

TEST_F(FileJoinTest, AFullLastPartMakesItTryTheNextNumber) {
  const std::string expected = make_parts({90000, 90000});
  EXPECT_EQ(join({"out.bin", "geo"}), 1);   // part 03 may have been lost
  EXPECT_EQ(read_file(dir + "/out.bin"), expected);
  // The error covers the name field and is cut at column 80.
  EXPECT_EQ(text_at(9, 29, 52), part_line(3, "GEO.03").substr(0, 37) + "Error: Invalid ");
  EXPECT_EQ(platform::bell_count(), 1);
}

TEST_F(FileJoinTest, PartsBeyondTheScreenShareTheLastRow) {
  std::vector<size_t> sizes(20, 90000);
  sizes.push_back(3);
  const std::string expected = make_parts(sizes, "big");
  EXPECT_EQ(join({"out.bin", "big.stn"}), 0);
  EXPECT_EQ(read_file(dir + "/out.bin"), expected);
  EXPECT_EQ(text_at(24, 29, 44), part_line(18, "BIG.18"));
  EXPECT_EQ(text_at(25, 29, 44), part_line(21, "BIG.21"));
}

TEST_F(FileJoinTest, StopsAfterPartNinetyNine) {
  const std::string expected = make_parts(std::vector<size_t>(99, 90000), "p");
  write_file(dir + "/p.100", "never read");
  EXPECT_EQ(join({"out.bin", "p"}), 1);
  EXPECT_EQ(read_file(dir + "/out.bin"), expected);
  EXPECT_EQ(text_at(25, 29, 52), "File part   : " + std::string(23, ' ') + "Error: Invalid ");
}

TEST_F(FileJoinTest, PartNumberStandsBeforeTheColon) {
  make_parts(std::vector<size_t>(12, 90000), "a");
  EXPECT_EQ(join({"out.bin", "a.stn"}), 1);
  EXPECT_EQ(text_at(13, 29, 18), "File part  7: A.07");
  EXPECT_EQ(text_at(18, 29, 18), "File part 12: A.12");
}

TEST_F(FileJoinTest, ShowsOnlyThirtyCharactersOfALongName) {
  const std::string base = "abcdefghijklmnopqrstuvwxyz0123";   // 30 characters
  make_parts({10}, base);
  EXPECT_EQ(join({"out.bin", (base + ".x").c_str()}), 0);
  EXPECT_EQ(text_at(7, 43, 38), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123" + std::string(8, ' '));
  EXPECT_EQ(read_file(dir + "/out.bin").size(), 10u);
}

TEST_F(FileJoinTest, UsesTwentyNineCharactersOfTheOutputName) {
  make_parts({5});
  const std::string name = "abcdefghijklmnopqrstuvwxyz012345.bin";
  EXPECT_EQ(join({name.c_str(), "geo"}), 0);
  EXPECT_EQ(read_file(dir + "/" + name.substr(0, 29)).size(), 5u);
  EXPECT_FALSE(test_files::exists(dir + "/" + name));
  EXPECT_EQ(text_at(5, 43, 30), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
}

TEST_F(FileJoinTest, WrongNumberOfArgumentsCreatesNothing) {
  const std::vector<std::vector<const char*>> calls = {{}, {"out.bin"}, {"out.bin", "geo", "x"}};
  for (const auto& args : calls) {
    platform::use_test_doubles();
    EXPECT_EQ(join(args), 2);
    EXPECT_EQ(text_at(5, 5, 38), "Error: Invalid number of parameters...");
    EXPECT_EQ(platform::screen_attr(4, 4), 0x0F);
    EXPECT_EQ(text_at(7, 8, 48), "Parameter 1 is the name of the file to be joined");
    EXPECT_EQ(text_at(8, 8, 53), "Parameter 2 is the file name of the split input files");
    EXPECT_EQ(platform::bell_count(), 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
  }
}

TEST_F(FileJoinTest, AnOutputThatCannotBeCreated) {
  make_parts({5});
  EXPECT_EQ(join({"nodir/out.bin", "geo"}), 1);
  EXPECT_EQ(text_at(5, 24, 57),
            "Initializing file: " + field("NODIR/OUT.BIN").substr(0, 23) + "Error: File not");
  EXPECT_EQ(text_at(7, 1, 80), kBlankRow);
  EXPECT_EQ(platform::bell_count(), 1);
}

// A FIFO that nobody reads, as the output or as a part, is a name that
// cannot be opened: the join shows its error line and never waits.
TEST_F(FileJoinTest, AFifoNeverMakesTheJoinWait) {
  const struct {
    const char* fifo;     // the name that is a FIFO nobody reads
    const char* output;
    int row;              // the row of the error line
    const char* error;
  } cases[] = {
      {"out.fifo", "out.fifo", 5, "Error: File not"},
      {"geo.02", "out.bin", 8, "Error: Invalid "},
  };
  for (const auto& c : cases) {
    make_parts({90000, 10});
    std::filesystem::remove(dir + "/" + c.fifo);
    ASSERT_EQ(::mkfifo((dir + "/" + c.fifo).c_str(), 0644), 0);
    const auto shown = test_files::result_within(std::chrono::seconds(10), [&] {
      join({c.output, "geo"});
      return text_at(c.row, 66, 15) == c.error ? 1 : 0;
    });
    ASSERT_TRUE(shown.has_value()) << c.fifo << ": the join waited";
    EXPECT_EQ(*shown, 1) << c.fifo;
    std::filesystem::remove(dir + "/" + c.fifo);
  }
}

TEST_F(FileJoinTest, AMissingFirstPartLeavesAnEmptyOutput) {
  EXPECT_EQ(join({"out.bin", "geo"}), 1);
  EXPECT_TRUE(test_files::exists(dir + "/out.bin"));
  EXPECT_EQ(read_file(dir + "/out.bin"), "");
  EXPECT_EQ(text_at(7, 66, 15), "Error: Invalid ");
}

TEST_F(FileJoinTest, AFailedReadWritesNothingAndStops) {
  const std::string first = make_parts({90000});
  // Reading this process's memory at offset 0 fails.
  ASSERT_EQ(::symlink("/proc/self/mem", (dir + "/geo.02").c_str()), 0);
  write_file(dir + "/geo.03", "never read");
  EXPECT_EQ(join({"out.bin", "geo"}), 1);
  EXPECT_EQ(read_file(dir + "/out.bin"), first);
  EXPECT_EQ(text_at(8, 66, 15), "Error: Bad read");
  EXPECT_EQ(text_at(9, 1, 80), kBlankRow);
}

TEST_F(FileJoinTest, AFailedWriteStopsTheJoin) {
  make_parts({90000, 90000, 10});
  // Every write to this device fails: the disk is full.
  EXPECT_EQ(join({"/dev/full", "geo"}), 1);
  EXPECT_EQ(text_at(7, 66, 15), "Error: No space");
  EXPECT_EQ(text_at(8, 1, 80), kBlankRow) << "no further part";
  EXPECT_EQ(platform::bell_count(), 1);
}

// Where standard output is not a terminal, every failure says on standard
// error what failed and with which name, whole.
TEST_F(FileJoinTest, FailuresAreToldOnStandardErrorWhenNobodyLooks) {
  const struct {
    std::vector<const char*> args;
    int status;
    const char* error;
  } cases[] = {
      {{"out.bin", "geo"}, 1, "filejoin: Invalid file name: geo.02\n"},
      {{"nodir/out.bin", "geo"}, 1, "filejoin: File not found: nodir/out.bin\n"},
      {{"/dev/full", "geo"}, 1, "filejoin: No space: geo.01\n"},
      {{"out.bin"},
       2,
       "filejoin: Invalid number of parameters...\nTry 'filejoin --help' for more information.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    make_parts({90000});
    platform::use_test_doubles();
    platform::set_output_terminals(false, false);
    EXPECT_EQ(join(c.args), c.status);
    EXPECT_EQ(platform::captured_errors(), c.error);
  }
  // A join that works says nothing there.
  make_parts({90000, 5});
  platform::use_test_doubles();
  platform::set_output_terminals(false, false);
  EXPECT_EQ(join({"out.bin", "geo"}), 0);
  EXPECT_EQ(platform::captured_errors(), "");
}

TEST(JoinScreen, WriteTextStopsAtColumn80AndDropsAFinalLineFeed) {
  platform::use_test_doubles();
  joiner::clear_screen(1);
  EXPECT_EQ(platform::screen_attr(24, 79), 0x10);
  joiner::write_text("0123456789AB", 14, 1, 3, 75);
  EXPECT_EQ(text_at(3, 75, 6), "012345");
  EXPECT_EQ(platform::screen_attr(2, 74), 0x1E);
  EXPECT_EQ(text_at(4, 1, 1), " ") << "nothing wraps";
  joiner::write_text("xy\n", 7, 0, 1, 1);
  EXPECT_EQ(text_at(1, 1, 3), "xy ");
  int row = 0, col = 0;
  joiner::get_cursor(&row, &col);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 2) << "cursor on the last character written";
  joiner::cursor_right(200);
  joiner::get_cursor(&row, &col);
  EXPECT_EQ(col, 80);
  joiner::set_cursor(0, 0);
  uint8_t r = 0, c = 0;
  platform::bios_get_cursor(&r, &c);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(c, 255);
}

}  // namespace
