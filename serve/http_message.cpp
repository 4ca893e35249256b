/*
 * Builds the text of an answer's head and passes an answer from the thread that makes it to the
 * one that sends it. All state of a reply but its stop flag is guarded by one mutex. An endpoint
 * calls send, or start, write and finish; these wake the connection through the callback, which
 * leads it to take and later to written. Only written gives room back, so a slow client holds up a
 * streaming worker.
 */
#include "serve/http_message.h"

namespace {

// Folds ASCII letters only, whatever the locale: 'A' (65) becomes 'a' (97). Other bytes must match
// exactly.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

}   // namespace

const char* reason_phrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 417: return "Expectation Failed";
    case 422: return "Unprocessable Entity";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
  }
}

// The view points into headers, so it must not outlive the request or a change to them. A missing
// header and an empty one look the same.
std::string_view HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (same_name(key, name)) return value;
  return {};
}

std::string compose_head(const AnswerHead& head, bool streamed, size_t body_length, bool close) {
  std::string out = "HTTP/1.1 " + std::to_string(head.status) + " " + reason_phrase(head.status) +
                    "\r\n";
  if (!head.content_type.empty()) out += "Content-Type: " + head.content_type + "\r\n";
  for (const auto& [name, value] : head.headers) out += name + ": " + value + "\r\n";
  if (streamed)
    out += "Transfer-Encoding: chunked\r\n";
  else if (head.status != 304)   // a 304 has no body, nor the length of one
    out += "Content-Length: " + std::to_string(body_length) + "\r\n";
  if (close) out += "Connection: close\r\n";
  out += "\r\n";
  return out;
}

// The callback is copied under the lock and run outside it, so it may call back into the reply,
// whose mutex is not recursive. The lock is gone on return, so callers touch no field afterwards.
void Reply::notify_locked(std::unique_lock<std::mutex>& hold) {
  std::function<void()> notify = notify_;
  hold.unlock();
  if (notify) notify();
}

void Reply::send(AnswerHead head, std::string body) {
  std::unique_lock<std::mutex> hold(lock_);
  if (has_head_ || reason_ != CancelReason::none) return;
  has_head_ = true;
  head_ = std::move(head);
  body_length_ = body.size();
  unwritten_ += body.size();
  pending_ = std::move(body);
  finished_ = true;
  notify_locked(hold);
}

void Reply::start(AnswerHead head) {
  std::unique_lock<std::mutex> hold(lock_);
  if (has_head_ || reason_ != CancelReason::none) return;
  has_head_ = true;
  streamed_ = true;
  head_ = std::move(head);
  notify_locked(hold);
}

bool Reply::write(std::string_view bytes) {
  std::unique_lock<std::mutex> hold(lock_);
  // Waits while the connection has a full buffer's worth to write; a piece
  // larger than the buffer goes in whole once the buffer is empty.
  room_.wait(hold, [&] {
    // With a limit of 262144 and 200000 unwritten, a piece of 100000 waits, as 300000 is over.
    return reason_ != CancelReason::none || unwritten_ == 0 ||
           unwritten_ + bytes.size() <= buffer_limit_;
  });
  if (reason_ != CancelReason::none || !streamed_ || finished_) return false;
  pending_.append(bytes);
  unwritten_ += bytes.size();
  notify_locked(hold);
  return true;
}

void Reply::finish() {
  std::unique_lock<std::mutex> hold(lock_);
  if (finished_ || !streamed_) return;
  finished_ = true;
  notify_locked(hold);
}

void Reply::fail(AnswerHead head, std::string body) {
  std::unique_lock<std::mutex> hold(lock_);
  if (finished_ || reason_ != CancelReason::none) return;
  if (!has_head_) {
    // send takes the same mutex, so it must be free first. send checks the state again, so an
    // answer begun in between wins.
    hold.unlock();
    send(std::move(head), std::move(body));
    return;
  }
  aborted_ = true;
  finished_ = true;
  notify_locked(hold);
}

void Reply::set_notify(std::function<void()> notify) {
  std::unique_lock<std::mutex> hold(lock_);
  notify_ = std::move(notify);
  const bool ready = has_head_;
  // Catches up on an answer made before the callback was set.
  if (ready) notify_locked(hold);
}

void Reply::cancel(CancelReason reason) {
  std::lock_guard<std::mutex> hold(lock_);
  // The first reason stays, and a reply wholly written can't be cancelled.
  if (reason_ != CancelReason::none || (finished_ && unwritten_ == 0 && head_taken_)) return;
  reason_ = reason;
  // The callback may own the connection that owns this reply; dropping it breaks that cycle.
  notify_ = nullptr;
  stop_.store(true, std::memory_order_relaxed);
  room_.notify_all();
}

CancelReason Reply::cancel_reason() const {
  std::lock_guard<std::mutex> hold(lock_);
  return reason_;
}

Reply::Taken Reply::take() {
  std::lock_guard<std::mutex> hold(lock_);
  Taken taken;
  if (aborted_) {
    taken.aborted = true;
    return taken;
  }
  if (!has_head_ || reason_ != CancelReason::none) return taken;
  if (!head_taken_) {
    head_taken_ = true;
    taken.has_head = true;
    taken.head = head_;
    taken.streamed = streamed_;
    taken.body_length = body_length_;
  }
  // These bytes still count in unwritten_ until written reports them.
  taken.bytes = std::move(pending_);
  // A moved-from string has unspecified contents.
  pending_.clear();
  taken.done = finished_;
  return taken;
}

void Reply::written(size_t bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  // Stops at zero, as the unsigned count would otherwise wrap.
  unwritten_ = bytes < unwritten_ ? unwritten_ - bytes : 0;
  room_.notify_all();
}
