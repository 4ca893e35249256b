// Output names of a batch job that hold a FIFO nobody reads: the job ends
// with its output fatal error at once instead of waiting for a reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/program_state.h"
#include "batch/batch_run.h"
#include "platform/test_doubles.h"
#include "platform/test_files.h"
#include "tests/fixture_tree.h"

namespace {

constexpr const char* kTree = R"(
  edge a b 100 100 PA 1076
  place 15201 PITTSBURGH PA a 0
  place 17101 HARRISBURG PA b 0
)";

class BatchOutputFifo : public ::testing::TestWithParam<const char*> {};

TEST_P(BatchOutputFifo, IsAnOutputFileThatCannotBeOpened) {
  FixtureTree tree;
  install_fixture_tree(tree, kTree);
  test_files::ScopedCwd cwd(tree.root);
  program.batch_mode = 1;
  program.route_type_setting = 0;
  write_whole_file(tree.root + "/job.in", "15201 17101\r\n");
  ASSERT_EQ(::mkfifo((tree.root + "/" + GetParam()).c_str(), 0644), 0);
  const auto result = test_files::result_within(std::chrono::seconds(20), [] {
    std::string route = "p", name = "job";
    std::vector<char*> words = {route.data(), name.data()};
    platform::clear_captured_output();
    try {
      run_batch_job(2, words.data());
    } catch (const platform::ProgramExit&) {
      return platform::captured_output().find("\nOutput File Can Not Be Opened") == 0 ? 0 : 2;
    }
    return 1;
  });
  ASSERT_TRUE(result.has_value()) << "the job waited on the FIFO " << GetParam();
  EXPECT_EQ(*result, 0) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Names, BatchOutputFifo,
                         ::testing::Values("job.out", "job.mil", "job.sta", "job.tot"),
                         [](const ::testing::TestParamInfo<const char*>& test) {
                           return std::string(test.param).substr(4);
                         });

}  // namespace
