#include "serve/access_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace {

// The longest target written whole; a longer one is cut and marked.
constexpr size_t kLoggedTarget = 4096;
// The writer takes the lines this often, or as soon as this many wait: a
// write a request would cost each request a wake-up and a system call.
constexpr auto kWriteInterval = std::chrono::milliseconds(20);
constexpr size_t kWriteLines = 256;

const char* reason_name(CancelReason reason) {
  switch (reason) {
    case CancelReason::client_gone: return "client_gone";
    case CancelReason::deadline: return "deadline";
    case CancelReason::stopping: return "stopping";
    case CancelReason::none: break;
  }
  return "";
}

// 2026-05-04T14:03:07.211Z
std::string utc_time(std::chrono::system_clock::time_point now) {
  const auto since = now.time_since_epoch();
  const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  const long millis = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
  return text;
}

// A client's text on one line of the text log: printable ASCII but quotes
// and backslashes as it is, every other byte \xHH.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e || c == '"' || c == '\\') {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

std::string cut(std::string_view text) {
  if (text.size() <= kLoggedTarget) return std::string(text);
  return std::string(text.substr(0, kLoggedTarget)) + "...";
}

}   // namespace

std::optional<LogFormat> parse_log_format(std::string_view word) {
  if (word == "off") return LogFormat::off;
  if (word == "text") return LogFormat::text;
  if (word == "json") return LogFormat::json;
  return std::nullopt;
}

std::string access_log_line(LogFormat format, const HttpRequest& request,
                            const ExchangeRecord& record,
                            std::chrono::system_clock::time_point now) {
  const std::string time = utc_time(now);
  const std::string client = request.client.empty() ? "-" : request.client;
  if (format == LogFormat::json) {
    nlohmann::ordered_json line = {{"time", time},
                                   {"client", client},
                                   {"method", request.method},
                                   {"target", cut(request.target)}};
    line["status"] = record.status != 0 ? nlohmann::ordered_json(record.status) : nullptr;
    line["bytes"] = record.body_bytes;
    line["seconds"] = record.seconds;
    if (record.cancelled != CancelReason::none) line["cancelled"] = reason_name(record.cancelled);
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  }
  char figures[64];
  std::snprintf(figures, sizeof figures, " %llu %.6f",
                static_cast<unsigned long long>(record.body_bytes), record.seconds);
  std::string line = time + " " + escaped(client) + " \"" +
                     escaped(request.method.empty() ? "-" : request.method) + " " +
                     escaped(request.target.empty() ? "-" : cut(request.target)) + "\" " +
                     (record.status != 0 ? std::to_string(record.status) : std::string("-")) +
                     figures;
  if (record.cancelled != CancelReason::none)
    line += std::string(" cancelled=") + reason_name(record.cancelled);
  return line + "\n";
}

AccessLog::AccessLog(LogFormat format, int fd, std::atomic<uint64_t>* dropped, size_t queue_limit)
    : format_(format), fd_(fd), dropped_(dropped), queue_limit_(queue_limit) {
  if (format_ != LogFormat::off) writer_ = std::thread([this] { write_lines(); });
}

AccessLog::~AccessLog() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  ready_.notify_one();
  if (writer_.joinable()) writer_.join();
}

void AccessLog::record(const HttpRequest& request, const ExchangeRecord& exchange) {
  if (format_ == LogFormat::off) return;
  std::string line = access_log_line(format_, request, exchange, std::chrono::system_clock::now());
  size_t waiting = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (lines_.size() >= queue_limit_) {
      if (dropped_ != nullptr) ++*dropped_;
      return;
    }
    lines_.push_back(std::move(line));
    waiting = lines_.size();
  }
  if (waiting == kWriteLines) ready_.notify_one();
}

void AccessLog::write_lines() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    ready_.wait_for(hold, kWriteInterval,
                    [this] { return ending_ || lines_.size() >= kWriteLines; });
    if (lines_.empty()) {
      if (ending_) return;   // all written
      continue;
    }
    std::string batch;
    while (!lines_.empty() && batch.size() < 65536) {
      batch += lines_.front();
      lines_.pop_front();
    }
    hold.unlock();
    // Whole lines, a write at a time; a standard error that is gone or
    // broken loses them (a broken pipe is no signal: the service ignores it).
    size_t done = 0;
    while (done < batch.size()) {
      const ssize_t n = ::write(fd_, batch.data() + done, batch.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    hold.lock();
  }
}
