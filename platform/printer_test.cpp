#include "platform/printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/dos_files.h"
#include "platform/test_files.h"
#include "platform/text_file.h"

namespace {

// A directory holding a stand-in "lp" that keeps a copy of every job it is
// given ("lp -s FILE") as job1, job2, ... in the directory jobs/.
struct StandInSpooler {
  test_files::TempDir dir;
  std::string jobs = dir.path + "/jobs";
  explicit StandInSpooler(int status = 0) {
    test_files::write_file(jobs + "/.keep", "");
    test_files::write_file(dir.path + "/bin/lp",
                           "#!/bin/sh\n"
                           "PATH=/usr/bin:/bin\n"
                           "[ \"$1\" = -s ] || exit 3\n"
                           "n=$(ls '" + jobs + "' | wc -l)\n"
                           "cp \"$2\" '" + jobs + "'/job$((n + 1))\n"
                           "exit " + std::to_string(status) + "\n");
    ::chmod((dir.path + "/bin/lp").c_str(), 0755);
  }
  std::string path() const { return dir.path + "/bin"; }
  std::string job(int n) const { return test_files::read_file(jobs + "/job" + std::to_string(n)); }
  bool has_job(int n) const { return test_files::exists(jobs + "/job" + std::to_string(n)); }
};

// One print step to LPT1.
bool print_step(const std::string& text) {
  platform::TextFile* out = platform::text_create("LPT1");
  if (out == nullptr) return false;
  platform::text_write(out, text);
  return platform::text_close(out);
}

class PrinterTest : public ::testing::Test {
 protected:
  test_files::TempDir cwd_dir;
  test_files::ScopedCwd cwd{cwd_dir.path};
  test_files::ScopedEnv lpt{"WAYLINE_LPT1", std::nullopt};
};

TEST_F(PrinterTest, WithoutASettingOrASpoolerPrintStepsAppendToLpt1TxtHere) {
  test_files::ScopedEnv path("PATH", cwd_dir.path + "/nowhere");
  EXPECT_EQ(platform::printer_route(), platform::PrinterRoute::file);
  EXPECT_EQ(platform::printer_destination(), "LPT1.TXT");
  ASSERT_TRUE(print_step("one\n"));
  ASSERT_TRUE(print_step("two\f"));
  EXPECT_EQ(test_files::read_file(cwd_dir.path + "/LPT1.TXT"), "one\r\ntwo\f");
}

TEST_F(PrinterTest, TheSpoolerGetsOneJobPerPageAndTheRestAtTheEndOfTheRun) {
  StandInSpooler lp;
  test_files::ScopedEnv path("PATH", lp.path());
  EXPECT_EQ(platform::printer_route(), platform::PrinterRoute::spooler);
  // A page header, a page of lines and its form feed: one job.
  ASSERT_TRUE(print_step(" Title\n\n"));
  EXPECT_FALSE(lp.has_job(1));
  ASSERT_TRUE(print_step("line 1\nline 2\n\f"));
  EXPECT_EQ(lp.job(1), " Title\r\n\r\nline 1\r\nline 2\r\n\f");
  // Two pages in one step are two pages of one job; what follows the last
  // form feed waits for the next page.
  ASSERT_TRUE(print_step("a\fb\fc\n"));
  EXPECT_EQ(lp.job(2), "a\fb\f");
  ASSERT_TRUE(print_step("d\n"));
  EXPECT_FALSE(lp.has_job(3));
  EXPECT_TRUE(platform::printer_end_run());
  EXPECT_EQ(lp.job(3), "c\r\nd\r\n");
  EXPECT_TRUE(platform::printer_end_run());   // nothing left: no job
  EXPECT_FALSE(lp.has_job(4));
  EXPECT_FALSE(test_files::exists(cwd_dir.path + "/LPT1.TXT"));
}

TEST_F(PrinterTest, ASpoolerThatRefusesAJobFailsThePrintStep) {
  StandInSpooler lp(1);
  test_files::ScopedEnv path("PATH", lp.path());
  EXPECT_FALSE(print_step("page\f"));
  EXPECT_TRUE(print_step("more\n"));   // no page finished: nothing handed over
  EXPECT_FALSE(platform::printer_end_run());
}

TEST_F(PrinterTest, TheSettingWinsOverTheSpooler) {
  StandInSpooler lp;
  test_files::ScopedEnv path("PATH", lp.path());
  test_files::ScopedEnv setting("WAYLINE_LPT1", cwd_dir.path + "/device");
  ASSERT_TRUE(print_step("x\f"));
  ASSERT_TRUE(print_step("y\f"));
  EXPECT_EQ(test_files::read_file(cwd_dir.path + "/device"), "x\fy\f");
  EXPECT_FALSE(lp.has_job(1));
}

TEST_F(PrinterTest, ASettingNamingADirectoryCannotBeOpened) {
  test_files::ScopedEnv setting("WAYLINE_LPT1", cwd_dir.path);
  EXPECT_EQ(platform::text_create("LPT1"), nullptr);
}

}  // namespace
