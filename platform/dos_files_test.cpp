/*
 * Runs the DOS file services against real files, pipes and links, and checks what they leave on
 * disk. A fixture object is built for each test, so each one starts with its own temporary
 * directory, which the WAYLINE_DRIVE setting makes the root of DOS paths. Tests that use relative
 * names also move the current directory there. Calls that might wait on a pipe run under a time
 * limit, so that a blocking open shows up as a failure instead of a hang. Tests that register
 * scratch names empty the list again before they check results.
 */
#include "platform/dos_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "platform/scratch.h"
#include "platform/test_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

using test_files::read_file;
using test_files::write_file;

// Members are initialised in the order declared: root copies the path of temp_dir, and drive then
// needs root. Destruction runs the other way, so drive goes before the directory it points to.
struct DosFilesTest : ::testing::Test {
  test_files::TempDir temp_dir;
  std::string root = temp_dir.path;
  test_files::ScopedEnv drive{"WAYLINE_DRIVE", root};
};

// No file is created here, because the mapping works on the text alone. Drive letters are dropped,
// so C: and D: share one root. "A:JOB.IN" has no backslash after the colon and therefore stays
// relative to the current directory.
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
  // Hides the fixture's drive setting for this test, so that the fallback root is used. Joining
  // "/" to "\etc\x" must give one leading slash, not two.
  test_files::ScopedEnv no_drive("WAYLINE_DRIVE", std::nullopt);
  // The unit test binary does not lie in a directory named "wayline".
  EXPECT_EQ(platform::host_path("\\etc\\x"), "/etc/x");
}

TEST_F(DosFilesTest, ExistingFilesAreFoundWithoutRegardToCase) {
  // The directory and the file both differ in case from the names looked up. The result must carry
  // the spelling found on disk, since the host file system may tell the cases apart.
  write_file(root + "/WayLine/Wayline.CFG", "abc");
  EXPECT_EQ(platform::find_existing("\\WAYLINE\\WAYLINE.CFG"), root + "/WayLine/Wayline.CFG");
  EXPECT_EQ(platform::find_existing("\\wayline\\wayline.cfg"), root + "/WayLine/Wayline.CFG");
  EXPECT_EQ(platform::find_existing("\\wayline\\missing.cfg"), "");
  const int handle = platform::dos_open_read("\\wayline\\wayline.cfg");
  ASSERT_GE(handle, 0);
  // Zero-filled and longer than the file, so the three bytes read are followed by a terminator
  // when the buffer becomes a string. The read asks for 8 and must report the 3 it got.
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
  // This opens the existing Job.OUT instead of making a second file beside it. Truncation matters
  // too: without it the old "one" would become "2ne".
  handle = platform::dos_create("JOB.OUT");
  platform::dos_write(handle, "2", 1);
  platform::dos_close(handle);
  EXPECT_EQ(read_file(root + "/Job.OUT"), "2");
  EXPECT_FALSE(test_files::exists(root + "/JOB.OUT"));
  std::filesystem::create_directories(root + "/wayline");
  // Only the existing directory is matched without regard to case: WAYLINE leads to wayline, while
  // the new file keeps the spelling New.Rep.
  handle = platform::dos_create("\\WAYLINE\\New.Rep");
  ASSERT_GE(handle, 0);
  platform::dos_close(handle);
  EXPECT_TRUE(test_files::exists(root + "/wayline/New.Rep"));
}

TEST_F(DosFilesTest, SeekLengthAndDelete) {
  // Each digit equals its own offset, so the byte read after a seek tells the position: '4' means
  // offset 4.
  write_file(root + "/data.bin", "0123456789");
  const int handle = platform::dos_open_read(root + "/DATA.BIN");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(platform::dos_seek(handle, 4), 4);
  EXPECT_EQ(platform::dos_file_length(handle), 10);
  char c = 0;
  EXPECT_EQ(platform::dos_read(handle, &c, 1), 1);   // the length kept the position
  EXPECT_EQ(c, '4');
  // A negative offset is refused with -1 and not taken as relative to the end.
  EXPECT_EQ(platform::dos_seek(handle, -1), -1);
  platform::dos_close(handle);
  EXPECT_EQ(platform::dos_read(-1, &c, 1), -1);
  platform::dos_delete(root + "/Data.Bin");
  EXPECT_FALSE(test_files::exists(root + "/data.bin"));
  platform::dos_delete(root + "/data.bin");   // missing: no error
}

TEST_F(DosFilesTest, PrinterDeviceAppends) {
  test_files::ScopedEnv lpt("WAYLINE_LPT1", root + "/lpt1.out");
  // Three separate opens each add one "x". Had any of them truncated, as dos_create does for
  // ordinary files, fewer than three would remain. The last spelling shows that a drive and a
  // leading backslash do not hide the device.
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
  // Directory a is never created, so the search has to step over a missing entry. Both b and c
  // hold a match, and the earlier one wins.
  test_files::ScopedEnv path("PATH", root + "/a:" + root + "/b:" + root + "/c");
  EXPECT_EQ(platform::search_path_env("TOOL.DAT"), root + "/b/Tool.DAT");
  EXPECT_EQ(platform::search_path_env("none.dat"), "");
}

TEST_F(DosFilesTest, FindFirstAndNextMatchOrdinaryFilesOnly) {
  for (const char* name : {"one.in", "TWO.IN", "three.In", "four.fmt", ".hidden.in", "x.inn"})
    write_file(root + "/jobs/" + name, "");
  // The name fits *.in, but a directory is not an ordinary file and must not be reported.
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
    // Results come in directory order, which the host does not fix, so they are compared as a set.
    std::set<std::string> found;
    platform::FindState state;
    std::string name;
    for (bool more = platform::find_first(c.pattern, &state, &name); more;
         more = platform::find_next(&state, &name))
      found.insert(name);
    platform::find_close(&state);
    EXPECT_EQ(found, c.names) << c.pattern;
  }
  // A pattern without a directory part searches the current directory.
  test_files::ScopedCwd cwd(root + "/jobs");
  platform::FindState state;
  std::string name;
  EXPECT_TRUE(platform::find_first("*.FMT", &state, &name));
  EXPECT_EQ(name, "four.fmt");
  EXPECT_FALSE(platform::find_next(&state, &name));
  EXPECT_FALSE(platform::find_next(&state, &name));   // stays ended
}

// Names that are not ordinary files: none of them ever makes an open wait.
TEST_F(DosFilesTest, SpecialFilesNeverBlockAnOpen) {
  test_files::ScopedCwd cwd(root);
  ASSERT_EQ(::mkfifo("pipe.out", 0644), 0);
  std::filesystem::create_directories(root + "/dir.out");
  struct Case {
    const char* name;
    bool opens_for_writing;
  } cases[] = {
      {"pipe.out", false},   // a FIFO nobody reads
      {"dir.out", false},
      {"/dev/null", true},   // a character device takes the output
  };
  for (const Case& c : cases) {
    // The result is empty when the time runs out, so has_value must be asserted before the value
    // is read.
    const auto created = test_files::result_within(std::chrono::seconds(5), [&] {
      const int handle = platform::dos_create(c.name);
      return handle >= 0 ? 1 : 0;
    });
    ASSERT_TRUE(created.has_value()) << c.name << ": the create waited";
    EXPECT_EQ(*created, c.opens_for_writing ? 1 : 0) << c.name;
    const auto opened = test_files::result_within(std::chrono::seconds(5), [&] {
      return platform::dos_open_read(c.name) >= 0 ? 1 : 0;
    });
    ASSERT_TRUE(opened.has_value()) << c.name << ": the open waited";
    EXPECT_EQ(*opened, 0) << c.name << " is not a file to read";
  }
  EXPECT_FALSE(std::filesystem::is_regular_file(root + "/pipe.out"));   // left as it was
}

TEST_F(DosFilesTest, AFifoThatIsBeingReadTakesTheOutput) {
  test_files::ScopedCwd cwd(root);
  ASSERT_EQ(::mkfifo("job.out", 0644), 0);
  // The reading end has to be open before dos_create, which refuses a FIFO without a reader.
  // O_NONBLOCK lets this open return although no writer exists yet.
  const int reader = ::open("job.out", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int handle = platform::dos_create("job.out");
  ASSERT_GE(handle, 0);
  // Three bytes fit in the pipe's buffer, so the write finishes before the same thread reads them.
  EXPECT_EQ(platform::dos_write(handle, "abc", 3), 3);
  char got[4] = {};
  EXPECT_EQ(::read(reader, got, 3), 3);
  EXPECT_EQ(std::string(got), "abc");
  platform::dos_close(handle);
  ::close(reader);
}

TEST_F(DosFilesTest, AScratchNameHoldingASpecialFileIsReplaced) {
  test_files::ScopedCwd cwd(root);
  platform::guard_scratch_files({"wayline.rep", "printer", "wayline.srp"});
  // Holds only the names whose special file was really made; wayline.srp joins if mknod succeeds,
  // which usually takes privileges.
  std::vector<std::string> names = {"wayline.rep", "printer"};
  ASSERT_EQ(::mkfifo("WAYLINE.REP", 0644), 0);
  ASSERT_EQ(::mkfifo("printer", 0644), 0);
  ASSERT_EQ(::mkfifo("other.rep", 0644), 0);
  // A device node (that of /dev/null), where this machine lets one be made.
  if (::mknod("wayline.srp", S_IFCHR | 0644, makedev(1, 3)) == 0) names.push_back("wayline.srp");
  const auto written = test_files::result_within(std::chrono::seconds(5), [&names] {
    int ok = 0;
    for (const std::string& name : names) {
      const int handle = platform::dos_create(name);
      // Counts a name only if it opened and took its byte. A FIFO left in place would fail here,
      // as nobody reads it.
      if (handle >= 0 && platform::dos_write(handle, "x", 1) == 1) ++ok;
      platform::dos_close(handle);
    }
    return ok;
  });
  // A failed ASSERT leaves the test at once, so the list is emptied first and does not carry over
  // into later tests.
  platform::guard_scratch_files({});
  ASSERT_TRUE(written.has_value()) << "a create waited on a FIFO";
  EXPECT_EQ(*written, static_cast<int>(names.size()));
  for (const std::string& name : names) {
    // The pipe was made as WAYLINE.REP but opened in lower case; the ordinary file that replaces
    // it keeps the spelling on disk.
    const std::string host = name == "wayline.rep" ? "WAYLINE.REP" : name;
    EXPECT_TRUE(std::filesystem::is_regular_file(root + "/" + host)) << name;
    EXPECT_EQ(read_file(root + "/" + host), "x") << name;
  }
  EXPECT_FALSE(std::filesystem::is_regular_file(root + "/other.rep"));   // not a scratch name
}

TEST_F(DosFilesTest, DeletingAScratchNameRemovesAnythingButADirectory) {
  test_files::ScopedCwd cwd(root);
  platform::guard_scratch_files({"wayline.rep", "wayline.srp", "printer"});
  ASSERT_EQ(::mkfifo("wayline.srp", 0644), 0);
  std::filesystem::create_directories(root + "/wayline.rep");
  std::filesystem::create_symlink("/dev/null", root + "/printer");
  ASSERT_EQ(::mkfifo("job.out", 0644), 0);   // not a scratch name: someone's pipe
  for (const char* name : {"wayline.srp", "wayline.rep", "printer", "job.out"})
    platform::dos_delete(name);
  platform::guard_scratch_files({});
  // symlink_status looks at the name itself and does not follow a link, so even a link that leads
  // nowhere would count as still there.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root + "/wayline.srp")));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root + "/printer")));
  EXPECT_TRUE(std::filesystem::is_directory(root + "/wayline.rep"));
  EXPECT_TRUE(std::filesystem::is_fifo(root + "/job.out"));
  // Deleting the link "printer" must remove the link and leave its target alone.
  EXPECT_TRUE(std::filesystem::exists("/dev/null"));
}

TEST_F(DosFilesTest, APrinterThatIsAFifoNobodyReadsLosesTheOutput) {
  ASSERT_EQ(::mkfifo((root + "/lpt").c_str(), 0644), 0);
  test_files::ScopedEnv lpt("WAYLINE_LPT1", root + "/lpt");
  // The setting names a pipe without a reader, so the open must give up at once with -1.
  const auto opened = test_files::result_within(std::chrono::seconds(5), [] {
    return platform::dos_create("LPT1") >= 0 ? 1 : 0;
  });
  ASSERT_TRUE(opened.has_value()) << "printing waited for a reader";
  EXPECT_EQ(*opened, 0);
}

}  // namespace
