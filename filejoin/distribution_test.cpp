#include "filejoin/distribution.h"
#include "platform/checksum.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "filejoin/filejoin.h"
#include "platform/test_doubles.h"
#include "platform/test_files.h"

namespace {

namespace fs = std::filesystem;
using test_files::read_file;
using test_files::write_file;

std::string bytes_of(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + seed) % 256);
  return bytes;
}

struct DistributionTest : ::testing::Test {
  std::string dir = test_files::make_temp_dir();
  std::string tree = dir + "/wayline";
  std::string dist = dir + "/dist";

  void TearDown() override { fs::remove_all(dir); }

  void add(const std::string& name, size_t size, bool program = false) {
    write_file(tree + "/" + name, bytes_of(size, static_cast<int>(name.size())));
    if (program) fs::permissions(tree + "/" + name, fs::perms::owner_all);
  }
};

TEST(PartBase, FiveOfTheNameAndTheExtension) {
  EXPECT_EQ(split_part_base("service.lks"), "servilks");
  EXPECT_EQ(split_part_base("shortest.lks"), "shortlks");
  EXPECT_EQ(split_part_base("geocode.alp"), "geocoalp");
  EXPECT_EQ(split_part_base("abc.dat"), "abcdat");
  EXPECT_EQ(split_part_base("noext"), "noext");
}

TEST_F(DistributionTest, SplitsLargeDataFilesIntoFullPartsAndAShortLastOne) {
  add("wayline", 150000, true);
  add("big.dat", 200000);
  add("exact.dat", 180000);
  add("small.dat", 90000);
  DistPlan plan;
  std::string error;
  ASSERT_EQ(plan_distribution(tree, 200000, &plan, &error), 0) << error;

  const struct {
    const char* name;
    uint32_t size;
    int diskette;
  } expected[] = {{"wayline", 150000, 1},  {"bigdat.01", 90000, 2}, {"bigdat.02", 90000, 2},
                  {"bigdat.03", 20000, 2}, {"exactdat.01", 90000, 3}, {"exactdat.02", 90000, 3},
                  {"exactdat.03", 0, 3},   {"small.dat", 90000, 4}};
  ASSERT_EQ(plan.pieces.size(), std::size(expected));
  for (size_t i = 0; i < plan.pieces.size(); ++i) {
    EXPECT_EQ(plan.pieces[i].name, expected[i].name);
    EXPECT_EQ(plan.pieces[i].size, expected[i].size) << expected[i].name;
    EXPECT_EQ(plan.pieces[i].diskette, expected[i].diskette) << expected[i].name;
  }
  EXPECT_EQ(plan.diskettes, 4);
  ASSERT_EQ(plan.splits.size(), 2u);
  EXPECT_EQ(plan.splits[0].file, "big.dat");
  EXPECT_EQ(plan.splits[0].parts, 3);
  EXPECT_EQ(plan.splits[1].parts, 3);
}

TEST_F(DistributionTest, ProgramsStayWholeOnTheFirstDiskette) {
  add("filejoin", 250000, true);
  add("instmsg", 250000, true);
  add("data.dat", 10);
  DistPlan plan;
  std::string error;
  ASSERT_EQ(plan_distribution(tree, 200000, &plan, &error), 0) << error;
  ASSERT_EQ(plan.pieces.size(), 3u);
  EXPECT_EQ(plan.pieces[0].diskette, 1);
  EXPECT_EQ(plan.pieces[1].diskette, 1);
  EXPECT_EQ(plan.pieces[2].diskette, 2);
  EXPECT_TRUE(plan.splits.empty());
}

TEST_F(DistributionTest, RefusesPartsThatWouldShareNames) {
  add("servi.lks", 100000);
  add("service.lks", 100000);
  DistPlan plan;
  std::string error;
  EXPECT_EQ(plan_distribution(tree, kDisketteBytes, &plan, &error), 1);
  EXPECT_NE(error.find("servilks.01"), std::string::npos) << error;
}

TEST_F(DistributionTest, TheJoinerRebuildsEverySplitFile) {
  add("filejoin", 1000, true);
  add("geocode.zip", 192345);
  add("service.lks", 270000);
  add("service.nds", 45000);
  DistPlan plan;
  std::string error;
  ASSERT_EQ(plan_distribution(tree, kDisketteBytes, &plan, &error), 0) << error;
  ASSERT_EQ(write_distribution(plan, dist, &error), 0) << error;
  EXPECT_EQ(read_file(dist + "/MANIFEST"),
            "diskettes 2\n"
            "join geocode.zip geocozip 3 192345 " +
                std::to_string(plan.splits[0].cksum) +
                "\n"
                "join service.lks servilks 4 270000 " +
                std::to_string(plan.splits[1].cksum) + "\n");
  EXPECT_EQ(fs::file_size(dist + "/disk02/servilks.04"), 0u);
  EXPECT_TRUE(test_files::exists(dist + "/disk01/filejoin"));
  EXPECT_NE(fs::status(dist + "/disk01/filejoin").permissions() & fs::perms::owner_exec,
            fs::perms::none);

  // Gather the diskettes in one place, as the installation does, and join.
  const std::string target = dir + "/target";
  fs::create_directories(target);
  for (const auto& diskette : fs::directory_iterator(dist)) {
    if (!diskette.is_directory()) continue;
    for (const auto& file : fs::directory_iterator(diskette.path()))
      fs::copy_file(file.path(), target + "/" + file.path().filename().string());
  }
  test_files::ScopedCwd cwd(target);
  for (const DistSplit& split : plan.splits) {
    platform::use_test_doubles();
    const std::string part = split.part_base + ".01";
    const char* argv[] = {"filejoin", split.file.c_str(), part.c_str()};
    EXPECT_EQ(filejoin_main(3, argv), 0);
    EXPECT_EQ(platform::bell_count(), 0) << split.file;
    const std::string rebuilt = read_file(target + "/" + split.file);
    EXPECT_EQ(rebuilt, read_file(tree + "/" + split.file)) << split.file;
    EXPECT_EQ(
        platform::posix_cksum(reinterpret_cast<const uint8_t*>(rebuilt.data()), rebuilt.size()),
        split.cksum);
  }
}

TEST_F(DistributionTest, LeavesAlienDirectoriesAlone) {
  add("a.dat", 10);
  write_file(dist + "/precious.txt", "keep");
  DistPlan plan;
  std::string error;
  ASSERT_EQ(plan_distribution(tree, kDisketteBytes, &plan, &error), 0) << error;
  EXPECT_EQ(write_distribution(plan, dist, &error), 1);
  EXPECT_EQ(read_file(dist + "/precious.txt"), "keep");
  // An earlier distribution is replaced.
  fs::remove(dist + "/precious.txt");
  ASSERT_EQ(write_distribution(plan, dist, &error), 0) << error;
  write_file(dist + "/disk07/stale", "x");
  ASSERT_EQ(write_distribution(plan, dist, &error), 0) << error;
  EXPECT_FALSE(test_files::exists(dist + "/disk07"));
  EXPECT_EQ(read_file(dist + "/disk01/a.dat").size(), 10u);
}

}  // namespace
