// The batch job run from the command line, and the record engine shared with
// the interactive batch processor.
#pragma once
#include "batch/batch_engine.h"
#include "batch/batch_formats.h"
#include "platform/text_file.h"

// words[0] route type word, words[1] job name.
void run_batch_job(int word_count, char** words);
