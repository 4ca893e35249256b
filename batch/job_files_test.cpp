#include "batch/job_files.h"

#include <gtest/gtest.h>

#include <string>

#include "base/messages.h"
#include "base/program_state.h"
#include "platform/test_doubles.h"
#include "tests/fixture_tree.h"

namespace {

TEST(JobFiles, NamesAreTheJobNameAsGivenAndLowerCaseExtensions) {
  JobOutputs outputs;
  name_job_outputs(outputs, "dir/Sample");
  EXPECT_EQ(outputs.names[kJobOut], "dir/Sample.out");
  EXPECT_EQ(outputs.names[kJobMil], "dir/Sample.mil");
  EXPECT_EQ(outputs.names[kJobSta], "dir/Sample.sta");
  EXPECT_EQ(outputs.names[kJobTot], "dir/Sample.tot");
  EXPECT_EQ(outputs.names[kJobErr], "dir/Sample.err");
  // The interactive processor's job is its input file's name without the
  // extension; a point in a directory is no extension.
  const struct {
    const char* input;
    const char* job;
  } cases[] = {{"sample.in", "sample"},  {"SAMPLE.IN", "SAMPLE"}, {"A:JOB.IN", "A:JOB"},
               {"a.b\\job", "a.b\\job"}, {"job", "job"},          {"x.y.in", "x.y"}};
  for (const auto& c : cases) EXPECT_EQ(job_of_input(c.input), c.job) << c.input;
}

TEST(JobFiles, TheLinesOfPiecesOfALongLineAreOne) {
  JobLines lines;
  const std::string piece(254, 'x');
  for (const std::string& record : {std::string("a\n"), piece, piece, std::string("b\n"),
                                    std::string("c\n"), piece, std::string("d")})
    note_record_line(lines, record.c_str());
  // Records 1-7 lie on lines 1, 2, 2, 2, 3, 4, 4.
  const int32_t expected[] = {1, 2, 2, 2, 3, 4, 4};
  for (int32_t r = 1; r <= 7; ++r) EXPECT_EQ(line_of_record(lines, r), expected[r - 1]) << r;
}

}   // namespace
