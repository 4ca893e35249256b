// The batch job run from the command line ("wayline p JOB"), and the record
// engine it shares with the interactive batch processor.
#include "batch/batch_run.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/program_state.h"
#include "batch/job_files.h"
#include "places/places.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "routing/route_search.h"

namespace {

// A job name and an extension are built in an 80-byte field.
constexpr size_t kMaxJobName = 75;
// The words of the command line name host files.
constexpr platform::PathKind kJobPaths = platform::PathKind::host;

// Chooses the network from the route type word; fatal error 5 when the
// letter is missing, unknown or not allowed by the configuration.
void choose_network(const char* word) {
  program.network_name[0] = '\0';
  const int letter = std::toupper(static_cast<unsigned char>(word[0]));
  if (letter == 'S' && program.route_type_setting >= 0)
    std::strcpy(program.network_name, "shortest");
  else if (letter == 'P' && program.route_type_setting <= 0)
    std::strcpy(program.network_name, "service");
  if (program.network_name[0] == '\0') fatal_error(kFatalNetworkNotSpecified);
}

// The job ends without touching the files of the run before it: the outputs
// written so far are deleted, then the fatal error.
[[noreturn]] void refuse_job(JobOutputs& outputs, platform::TextFile* input, int16_t code) {
  platform::text_close(input);
  discard_job_outputs(outputs);
  fatal_error(code);
}

[[noreturn]] void job_not_written(JobOutputs& outputs, int which) {
  const std::string name = outputs.names[which];
  discard_job_outputs(outputs);
  fatal_output_not_written(name);
}

}  // namespace

void run_batch_job(int word_count, char** words) {
  program.edition = 1;
  choose_network(word_count >= 1 && words[0] != nullptr ? words[0] : "");
  load_network(63);
  alloc_search_arrays();

  // The files cannot be named from a longer word: the input cannot be opened.
  const char* job = word_count >= 2 && words[1] != nullptr ? words[1] : "";
  if (std::strlen(job) > kMaxJobName) fatal_error(kFatalInputNotOpened);
  const std::string base(job);

  ColumnFormat format{};
  const FormatResult format_result = read_column_format(job_file_name(base, ".fmt").c_str(),
                                                        &format, kJobPaths);
  if (format_result == FormatResult::improper) fatal_error(kFatalImproperColumns);
  const ColumnFormat* columns = format_result == FormatResult::proper ? &format : nullptr;

  platform::TextFile* input = platform::text_open_read(job_file_name(base, ".in"), kJobPaths);
  if (input == nullptr) fatal_error(kFatalInputNotOpened);
  JobOutputs outputs;
  name_job_outputs(outputs, base);
  // An output that is the input under another name (a link) would replace
  // it: refused before any output is created.
  for (const std::string& name : outputs.names) {
    if (platform::same_file(name, job_file_name(base, ".in"), kJobPaths))
      refuse_job(outputs, input, kFatalOutputNotOpened);
  }
  for (const JobOutput which : {kJobOut, kJobMil, kJobSta, kJobErr})
    if (!create_job_output(outputs, which, kJobPaths))
      refuse_job(outputs, input, kFatalOutputNotOpened);
  const BatchFiles files{outputs.files[kJobOut], outputs.files[kJobMil], outputs.files[kJobSta]};

  clear_state_mileage();
  std::memset(&batch_totals, 0, sizeof batch_totals);
  // Counted in 32 bits: a job of more than 32767 records is routed whole and
  // its totals file gives the true count.
  int32_t record_count = 0;
  BatchEngine engine;
  batch_begin(engine, columns, files, BatchHooks{nullptr, nullptr, nullptr});
  JobLines lines;
  RecordExplanations explanations{{}, outputs.files[kJobErr], columns, &lines};
  explain_records(engine, explanations);
  bool going = true;
  char record[kRecordBufferSize];
  while (going && read_input_record(input, record)) {
    ++record_count;
    note_record_line(lines, record);
    prepare_record(record, RecordVariant::command_line);
    going = batch_add_record(engine, record);
  }
  going = batch_finish(engine) && going;
  platform::text_close(input);
  // A failed write ends the job; the files of the run before it stay.
  int failed = flush_job_outputs(outputs);
  if (!going && failed < 0) failed = kJobOut;
  if (failed >= 0) job_not_written(outputs, failed);

  if (!create_job_output(outputs, kJobTot, kJobPaths)) {
    discard_job_outputs(outputs);
    fatal_error(kFatalOutputNotOpened);
  }
  write_totals_file(outputs.files[kJobTot], record_count, false);
  // All five take their names together, once every one is whole.
  failed = flush_job_outputs(outputs);
  if (failed < 0) failed = commit_job_outputs(outputs);
  if (failed >= 0) job_not_written(outputs, failed);
}
