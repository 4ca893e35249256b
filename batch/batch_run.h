// The batch job run from the command line, and the record engine shared with
// the interactive batch processor.
#pragma once
#include "batch/batch_engine.h"
#include "batch/batch_formats.h"
#include "platform/text_file.h"

// Routes one prepared record on the engine (batch_engine.h), on the calling
// thread, and writes its lines; true for a good record.
bool process_batch_record(const char* record_text, const ColumnFormat* format,
                          const BatchFiles& files, ProgressDisplay display);

// words[0] route type word, words[1] job name.
void run_batch_job(int word_count, char** words);
