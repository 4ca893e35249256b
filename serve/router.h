// The service's table of endpoints: a path and a method lead to a handler,
// which answers through a Reply. A path the table does not know is 404, a
// method it does not take there 405 with Allow, OPTIONS 204 with Allow;
// refusals are composed in one place (answer_refusal, as problem documents,
// serve/problems.h) and every answer passes the head hooks, so that a header
// for every answer (cross-origin rules) is added once, and every exchange
// ends in the done hooks (the access log).
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "serve/http_message.h"

// Where a handler runs: quick ones (a health check, the metrics) on the
// connection's own thread, at once, so that they are answered however busy
// the workers are; the others on a worker, queued.
enum class HandlerRun { inline_now, worker };

using Handler = std::function<void(const HttpRequest&, Reply&)>;

// A refusal given from a request's head, before its body is read, with the
// headers it adds.
struct HeadRefusal {
  RequestError error;
  HeaderList headers;
};

struct EndpointEntry {
  std::string method;   // "GET" (HEAD is answered too, without the body), "POST"
  std::string path;     // ending in "/": every path below it
  HandlerRun run = HandlerRun::worker;
  Handler handler;
  // A look at the head (its Content-Type, say) whose refusal is answered at
  // once, whatever the body; null: none.
  std::function<std::optional<HeadRefusal>(const HttpRequest&)> check_head = nullptr;
};

// A request matched against the table.
struct RouteMatch {
  const EndpointEntry* entry = nullptr;   // null: refused
  RequestError refusal;                   // 404 or 405
  std::string allow;                      // the methods of the path, for a 405 or OPTIONS
};

// How an exchange ended, for the done hooks: the status answered (0 when
// none was), the body bytes written, the time from the request's head to
// its answer's last byte, and why its work was stopped, if it was.
struct ExchangeRecord {
  int status = 0;
  uint64_t body_bytes = 0;
  double seconds = 0;
  CancelReason cancelled = CancelReason::none;
};

class Router {
 public:
  Router();
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;
  void add(EndpointEntry entry);
  // The handler of GET and HEAD on every path the table does not know
  // (instead of 404). Another method there is 404 unless knows(path), then
  // 405 (OPTIONS 204), as on the table's paths.
  void set_fallback(EndpointEntry entry, std::function<bool(const std::string&)> knows);
  RouteMatch match(const HttpRequest& request) const;
  // Runs the hooks over an answer's head before it is written.
  void add_head_hook(std::function<void(const HttpRequest&, AnswerHead&)> hook);
  void apply_head_hooks(const HttpRequest& request, AnswerHead& head) const;
  // Runs the hooks once an exchange has ended, on the connection's thread;
  // they must not wait.
  void add_done_hook(std::function<void(const HttpRequest&, const ExchangeRecord&)> hook);
  void apply_done_hooks(const HttpRequest& request, const ExchangeRecord& record) const;

 private:
  std::vector<EndpointEntry> entries_;
  std::optional<EndpointEntry> fallback_;
  std::function<bool(const std::string&)> fallback_knows_;
  EndpointEntry options_;   // OPTIONS on a path of the table
  std::vector<std::function<void(const HttpRequest&, AnswerHead&)>> head_hooks_;
  std::vector<std::function<void(const HttpRequest&, const ExchangeRecord&)>> done_hooks_;
};

// A refusal as the service answers it: a problem document (RFC 9457) with
// the status, the texts, and the operator message code and stop where known.
// A 405 names the methods allowed, a 503 when to come back.
AnswerHead refusal_head(const RequestError& error, HeaderList extra = {});
std::string refusal_body(const RequestError& error);
void answer_refusal(Reply& reply, const RequestError& error, HeaderList extra = {});
constexpr const char* kJsonType = "application/json";
