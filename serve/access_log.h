// The access log: one line a request on standard error, as text or JSON,
// with the time its answer ended, the client's address, the method and
// target, the status, the body bytes sent and the seconds from its head to
// its last byte (and why its work was stopped, when it was):
//
//   2026-05-04T14:03:07.211Z 127.0.0.1 "GET /v1/route?stops=15201,19103" 200 977 0.001870
//   {"time":"2026-05-04T14:03:07.211Z","client":"127.0.0.1","method":"GET",
//    "target":"/v1/route?stops=15201,19103","status":200,"bytes":977,"seconds":0.00187}
//
// The lines are written by a thread of their own, a few times a second or
// as they pile up, so that a slow reader of standard error never holds a
// connection's thread: when more lines wait than the queue holds, the newest
// are dropped and counted.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "serve/router.h"

enum class LogFormat { off, text, json };

// "off", "text" or "json".
std::optional<LogFormat> parse_log_format(std::string_view word);

// One line of the log (ending in a line feed), at the time now.
std::string access_log_line(LogFormat format, const HttpRequest& request,
                            const ExchangeRecord& record,
                            std::chrono::system_clock::time_point now);

class AccessLog {
 public:
  // Writes to descriptor fd; dropped counts the lines that found the queue full.
  AccessLog(LogFormat format, int fd, std::atomic<uint64_t>* dropped, size_t queue_limit = 8192);
  // Writes what waits, then ends the writer.
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  // Never waits for the writer.
  void record(const HttpRequest& request, const ExchangeRecord& exchange);

 private:
  void write_lines();

  const LogFormat format_;
  const int fd_;
  std::atomic<uint64_t>* dropped_;
  const size_t queue_limit_;
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::string> lines_;
  bool ending_ = false;
  std::thread writer_;
};
