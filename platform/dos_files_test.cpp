#include "platform/dos_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/test_files.h"

namespace {

using test_files::read_file;
using test_files::write_file;

struct DosFilesTest : ::testing::Test {
  test_files::TempDir temp_dir;
  std::string root = temp_dir.path;
  test_files::ScopedEnv drive{"WAYLINE_DRIVE", root};
};

TEST_F(DosFilesTest, DosPathsMapOntoTheDriveRoot) {
  struct Case {
    std::string dos, host;
  } cases[] = {
      {"\\wayline\\wayline.cfg", root + "/wayline/wayline.cfg"},
      {"C:\\wayline\\geocode.alp", root + "/wayline/geocode.alp"},
      {"D:\\x", root + "/x"},
      {"sub\\job.in", "sub/job.in"},          // relative: the current directory
      {"A:JOB.IN", "JOB.IN"},
      {"/host/path/file", "/host/path/file"},  // host paths are used as they are
      {"/host/path\\file", "/host/path/file"},
      {"wayline.rep", "wayline.rep"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::host_path(c.dos), c.host) << c.dos;
}

TEST_F(DosFilesTest, RootIsSlashWhenNothingNamesIt) {
  test_files::ScopedEnv no_drive("WAYLINE_DRIVE", std::nullopt);
  // The unit test binary does not lie in a directory named "wayline".
  EXPECT_EQ(platform::host_path("\\etc\\x"), "/etc/x");
}

TEST_F(DosFilesTest, ExistingFilesAreFoundWithoutRegardToCase) {
  write_file(root + "/WayLine/Wayline.CFG", "abc");
  EXPECT_EQ(platform::find_existing("\\WAYLINE\\WAYLINE.CFG"), root + "/WayLine/Wayline.CFG");
  EXPECT_EQ(platform::find_existing("\\wayline\\wayline.cfg"), root + "/WayLine/Wayline.CFG");
  EXPECT_EQ(platform::find_existing("\\wayline\\missing.cfg"), "");
  const int handle = platform::dos_open_read("\\wayline\\wayline.cfg");
  ASSERT_GE(handle, 0);
  char buffer[8] = {};
  EXPECT_EQ(platform::dos_read(handle, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer), "abc");
  platform::dos_close(handle);
  EXPECT_LT(platform::dos_open_read("\\wayline"), 0);   // a directory is not a file
}

TEST_F(DosFilesTest, CreatedFilesKeepTheirCaseAndReplaceAnyCaseVariant) {
  test_files::ScopedCwd cwd(root);
  int handle = platform::dos_create("Job.OUT");
  ASSERT_GE(handle, 0);
  platform::dos_write(handle, "one", 3);
  platform::dos_close(handle);
  EXPECT_EQ(read_file(root + "/Job.OUT"), "one");
  handle = platform::dos_create("JOB.OUT");
  platform::dos_write(handle, "2", 1);
  platform::dos_close(handle);
  EXPECT_EQ(read_file(root + "/Job.OUT"), "2");
  EXPECT_FALSE(test_files::exists(root + "/JOB.OUT"));
  std::filesystem::create_directories(root + "/wayline");
  handle = platform::dos_create("\\WAYLINE\\New.Rep");
  ASSERT_GE(handle, 0);
  platform::dos_close(handle);
  EXPECT_TRUE(test_files::exists(root + "/wayline/New.Rep"));
}

TEST_F(DosFilesTest, SeekLengthAndDelete) {
  write_file(root + "/data.bin", "0123456789");
  const int handle = platform::dos_open_read(root + "/DATA.BIN");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(platform::dos_seek(handle, 4), 4);
  EXPECT_EQ(platform::dos_file_length(handle), 10);
  char c = 0;
  EXPECT_EQ(platform::dos_read(handle, &c, 1), 1);   // the length kept the position
  EXPECT_EQ(c, '4');
  EXPECT_EQ(platform::dos_seek(handle, -1), -1);
  platform::dos_close(handle);
  EXPECT_EQ(platform::dos_read(-1, &c, 1), -1);
  platform::dos_delete(root + "/Data.Bin");
  EXPECT_FALSE(test_files::exists(root + "/data.bin"));
  platform::dos_delete(root + "/data.bin");   // missing: no error
}

TEST_F(DosFilesTest, PrinterDeviceAppends) {
  test_files::ScopedEnv lpt("WAYLINE_LPT1", root + "/lpt1.out");
  for (const char* name : {"LPT1", "lpt1:", "C:\\LPT1"}) {
    const int handle = platform::dos_create(name);
    ASSERT_GE(handle, 0) << name;
    platform::dos_write(handle, "x", 1);
    platform::dos_close(handle);
  }
  EXPECT_EQ(read_file(root + "/lpt1.out"), "xxx");
}

TEST_F(DosFilesTest, PathSearchFindsTheFirstDirectoryHoldingTheName) {
  write_file(root + "/b/Tool.DAT", "b");
  write_file(root + "/c/tool.dat", "c");
  test_files::ScopedEnv path("PATH", root + "/a:" + root + "/b:" + root + "/c");
  EXPECT_EQ(platform::search_path_env("TOOL.DAT"), root + "/b/Tool.DAT");
  EXPECT_EQ(platform::search_path_env("none.dat"), "");
}

TEST_F(DosFilesTest, FindFirstAndNextMatchOrdinaryFilesOnly) {
  for (const char* name : {"one.in", "TWO.IN", "three.In", "four.fmt", ".hidden.in", "x.inn"})
    write_file(root + "/jobs/" + name, "");
  std::filesystem::create_directories(root + "/jobs/dir.in");
  struct Case {
    std::string pattern;
    std::set<std::string> names;
  } cases[] = {
      {root + "/jobs/*.IN", {"one.in", "TWO.IN", "three.In"}},
      {root + "/JOBS/t*.in", {"TWO.IN", "three.In"}},
      {root + "/jobs/???.in", {"one.in", "TWO.IN"}},
      {root + "/jobs/*.*", {"one.in", "TWO.IN", "three.In", "four.fmt", "x.inn"}},
      {root + "/jobs/*.zip", {}},
      {root + "/nowhere/*.in", {}},
  };
  for (const Case& c : cases) {
    std::set<std::string> found;
    platform::FindState state;
    std::string name;
    for (bool more = platform::find_first(c.pattern, &state, &name); more;
         more = platform::find_next(&state, &name))
      found.insert(name);
    platform::find_close(&state);
    EXPECT_EQ(found, c.names) << c.pattern;
  }
  test_files::ScopedCwd cwd(root + "/jobs");
  platform::FindState state;
  std::string name;
  EXPECT_TRUE(platform::find_first("*.FMT", &state, &name));
  EXPECT_EQ(name, "four.fmt");
  EXPECT_FALSE(platform::find_next(&state, &name));
  EXPECT_FALSE(platform::find_next(&state, &name));   // stays ended
}

}  // namespace
