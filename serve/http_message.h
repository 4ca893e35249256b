// Requests and answers of the mileage service as its endpoints see them,
// apart from the library that reads and writes the connections: a request
// already framed (its head and its whole body), and a reply that an endpoint
// fills on a worker thread, whole or in pieces, while the connection's own
// thread sends it.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serve/requests.h"

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;   // "GET", as sent
  std::string target;   // "/v1/route?stops=...", as sent
  std::string path;     // the target before '?', %XX decoded
  QueryParams params;   // the query string decoded
  int version = 11;     // 10 or 11
  HeaderList headers;   // as sent, in order
  std::string body;
  bool keep_alive = true;                             // what the client asked for
  std::chrono::steady_clock::time_point received{};   // when its head was read
  std::string client;                                 // the peer's address, for the log

  // The first header of that name (any case), or "".
  std::string_view header(std::string_view name) const;
};

// The status line and headers of an answer, before they are written.
struct AnswerHead {
  int status = 200;
  std::string content_type;
  HeaderList headers;   // beyond Content-Type and the framing headers
};

// The reason phrase of a status ("Not Found").
const char* reason_phrase(int status);

// The bytes of an answer's head: the status line, Content-Type, the
// headers, then Content-Length (body_length) or, when streamed,
// Transfer-Encoding: chunked, and Connection: close when the connection
// ends after it. Every answer's head is formed here.
std::string compose_head(const AnswerHead& head, bool streamed, size_t body_length, bool close);

// Why a reply is no longer wanted.
enum class CancelReason { none, client_gone, deadline, stopping };

// One answer on its way from the worker that makes it to the connection
// that writes it. The worker calls send once, or start, write... and
// finish; the connection takes what is ready whenever it is told
// (set_notify). A streamed answer holds at most buffer_limit bytes not yet
// written: write waits for the connection, and gives up (false) once the
// reply is cancelled, so a worker never routes for a client that has gone.
class Reply {
 public:
  explicit Reply(size_t buffer_limit = 256 * 1024) : buffer_limit_(buffer_limit) {}
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  // The endpoint's side, on any one thread.
  void send(AnswerHead head, std::string body);
  void start(AnswerHead head);
  bool write(std::string_view bytes);
  void finish();
  // Ends the reply after a failure: answered with head and body when
  // nothing was sent yet, else cut short (the client sees no proper end).
  // Nothing when the reply is already whole.
  void fail(AnswerHead head, std::string body);
  bool cancelled() const { return stop_.load(std::memory_order_relaxed); }
  // Set when the reply is cancelled: for loops that check it themselves.
  const std::atomic<bool>& stop_flag() const { return stop_; }

  // The connection's side.
  // notify is called (on the maker's thread) when there is something to take.
  void set_notify(std::function<void()> notify);
  void cancel(CancelReason reason);
  CancelReason cancel_reason() const;
  // What is ready: the head the first time it is there, then the body bytes
  // so far (their room given back by written). done: nothing will follow.
  struct Taken {
    bool has_head = false;
    AnswerHead head;
    bool streamed = false;
    size_t body_length = 0;   // of a whole answer
    std::string bytes;
    bool done = false;
    bool aborted = false;   // a streamed answer that failed: end it unfinished
  };
  Taken take();
  void written(size_t bytes);

 private:
  void notify_locked(std::unique_lock<std::mutex>& hold);

  const size_t buffer_limit_;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  std::condition_variable room_;
  std::function<void()> notify_;
  CancelReason reason_ = CancelReason::none;
  bool has_head_ = false;
  bool head_taken_ = false;
  AnswerHead head_;
  bool streamed_ = false;
  size_t body_length_ = 0;
  std::string pending_;
  size_t unwritten_ = 0;   // taken or pending, not yet written
  bool finished_ = false;
  bool aborted_ = false;
};
