// The files of a batch job, the same for both runs (the command line's and
// the interactive processor's): their names, the writing of the outputs, and
// the explanation of the records the job could not route.
//
// Names: the job name as it is given (its case kept; in the processor the
// input file's name as it stands in the directory, without its extension)
// and a lower-case extension: JOB.in, JOB.fmt; JOB.out, JOB.mil, JOB.sta,
// JOB.tot, JOB.err.
//
// Outputs are written under temporary names beside their own and put in
// place together when the job is done, so that an interrupted or failed job
// leaves the outputs of the run before it as they were, never a cut file.
//
// JOB.err: one line per record the job could not route, in input order, its
// fields separated by tabs (a tab inside a field is written as a blank):
//   the record's line in JOB.in (from 1; the pieces of a line longer than
//   254 characters share it), the record as in JOB.out without its closing
//   blanks, the message of the lookup or route that refused it, the number
//   of the stop concerned (from 1; 0 for a record without a stop) and the
//   stop as written.
// A bad record is refused by the lookup of a stop ("Zip Code Not Found", "No
// Road Reaches This Place"), or has no stop at all ("No Stops Given"); a
// record whose stops are all found but which has a leg no road joins is
// refused by the route ("Invalid Stop In List-No Route Generated", the leg's
// end stop): JOB.out shows the miles routed, as the other files do.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "batch/batch_engine.h"
#include "batch/batch_formats.h"
#include "platform/text_file.h"

enum JobOutput { kJobOut, kJobMil, kJobSta, kJobTot, kJobErr, kJobOutputCount };

// The name of one of a job's files: the job name and the extension (".in").
std::string job_file_name(const std::string& job, const char* extension);
// The job name of an input file name: without its extension (".IN").
std::string job_of_input(const std::string& input_name);

struct JobOutputs {
  std::string names[kJobOutputCount];
  platform::TextFile* files[kJobOutputCount] = {};
};
// Names a job's outputs by the one rule (nothing is created).
void name_job_outputs(JobOutputs& outputs, const std::string& job);
// Creates output `which` under its temporary name; false when it cannot be.
bool create_job_output(JobOutputs& outputs, JobOutput which, platform::PathKind kind);
// Writes out what is buffered of every output created; the first output
// whose writing failed, or -1.
int flush_job_outputs(JobOutputs& outputs);
// Puts every output created in its place; the first that failed, or -1.
int commit_job_outputs(JobOutputs& outputs);
// Deletes every output not yet put in place; the job's files stay as they were.
void discard_job_outputs(JobOutputs& outputs);

// The lines of JOB.in that the records come from.
struct JobLines {
  int32_t records = 0;
  std::vector<int32_t> continued;   // records whose line goes on in the next record
  size_t passed = 0;
};
// A record as read_input_record gave it (before prepare_record).
void note_record_line(JobLines& lines, const char* record);
// The line of record number (from 1); asked in increasing order.
int32_t line_of_record(JobLines& lines, int32_t number);

// What explains a job's records into JOB.err: the outputs the engine had
// (written first), the column format and the lines.
struct RecordExplanations {
  BatchOutput inner{nullptr, nullptr};
  platform::TextFile* err = nullptr;
  const ColumnFormat* columns = nullptr;
  JobLines* lines = nullptr;
};
// The engine's output from now on writes what it wrote, then, for each
// record the lookups or the routes refused, its line into err.
void explain_records(BatchEngine& engine, RecordExplanations& explanations);
// The JOB.err line of a record (with its line feed), or "" for a record
// routed whole.
std::string explanation_line(const RecordOutcome& record, const ColumnFormat* columns,
                             int32_t line);
