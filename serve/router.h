// The service's table of endpoints: a path and a method lead to a handler,
// which answers through a Reply. A path the table does not know is 404, a
// method it does not take there 405 with Allow; refusals are composed in one
// place (answer_refusal) and every answer passes the head hooks, so that a
// header for every answer (logging, cross-origin rules) is added once.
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

struct EndpointEntry {
  std::string method;   // "GET" (HEAD is answered too, without the body), "POST"
  std::string path;
  HandlerRun run = HandlerRun::worker;
  Handler handler;
};

// A request matched against the table.
struct RouteMatch {
  const EndpointEntry* entry = nullptr;   // null: refused
  RequestError refusal;                   // 404 or 405
  std::string allow;                      // the methods of the path, for a 405
};

class Router {
 public:
  void add(EndpointEntry entry);
  // The handler of every path the table does not know (instead of 404); its
  // method and path are not looked at.
  void set_fallback(EndpointEntry entry);
  RouteMatch match(const HttpRequest& request) const;
  // Runs the hooks over an answer's head before it is written.
  void add_head_hook(std::function<void(const HttpRequest&, AnswerHead&)> hook);
  void apply_head_hooks(const HttpRequest& request, AnswerHead& head) const;

 private:
  std::vector<EndpointEntry> entries_;
  std::optional<EndpointEntry> fallback_;
  std::vector<std::function<void(const HttpRequest&, AnswerHead&)>> head_hooks_;
};

// A refusal as the service answers it: JSON with the status, the text, and
// the operator message code and stop where known. A 405 names the methods
// allowed, a 503 when to come back.
AnswerHead refusal_head(const RequestError& error, HeaderList extra = {});
std::string refusal_body(const RequestError& error);
void answer_refusal(Reply& reply, const RequestError& error, HeaderList extra = {});
// A JSON text as every JSON answer ends: one line.
constexpr const char* kJsonType = "application/json";
