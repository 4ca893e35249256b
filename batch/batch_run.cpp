// The batch job run from the command line ("wayline p JOB"), and the record
// engine it shares with the interactive batch processor.
#include "batch/batch_run.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/program_state.h"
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

// Creates an output file; when it cannot be created, the files opened
// before it are closed (what was written stays) and the job ends with
// fatal error 7.
platform::TextFile* create_output(const std::string& name, platform::TextFile* const* opened,
                                  int opened_count) {
  platform::TextFile* file = platform::text_create(name, kJobPaths);
  if (file == nullptr) {
    for (int i = 0; i < opened_count; ++i) platform::text_close(opened[i]);
    fatal_error(kFatalOutputNotOpened);
  }
  return file;
}

// Closes an output file; false, after naming it on standard error, when a
// write to it or the flush of its last lines failed. It keeps what was
// written.
bool close_output(platform::TextFile* file, const std::string& name) {
  if (platform::text_close(file)) return true;
  std::fprintf(stderr, "\nOutput File Can Not Be Written: %s\n", name.c_str());
  std::fflush(stderr);
  return false;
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
  const FormatResult format_result =
      read_column_format((base + ".fmt").c_str(), &format, kJobPaths);
  if (format_result == FormatResult::improper) fatal_error(kFatalImproperColumns);
  const ColumnFormat* columns = format_result == FormatResult::proper ? &format : nullptr;

  platform::TextFile* input = platform::text_open_read(base + ".in", kJobPaths);
  if (input == nullptr) fatal_error(kFatalInputNotOpened);
  // An output that is the input under another name (a link) would empty it:
  // refused before any output is created.
  for (const char* extension : {".out", ".mil", ".sta", ".tot"}) {
    if (platform::same_file(base + extension, base + ".in", kJobPaths)) {
      platform::text_close(input);
      fatal_error(kFatalOutputNotOpened);
    }
  }
  platform::TextFile* opened[4] = {input, nullptr, nullptr, nullptr};
  opened[1] = create_output(base + ".out", opened, 1);
  opened[2] = create_output(base + ".mil", opened, 2);
  opened[3] = create_output(base + ".sta", opened, 3);
  const BatchFiles files{opened[1], opened[2], opened[3]};

  clear_state_mileage();
  std::memset(&batch_totals, 0, sizeof batch_totals);
  // Counted in 32 bits: a job of more than 32767 records is routed whole and
  // its totals file gives the true count.
  int32_t record_count = 0;
  BatchEngine engine;
  batch_begin(engine, columns, files, BatchHooks{nullptr, nullptr, nullptr});
  bool going = true;
  char record[kRecordBufferSize];
  while (going && read_input_record(input, record)) {
    ++record_count;
    prepare_record(record, RecordVariant::command_line);
    going = batch_add_record(engine, record);
  }
  going = batch_finish(engine) && going;
  platform::text_close(input);
  bool closed = close_output(files.out, base + ".out");
  closed = close_output(files.mil, base + ".mil") && closed;
  closed = close_output(files.sta, base + ".sta") && closed;
  // A failed write ends the job; the files keep what was written.
  if (!going || !closed) fatal_error(kFatalOutputNotOpened);

  platform::TextFile* tot = create_output(base + ".tot", nullptr, 0);
  write_totals_file(tot, record_count, false);
  // Closed here rather than left to the end of the program: the caller
  // deletes the scratch files and ends without touching job files.
  if (!close_output(tot, base + ".tot")) fatal_error(kFatalOutputNotOpened);
}
