#include "storage/loader.h"

#include <gtest/gtest.h>

#include "base/program_state.h"
#include "platform/dos_files.h"
#include "platform/test_doubles.h"
#include "platform/test_files.h"

namespace {

using test_files::write_file;

struct LoaderTest : ::testing::Test {
  test_files::TempDir temp_dir;
  std::string dir = temp_dir.path;
  void SetUp() override {
    platform::use_test_doubles();
    reset_program_state();
    program.batch_mode = 1;   // fatal errors neither clear nor wait
  }
  void TearDown() override { platform::trace_files(nullptr); }

  // Runs an operation that must end the program with fatal error `code`
  // (exit status 10 + code); returns what it printed.
  template <typename Operation>
  std::string fatal_output(int code, Operation operation) {
    try {
      operation();
    } catch (const platform::ProgramExit& exit) {
      EXPECT_EQ(exit.status, 10 + code);
      return platform::captured_output();
    }
    ADD_FAILURE() << "the program did not end";
    return {};
  }
};

TEST_F(LoaderTest, PathCompositionRunsThePartsTogether) {
  struct Case {
    const char *drive, *directory, *name, *extension, *path;
  } cases[] = {
      {"", "\\wayline", "wayline", ".cfg", "\\wayline\\wayline.cfg"},
      {"", "\\wayline\\", "wayline", ".cfg", "\\wayline\\wayline.cfg"},
      {"C:", "\\tools", "service", ".nds", "C:\\tools\\service.nds"},
      {"d", "/x/wayline/", "geocode", ".sta", "d:/x/wayline/geocode.sta"},
      {"", "", "wayline", ".rep", "wayline.rep"},
      {"", "sub", "job", ".in", "sub\\job.in"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compose_path(c.drive, c.directory, c.name, c.extension), c.path) << c.path;
}

TEST_F(LoaderTest, AHostDirectoryWithOrWithoutItsSlashNamesTheSameFile) {
  // The drive root lies elsewhere: a host directory is not under it.
  test_files::TempDir other_root;
  test_files::ScopedEnv drive("WAYLINE_DRIVE", other_root.path);
  write_file(dir + "/net.lks", "abc");
  for (const std::string& directory : {dir, dir + "/"}) {
    uint32_t size = 0;
    uint8_t* block = load_file("", directory.c_str(), "net", ".lks", &size);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), size), "abc") << directory;
    far_free(block);
  }
}

TEST_F(LoaderTest, WholeFilesAreReadInPiecesOf4096) {
  struct Case {
    uint32_t length;
    std::vector<uint32_t> pieces;
  } cases[] = {{10000, {4096, 4096, 1808}}, {4096, {4096}}, {1, {1}}, {8192, {4096, 4096}}};
  for (const Case& c : cases) {
    std::string bytes(c.length, '\0');
    for (uint32_t i = 0; i < c.length; ++i) bytes[i] = static_cast<char>(i * 7);
    write_file(dir + "/file.dat", bytes);
    platform::FileTrace trace;
    platform::trace_files(&trace);
    uint32_t size = 99;
    uint8_t* block = load_file("", dir.c_str(), "FILE", ".DAT", &size);
    platform::trace_files(nullptr);
    EXPECT_EQ(size, c.length);
    EXPECT_EQ(trace.read_sizes, c.pieces) << c.length;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), size), bytes);
    far_free(block);
  }
}

TEST_F(LoaderTest, ReloadReadsIntoTheGivenBlock) {
  write_file(dir + "/net.lks", "abcdef");
  uint8_t block[6] = {};
  reload_file("", dir.c_str(), "net", ".lks", 6, block);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 6), "abcdef");
}

TEST_F(LoaderTest, ReloadOfAFileOfAnotherLengthIsFatalError9BeforeReading) {
  write_file(dir + "/net.lks", "abcdefg");
  uint8_t block[6] = {};
  platform::FileTrace trace;
  platform::trace_files(&trace);
  const std::string out = fatal_output(9, [&] { reload_file("", dir.c_str(), "net", ".lks", 6, block); });
  EXPECT_EQ(out, "\nWayline System is not Properly Installed\n\nThis is a Fatal Error\nExecution Terminated");
  EXPECT_TRUE(trace.read_sizes.empty());
}

TEST_F(LoaderTest, MissingFileIsFatalError2) {
  test_files::ScopedEnv path("PATH", dir + "/bin");
  uint32_t size = 5;
  const std::string out = fatal_output(2, [&] { load_file("", dir.c_str(), "none", ".cfg", &size); });
  EXPECT_EQ(out, "\nSystem File Missing\nExecution Terminated\n\nThis is a Fatal Error\nExecution Terminated");
  EXPECT_EQ(size, 0u);
}

TEST_F(LoaderTest, FileFoundOnlyAlongPathIsFatalError3) {
  write_file(dir + "/bin/wayline.cfg", std::string(32, '\0'));
  test_files::ScopedEnv path("PATH", dir + "/elsewhere:" + dir + "/bin");
  const std::string out = fatal_output(3, [&] {
    uint32_t size = 0;
    load_file("", (dir + "/wayline").c_str(), "wayline", ".cfg", &size);
  });
  EXPECT_EQ(out, "\nFile May Not be Opened\nSystem Limit Reached\n\nThis is a Fatal Error\nExecution Terminated");
}

TEST_F(LoaderTest, EmptyFileAndZeroAllocationAreFatalError1) {
  write_file(dir + "/empty.dat", "");
  for (auto operation : {+[](const std::string& d) {
                           uint32_t size = 0;
                           load_file("", d.c_str(), "empty", ".dat", &size);
                         },
                         +[](const std::string&) { far_alloc(0); }}) {
    platform::clear_captured_output();
    const std::string out = fatal_output(1, [&] { operation(dir); });
    EXPECT_EQ(out.rfind("\nInsufficent Memory\nExecution Terminated\nStorage: ", 0), 0u) << out;
    EXPECT_NE(out.find("\n\nThis is a Fatal Error\nExecution Terminated"), std::string::npos);
  }
}

TEST_F(LoaderTest, ReadBlockLimits) {
  write_file(dir + "/big.dat", std::string(40000, 'x') + "tail");
  const int handle = platform::dos_open_read(dir + "/big.dat");
  ASSERT_GE(handle, 0);

  platform::FileTrace trace;
  platform::trace_files(&trace);
  EXPECT_EQ(read_block(handle, 0, 0), nullptr);
  EXPECT_EQ(trace.seeks, 0);   // size 0 does not touch the file
  platform::trace_files(nullptr);

  uint8_t* block = read_block(handle, 0, 32767);
  EXPECT_NE(block, nullptr);
  far_free(block);
  EXPECT_EQ(read_block(handle, 0, 32768), nullptr);
  EXPECT_EQ(read_block(handle, 39990, 20), nullptr);   // past the end
  block = read_block(handle, 40000, 4);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4), "tail");
  far_free(block);
  EXPECT_EQ(read_block(-1, 0, 4), nullptr);

  char buffer[8] = {};
  EXPECT_EQ(read_at(handle, 40001, buffer, 8), 3);
  EXPECT_EQ(std::string(buffer, 3), "ail");
  platform::trace_files(&trace);
  EXPECT_EQ(read_at(handle, 0, buffer, 0), 0);
  EXPECT_EQ(trace.seeks, 0);
  platform::trace_files(nullptr);
  platform::dos_close(handle);
  EXPECT_EQ(read_at(-1, 0, buffer, 4), -1);
  far_free(nullptr);
}

}  // namespace
