// The interactive batch processor: the input file field, the file picker and
// a job run with its progress window.
#include "batch/batch_screen.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/keys.h"
#include "base/messages.h"
#include "base/program_state.h"
#include "batch/batch_engine.h"
#include "batch/batch_formats.h"
#include "batch/batch_run.h"
#include "batch/job_files.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/text_file.h"
#include "routing/legs.h"
#include "screen/operator_message.h"
#include "screen/pick_list.h"
#include "screen/screen_file.h"
#include "screen/video.h"
#include "storage/loader.h"

namespace {

constexpr int16_t kFieldRow = 4;
constexpr int16_t kFieldCol = 20;
constexpr int kMaxPicks = 256;
constexpr int kPickWidth = 24;
constexpr int kHistoryLines = 11;
constexpr int kLineWidth = 58;   // a leg line without its line feed
constexpr int16_t kProgressTop = 8;
constexpr int16_t kProgressCol = 10;
// Records routed at a time: small enough that the window moves on steadily.
constexpr int32_t kScreenChunkRecords = 2048;

// The most recent lines of the progress window, oldest first.
uint8_t history[kHistoryLines * kLineWidth];
int history_count = 0;

void clear_history() {
  std::memset(history, ' ', sizeof history);
  history_count = 0;
}

void add_to_history(const char* line, int length) {
  if (history_count == kHistoryLines) {
    std::memmove(history, history + kLineWidth, (kHistoryLines - 1) * kLineWidth);
    history_count = kHistoryLines - 1;
  }
  uint8_t* slot = history + history_count * kLineWidth;
  std::memset(slot, ' ', kLineWidth);
  if (length > kLineWidth) length = kLineWidth;
  if (length > 0) std::memcpy(slot, line, static_cast<std::size_t>(length));
  ++history_count;
}

void draw_history() {
  if (history_count > 0)
    draw_list_page(history, kProgressTop, kProgressCol, static_cast<int16_t>(history_count),
                   kLineWidth, program.colours);
}

// The newest line stands in highlight under the older ones.
void show_progress(const char* line, bool bad_record) {
  int length = 0;
  while (line[length] != '\0' && line[length] != '\n' && line[length] != '\r') ++length;
  int16_t row = static_cast<int16_t>(kProgressTop + history_count);
  clear_window(kProgressTop, 1, 19, 78, program.screen_back);
  if (!bad_record) {
    put_text_n(line, static_cast<int16_t>(length < kLineWidth ? length : kLineWidth),
               program.colours.highlight, program.screen_back, row, kProgressCol);
    draw_history();
    add_to_history(line, length);
    return;
  }
  draw_history();
  if (length < kLineWidth) {
    put_text_n(line, static_cast<int16_t>(length), program.colours.highlight,
               program.screen_back, row, kProgressCol);
    // Without the blank that ends every prepared record.
    add_to_history(line, length > 0 ? length - 1 : 0);
  } else {
    put_text_n(line, kLineWidth, program.colours.highlight, program.screen_back, row,
               kProgressCol);
    add_to_history(line, kLineWidth);
  }
}

// The drive and directory part of a name: everything up to the last
// separator, else a drive letter and colon, else nothing.
std::size_t prefix_length(const char* name) {
  std::size_t prefix = 0;
  for (std::size_t i = 0; name[i] != '\0'; ++i)
    if (name[i] == '\\' || name[i] == '/' || (i == 1 && name[i] == ':')) prefix = i + 1;
  return prefix;
}

int compare_entries(const void* a, const void* b) {
  return std::memcmp(a, b, kPickWidth);
}

// Keeps the matches that sort first: a full list takes a new name only in
// place of its largest entry.
void add_candidate(uint8_t* entries, int* count, const std::string& file) {
  uint8_t entry[kPickWidth];
  std::memset(entry, ' ', kPickWidth);
  std::memcpy(entry, file.data(), file.size());
  if (*count < kMaxPicks) {
    std::memcpy(entries + *count * kPickWidth, entry, kPickWidth);
    ++*count;
    return;
  }
  int largest = 0;
  for (int i = 1; i < kMaxPicks; ++i)
    if (std::memcmp(entries + i * kPickWidth, entries + largest * kPickWidth, kPickWidth) > 0)
      largest = i;
  if (std::memcmp(entry, entries + largest * kPickWidth, kPickWidth) < 0)
    std::memcpy(entries + largest * kPickWidth, entry, kPickWidth);
}

void draw_batch_screen() {
  const ColourSet& c = program.colours;
  put_text("Wayline Batch Processor", c.highlight, program.screen_back, 3, 28);
  put_text("Input File:", c.highlight, program.screen_back, 4, 5);
  put_text("Output Files:", c.highlight, program.screen_back, 5, 5);
  put_text(" .mil  .sta  .out  .tot  .err", c.normal, program.screen_back, 5, 18);
  draw_key_help(kBatchHelp);
  put_text(program.line_buffer, c.highlight, c.highlight_back, kFieldRow, kFieldCol);
  show_message(20);
}

// Edits the input name; returns 0 after Enter, else the scan code of the
// extended key that ended the editing.
int16_t edit_input_name() {
  char* name = program.line_buffer;
  int16_t pos = 0;
  for (;;) {
    set_cursor(kFieldRow, static_cast<int16_t>(kFieldCol + pos));
    int key = platform::console_read_key();
    if (key == keys::kExtended) {
      int scan = platform::console_read_key();
      // Commands are taken only before typing; an extended key in the middle
      // of a name is ignored rather than misread.
      if (pos == 0) return static_cast<int16_t>(scan);
      continue;
    }
    if (key >= 32 && key <= 126) {
      char ch = static_cast<char>(std::toupper(key));
      if (pos == 0) {
        clear_window(kFieldRow, 20, kFieldRow, 49, program.screen_back);
        clear_window(4, 50, 5, 78, program.screen_back);
        clear_window(6, 1, 20, 78, program.screen_back);
        name[0] = '\0';
      }
      if (pos < kMaxInputName) {
        name[pos] = ch;
        name[pos + 1] = '\0';
        put_cell(static_cast<uint8_t>(ch), program.colours.highlight,
                 program.colours.highlight_back, kFieldRow,
                 static_cast<int16_t>(kFieldCol + pos));
        ++pos;
      }
    } else if (key == keys::kBackspace) {
      if (pos > 0) {
        --pos;
        name[pos] = '\0';
        clear_window(kFieldRow, static_cast<int16_t>(kFieldCol + pos), kFieldRow,
                     static_cast<int16_t>(25 + pos), program.screen_back);
      }
    } else if (key == keys::kEsc) {
      clear_window(kFieldRow, 20, kFieldRow, 49, program.screen_back);
      name[0] = '\0';
      pos = 0;
    } else if (key == keys::kEnter) {
      return 0;
    }
  }
}

void confirm_input_name() {
  char* name = program.line_buffer;
  int16_t result = 0;
  // The job must be in the current directory, whichever separator is used.
  if (std::strchr(name, '\\') != nullptr || std::strchr(name, '/') != nullptr)
    set_message(kInputNotInCurrentDirectory);
  else
    result = pick_input_file(name);
  put_text(result > 0 ? "Found    " : "Not Found", program.colours.normal, program.screen_back,
           kFieldRow, 50);
  clear_window(kFieldRow, 20, kFieldRow, 39, program.screen_back);
  put_text(name, program.colours.highlight, program.colours.highlight_back, kFieldRow,
           kFieldCol);
  show_message(20);
}

void view_batch_help() {
  clear_window(4, 1, 20, 78, program.screen_back);
  uint32_t size = 0;
  uint8_t* lines = load_file(program.program_drive, program.program_dir, "batch", ".mnu", &size);
  uint32_t count = size / kBatchHelpWidth;
  if (count > 32767) count = 32767;
  if (count > 0)
    view_text(6, 6, program.colours, lines, static_cast<int16_t>(count), kBatchHelpWidth, 0,
              nullptr);
  far_free(lines);
}

void run_from_screen() {
  clear_window(4, 50, 5, 78, program.screen_back);
  clear_window(6, 1, 20, 78, program.screen_back);
  program.batch_mode = 1;
  program.edition = 1;
  run_batch_processor(program.line_buffer);
  program.edition = 2;
  program.batch_mode = 0;
  show_message(20);
}

void put_count(int32_t count, int16_t row) {
  char text[16];
  std::snprintf(text, sizeof text, "%5d", static_cast<int>(count));
  put_text(text, program.colours.frame, program.screen_back, row, 70);
}

void show_record_number(int32_t number) { put_count(number, 5); }

// Polled after every record: Esc halts the run there, other keys are read
// and ignored.
bool no_halt_requested() {
  if (!platform::console_key_waiting()) return true;
  const int key = platform::console_read_key();
  if (key == keys::kExtended) {
    platform::console_read_key();   // the scan code of an extended key
  } else if (key == keys::kEsc) {
    set_message(kBatchHalted);
    return false;
  }
  return true;
}

}  // namespace

void batch_screen() {
  clear_window(3, 1, 19, 78, program.screen_back);
  std::snprintf(program.line_buffer, sizeof program.line_buffer, "%s", "*.IN");
  for (;;) {
    draw_batch_screen();
    int16_t command = edit_input_name();
    hide_cursor();
    if (command == 0) {
      confirm_input_name();
      continue;
    }
    switch (command) {
      case keys::kF1:
        view_batch_help();
        break;
      case keys::kF2:
        return;
      case keys::kF10:
        run_from_screen();
        break;
      default:
        break;
    }
  }
}

int16_t pick_input_file(char* name) {
  std::size_t prefix = prefix_length(name);
  uint8_t* entries = far_alloc(kMaxPicks * kPickWidth);
  int count = 0;
  platform::FindState search;
  std::string file;
  bool more = platform::find_first(name, &search, &file);
  while (more) {
    // A name longer than an entry could not be shown, nor chosen whole.
    if (!file.empty() && file.size() <= kPickWidth) add_candidate(entries, &count, file);
    more = platform::find_next(&search, &file);
  }
  platform::find_close(&search);

  if (count == 0) {
    far_free(entries);
    return 0;
  }
  int chosen = 0;
  int16_t result = 1;
  if (count > 1) {
    std::qsort(entries, static_cast<std::size_t>(count), kPickWidth, compare_entries);
    int16_t pick = pick_list(7, 55, program.colours, entries, static_cast<int16_t>(count),
                             kPickWidth, 0);
    if (pick == 0) {
      name[0] = '\0';
      far_free(entries);
      return 0;
    }
    chosen = pick - 1;
    result = static_cast<int16_t>(count);
  }
  const char* entry = reinterpret_cast<const char*>(entries + chosen * kPickWidth);
  int length = kPickWidth;
  while (length > 0 && entry[length - 1] == ' ') --length;
  // The prefix stays (it is at most the name typed); the chosen file follows it.
  std::size_t room = kInputNameBufferSize - 1 - prefix;
  std::size_t n = static_cast<std::size_t>(length) < room ? static_cast<std::size_t>(length) : room;
  std::memcpy(name + prefix, entry, n);
  name[prefix + n] = '\0';
  far_free(entries);
  return result;
}

void run_batch_processor(const char* input_name) {
  // The files are named by the rule of the command line's job: the job name
  // as the input file is named, lower-case extensions.
  const std::string job = job_of_input(input_name);
  std::string fmt_name = job_file_name(job, ".fmt");
  ColumnFormat format{};
  FormatResult format_result = read_column_format(fmt_name.c_str(), &format);
  if (format_result == FormatResult::improper) {
    set_message(kImproperFormatFile);
    return;
  }
  const ColumnFormat* columns = (format_result == FormatResult::proper) ? &format : nullptr;

  platform::TextFile* input = platform::text_open_read(input_name);
  if (input == nullptr) {
    set_message(kInputNotOpened);
    return;
  }
  JobOutputs outputs;
  name_job_outputs(outputs, job);
  // An input file that is one of the outputs would be replaced by the run.
  for (const std::string& name : outputs.names) {
    if (platform::same_file(name, input_name)) {
      set_message(kOutputNotOpened);
      platform::text_close(input);
      return;
    }
  }
  for (const JobOutput which : {kJobOut, kJobMil, kJobSta, kJobErr}) {
    if (!create_job_output(outputs, which, platform::PathKind::dos)) {
      set_message(kOutputNotOpened);
      platform::text_close(input);
      discard_job_outputs(outputs);
      return;
    }
  }
  const BatchFiles files{outputs.files[kJobOut], outputs.files[kJobMil], outputs.files[kJobSta]};

  clear_state_mileage();
  std::memset(&batch_totals, 0, sizeof batch_totals);

  // Counted in 32 bits: a job of more than 32767 records shows, and its
  // totals file gives, the true count.
  char record[kRecordBufferSize];
  int32_t total_records = 0;
  while (read_input_record(input, record)) ++total_records;
  platform::text_rewind(input);

  set_message(0);
  put_text("Running Batch Processor", static_cast<int16_t>(program.colours.frame + program.emphasis),
           program.screen_back, 20, 25);
  put_text("Zip   City              Zip   City                Mileage", program.colours.normal,
           0, 7, 11);
  put_text("Records in File:", program.colours.frame, program.screen_back, 4, 50);
  put_count(total_records, 4);
  put_text("Processing Record:", program.colours.frame, program.screen_back, 5, 50);

  clear_history();
  BatchEngine engine;
  batch_begin(engine, columns, files,
              BatchHooks{show_record_number, show_progress, no_halt_requested});
  engine.chunk_records = kScreenChunkRecords;
  JobLines lines;
  RecordExplanations explanations{{}, outputs.files[kJobErr], columns, &lines};
  explain_records(engine, explanations);
  while (read_input_record(input, record)) {
    note_record_line(lines, record);
    prepare_record(record, RecordVariant::interactive);
    if (!batch_add_record(engine, record)) break;
  }
  batch_finish(engine);
  const int32_t record_number = engine.written;

  platform::text_close(input);
  const bool written = flush_job_outputs(outputs) < 0 && !engine.write_failed;
  clear_window(20, 1, 20, 78, 0);
  if (!written) {   // a failed write: the files of the run before stay
    discard_job_outputs(outputs);
    set_message(kOutputNotWritten);
    return;
  }
  if (program.message_code != 0 && program.message_code != kBatchHalted)
    set_message(kBadRecordsFound);

  if (!create_job_output(outputs, kJobTot, platform::PathKind::dos)) {
    discard_job_outputs(outputs);
    set_message(kOutputNotOpened);
    return;
  }
  write_totals_file(outputs.files[kJobTot], record_number, true);
  // The job's files take their names together, each one whole.
  if (flush_job_outputs(outputs) >= 0 || commit_job_outputs(outputs) >= 0) {
    discard_job_outputs(outputs);
    set_message(kOutputNotWritten);
    return;
  }
  if (program.message_code == 0) set_message(kBatchCompleted);
}
