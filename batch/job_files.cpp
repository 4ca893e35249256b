// The files of a batch job: names, staged outputs, the lines of the input
// and the explanation of refused records.
#include "batch/job_files.h"

#include <cstring>

#include "base/messages.h"
#include "places/places.h"

namespace {

constexpr const char* kExtensions[kJobOutputCount] = {".out", ".mil", ".sta", ".tot", ".err"};
// A record without any stop (free format: not one digit).
constexpr const char* kNoStops = "No Stops Given";

// A field of a JOB.err line: a tab inside it would end it early.
std::string field_text(const char* text, size_t length) {
  std::string field(text, length);
  for (char& c : field)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return field;
}

bool explain(void* self, const RecordOutcome& record) {
  RecordExplanations& explanations = *static_cast<RecordExplanations*>(self);
  const bool written = explanations.inner.record(explanations.inner.self, record);
  const std::string line = explanation_line(record, explanations.columns,
                                            line_of_record(*explanations.lines, record.number));
  if (line.empty()) return written;
  return platform::text_write(explanations.err, line) && written;
}

}   // namespace

std::string job_file_name(const std::string& job, const char* extension) { return job + extension; }

std::string job_of_input(const std::string& input_name) {
  size_t prefix = 0;   // the drive and directory: up to the last separator
  for (size_t i = 0; i < input_name.size(); ++i)
    if (input_name[i] == '\\' || input_name[i] == '/' || (i == 1 && input_name[i] == ':'))
      prefix = i + 1;
  const size_t dot = input_name.find_last_of('.');
  return dot != std::string::npos && dot >= prefix ? input_name.substr(0, dot) : input_name;
}

void name_job_outputs(JobOutputs& outputs, const std::string& job) {
  for (int i = 0; i < kJobOutputCount; ++i) outputs.names[i] = job_file_name(job, kExtensions[i]);
}

bool create_job_output(JobOutputs& outputs, JobOutput which, platform::PathKind kind) {
  outputs.files[which] = platform::text_create_staged(outputs.names[which], kind);
  return outputs.files[which] != nullptr;
}

int flush_job_outputs(JobOutputs& outputs) {
  int failed = -1;
  for (int i = 0; i < kJobOutputCount; ++i)
    if (outputs.files[i] != nullptr && !platform::text_flush(outputs.files[i]) && failed < 0)
      failed = i;
  return failed;
}

int commit_job_outputs(JobOutputs& outputs) {
  int failed = -1;
  for (int i = 0; i < kJobOutputCount; ++i) {
    if (outputs.files[i] == nullptr) continue;
    if (failed >= 0) {
      platform::text_discard(outputs.files[i]);
    } else if (!platform::text_commit(outputs.files[i])) {
      failed = i;
    }
    outputs.files[i] = nullptr;
  }
  return failed;
}

void discard_job_outputs(JobOutputs& outputs) {
  for (platform::TextFile*& file : outputs.files) {
    platform::text_discard(file);
    file = nullptr;
  }
}

void note_record_line(JobLines& lines, const char* record) {
  ++lines.records;
  const size_t length = std::strlen(record);
  // A full piece of a longer line: the next record is the same line.
  if (length == static_cast<size_t>(kMaxRecordText) && record[length - 1] != '\n')
    lines.continued.push_back(lines.records);
}

int32_t line_of_record(JobLines& lines, int32_t number) {
  while (lines.passed < lines.continued.size() && lines.continued[lines.passed] < number)
    ++lines.passed;
  return number - static_cast<int32_t>(lines.passed);
}

std::string explanation_line(const RecordOutcome& record, const ColumnFormat* columns,
                             int32_t line) {
  int stop = -1;   // 0-based
  const char* message = nullptr;
  if (!record.good) {
    if (record.stop_count == 0) message = kNoStops;
    for (int k = 0; k < record.stop_count && stop < 0; ++k)
      if (record.stops[k] == 0) stop = k;
  } else if (record.route_message != 0) {
    // The first leg between two places that the route did not join.
    for (int k = 1; k < record.stop_count && stop < 0; ++k)
      if (record.stops[k - 1] != record.stops[k] && record.leg_miles[k - 1] == 0) stop = k;
    message = message_text(record.route_message);
  } else {
    return "";
  }
  std::string stop_text;
  if (stop >= 0) {
    StopField fields[kMaxBatchStops];
    stop_fields(record.text, columns, fields);
    stop_text = fields[stop].text;
    if (!record.good) {
      // The message of this stop's own lookup (the record's last lookup may
      // have been another stop's).
      int16_t code = 0;
      char text[kRecordBufferSize];
      std::memcpy(text, fields[stop].text, sizeof text);
      find_place(text, &code);
      message = message_text(code);
    }
  }
  if (message == nullptr)
    message = message_text(record.good ? record.route_message : record.lookup_message);
  size_t length = std::strlen(record.text);
  while (length > 0 && record.text[length - 1] == ' ') --length;
  size_t stop_length = stop_text.size();
  while (stop_length > 0 && stop_text[stop_length - 1] == ' ') --stop_length;
  size_t stop_start = 0;
  while (stop_start < stop_length && stop_text[stop_start] == ' ') ++stop_start;
  return std::to_string(line) + "\t" + field_text(record.text, length) + "\t" +
         (message != nullptr ? message : "") + "\t" + std::to_string(stop + 1) + "\t" +
         field_text(stop_text.data() + stop_start, stop_length - stop_start) + "\n";
}

void explain_records(BatchEngine& engine, RecordExplanations& explanations) {
  explanations.inner = engine.output;
  engine.output = BatchOutput{explain, &explanations};
}
