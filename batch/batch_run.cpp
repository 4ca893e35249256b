// The batch job run from the command line ("wayline p JOB"), and the record
// engine it shares with the interactive batch processor.
#include "batch/batch_run.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/program_state.h"
#include "interactive/messages.h"
#include "places/places.h"
#include "platform/system.h"
#include "routing/legs.h"
#include "routing/network.h"
#include "routing/route_search.h"

bool batch_write_failed = false;

namespace {

// A job name and an extension are built in an 80-byte field.
constexpr size_t kMaxJobName = 75;
// "Output File Can Not Be Opened".
constexpr int16_t kOutputFileError = 7;
// The words of the command line name host files.
constexpr platform::PathKind kJobPaths = platform::PathKind::host;

platform::TextFile* failed_file = nullptr;   // the first file a write failed on
int failed_errno = 0;

void note_failure(platform::TextFile* file) {
  if (batch_write_failed) return;
  batch_write_failed = true;
  failed_file = file;
  failed_errno = errno;
}

// Chooses the network from the route type word; fatal error 5 when the
// letter is missing, unknown or not allowed by the configuration.
void choose_network(const char* word) {
  program.network_name[0] = '\0';
  const int letter = std::toupper(static_cast<unsigned char>(word[0]));
  if (letter == 'S' && program.route_type_setting >= 0)
    std::strcpy(program.network_name, "shortest");
  else if (letter == 'P' && program.route_type_setting <= 0)
    std::strcpy(program.network_name, "service");
  if (program.network_name[0] == '\0') fatal_error(5);
}

// Creates an output file; when it cannot be created, the files opened
// before it are closed (what was written stays) and the job ends with
// fatal error 7.
platform::TextFile* create_output(const std::string& name, platform::TextFile* const* opened,
                                  int opened_count) {
  platform::TextFile* file = platform::text_create(name, kJobPaths);
  if (file == nullptr) {
    for (int i = 0; i < opened_count; ++i) platform::text_close(opened[i]);
    fatal_error(kOutputFileError);
  }
  return file;
}

// The open files of a running job and their names: the input, then the
// outputs; index 1 is reused for the totals file.
struct JobFiles {
  platform::TextFile* file[4] = {nullptr, nullptr, nullptr, nullptr};
  std::string name[4];
};

// The end of a job whose write failed: the file's name and the reason on
// standard error, and the output file error's status.
[[noreturn]] void report_write_failure(const std::string& name) {
  std::fprintf(stderr, "\nOutput File Can Not Be Written: %s (%s)\nExecution Terminated\n",
               name.c_str(), std::strerror(failed_errno != 0 ? failed_errno : EIO));
  std::fflush(stderr);
  delete_scratch_files();
  platform::platform_exit(kOutputFileError);
}

// Closes the job's files, which keep what was written. When a write has
// failed, or a file's last writes cannot be completed, the job ends there.
void close_job_files(JobFiles& job) {
  std::string failed;
  for (int i = 0; i < 4; ++i) {
    if (job.file[i] == nullptr) continue;
    if (job.file[i] == failed_file) failed = job.name[i];
    const bool closed = platform::text_close(job.file[i]);
    job.file[i] = nullptr;
    if (!closed && i > 0 && failed.empty()) {
      note_failure(nullptr);
      failed = job.name[i];
    }
  }
  if (batch_write_failed) report_write_failure(failed.empty() ? "output" : failed);
}

}  // namespace

void write_job_line(platform::TextFile* file, const char* line, int length) {
  if (file == nullptr) return;
  if (!platform::text_write(file, std::string_view(line, static_cast<size_t>(length))))
    note_failure(file);
}

bool process_batch_record(const char* record_text, const ColumnFormat* format,
                          const BatchFiles& files, ProgressDisplay display) {
  uint16_t stops[kMaxBatchStops];
  const int count = parse_stops(record_text, format, stops);
  bool good = count >= 1;
  for (int k = 0; k < count; ++k)
    if (stops[k] == 0) good = false;

  char line[kBatchLineSize];
  if (!good) {
    const int length = format_bad_record_line(line, record_text);
    write_job_line(files.mil, line, length);
    if (display != nullptr) display(line, true);
    write_job_line(files.out, line, format_output_line(line, record_text, false, 0));
    return false;
  }

  int32_t trip = 0;
  for (int k = 1; k < count; ++k) {
    uint16_t leg;
    if (count == 2) {
      // Records with a common origin share one search.
      build_origin_tree(stops[0]);
      leg = route_from_tree(stops[1], 0);
    } else {
      leg = route_leg(stops[k - 1], stops[k], trip);
    }
    trip += leg;
    const int length = format_leg_line(line, stops[k - 1], stops[k], leg);
    write_job_line(files.mil, line, length);
    write_job_line(files.sta, line, length);
    if (display != nullptr) display(line, false);
  }
  char output[kBatchLineSize];
  const int output_length = format_output_line(output, record_text, true, trip);
  if (count > 2)
    write_job_line(files.sta, line, format_summary_line(line, stops[0], stops[count - 1], trip));
  for (int16_t s = 0; s < kStateCount; ++s) {
    uint32_t& free_miles = state_mileage.miles[s];
    uint32_t& toll_miles = state_mileage.miles[s + kStateCount];
    if (free_miles == 0 && toll_miles == 0) continue;
    write_job_line(files.sta, line, format_state_line(line, s, free_miles, toll_miles));
    batch_totals.miles[s] += free_miles;
    batch_totals.miles[s + kStateCount] += toll_miles;
    free_miles = 0;
    toll_miles = 0;
  }
  write_job_line(files.out, output, output_length);
  return true;
}

void run_batch_job(int word_count, char** words) {
  program.edition = 1;
  choose_network(word_count >= 1 && words[0] != nullptr ? words[0] : "");
  load_network(63);
  alloc_search_arrays();

  // The files cannot be named from a longer word: the input cannot be opened.
  const char* job_word = word_count >= 2 && words[1] != nullptr ? words[1] : "";
  if (std::strlen(job_word) > kMaxJobName) fatal_error(6);
  const std::string base(job_word);

  ColumnFormat format{};
  const FormatResult format_result =
      read_column_format((base + ".fmt").c_str(), &format, kJobPaths);
  if (format_result == FormatResult::improper) fatal_error(8);
  const ColumnFormat* columns = format_result == FormatResult::proper ? &format : nullptr;

  JobFiles job;
  const char* extensions[4] = {".in", ".out", ".mil", ".sta"};
  for (int i = 0; i < 4; ++i) job.name[i] = base + extensions[i];
  job.file[0] = platform::text_open_read(job.name[0], kJobPaths);
  if (job.file[0] == nullptr) fatal_error(6);
  // An output that is the input under another name (a link) would empty it:
  // refused before any output is created.
  for (const char* extension : {".out", ".mil", ".sta", ".tot"}) {
    if (platform::same_file(base + extension, job.name[0], kJobPaths)) {
      platform::text_close(job.file[0]);
      fatal_error(kOutputFileError);
    }
  }
  for (int i = 1; i < 4; ++i) job.file[i] = create_output(job.name[i], job.file, i);
  const BatchFiles files{job.file[1], job.file[2], job.file[3]};

  clear_state_mileage();
  std::memset(&batch_totals, 0, sizeof batch_totals);
  batch_write_failed = false;
  failed_file = nullptr;
  // Counted in 32 bits: a job of more than 32767 records is routed whole and
  // its totals file gives the true count.
  int32_t record_count = 0;
  char record[kRecordBufferSize];
  while (read_input_record(job.file[0], record)) {
    ++record_count;
    prepare_record(record, RecordVariant::command_line);
    process_batch_record(record, columns, files, nullptr);
    if (batch_write_failed) close_job_files(job);
  }
  close_job_files(job);

  job.name[1] = base + ".tot";
  job.file[1] = create_output(job.name[1], nullptr, 0);
  write_totals_file(job.file[1], record_count, false);
  // Closed here rather than left to the end of the program: the caller
  // deletes the scratch files and ends without touching job files.
  close_job_files(job);
}
