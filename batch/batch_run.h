// The batch job run from the command line, and the record engine shared with
// the interactive batch processor.
#pragma once
#include "batch/batch_formats.h"
#include "platform/text_file.h"

struct BatchFiles {
  platform::TextFile* out;
  platform::TextFile* mil;
  platform::TextFile* sta;
};

// Receives each leg line (58 characters and a line feed) and each bad-record
// line of a record as it is written; bad_record tells which.
using ProgressDisplay = void (*)(const char* line, bool bad_record);

// Set when a line could not be written to one of the job's files (a full
// disk, say); the run that sees it ends the job and says so. Each run
// clears it before its first record.
extern bool batch_write_failed;

// Writes one line of a job file, checked: a failure sets batch_write_failed.
void write_job_line(platform::TextFile* file, const char* line, int length);

// Routes one prepared record; true for a good record.
bool process_batch_record(const char* record_text, const ColumnFormat* format,
                          const BatchFiles& files, ProgressDisplay display);

// words[0] route type word, words[1] job name.
void run_batch_job(int word_count, char** words);
