/*
 * Finds the endpoint for a request's path and method, or the refusal to answer with, and builds
 * the heads and bodies of refusals. Registered entries are tried in the order they were added, and
 * the fallback comes in only when none takes the path. A match points into the router, which must
 * therefore outlive it.
 */
#include "serve/router.h"

#include "serve/problems.h"

namespace {

// A path ending in a slash takes everything below it: "/a/" takes "/a/b" but not "/a", while "/a"
// takes only itself.
bool takes(const EndpointEntry& entry, const std::string& path) {
  if (!entry.path.empty() && entry.path.back() == '/') return path.rfind(entry.path, 0) == 0;
  return entry.path == path;
}

}   // namespace

Router::Router() {
  // OPTIONS says which methods a path takes; a preflight's own headers are
  // added by the cross-origin rules' head hook.
  options_ = {"OPTIONS", "", HandlerRun::inline_now,
              [this](const HttpRequest& request, Reply& res) {
                AnswerHead head;
                head.status = 204;
                // Matching again collects the path's methods; the handler captures this, so the
                // router must stay where it was built.
                head.headers.emplace_back("Allow", match(request).allow);
                res.send(std::move(head), "");
              }};
}

void Router::add(EndpointEntry entry) { entries_.push_back(std::move(entry)); }

void Router::set_fallback(EndpointEntry entry, std::function<bool(const std::string&)> knows) {
  fallback_ = std::move(entry);
  fallback_knows_ = std::move(knows);
}

RouteMatch Router::match(const HttpRequest& request) const {
  RouteMatch match;
  const std::string& method = request.method == "HEAD" ? std::string("GET") : request.method;
  for (const EndpointEntry& entry : entries_) {
    if (!takes(entry, request.path)) continue;
    // The first entry wins, but the loop goes on so that Allow gathers the methods of every entry
    // taking the path.
    if (entry.method == method && match.entry == nullptr) match.entry = &entry;
    if (!match.allow.empty()) match.allow += ", ";
    match.allow += entry.method == "GET" ? "GET, HEAD" : entry.method;
  }
  if (match.allow.empty()) {
    // A GET reaches the fallback without asking fallback_knows_, which only decides between 404
    // and 405 or OPTIONS for other methods.
    if (fallback_ && method == "GET") {
      match.entry = &*fallback_;
      return match;
    }
    if (!fallback_ || !fallback_knows_ || !fallback_knows_(request.path)) {
      match.refusal = refusal(404, "Not Found");
      return match;
    }
    match.allow = "GET, HEAD";
  }
  match.allow += ", OPTIONS";
  if (match.entry == nullptr && method == "OPTIONS") match.entry = &options_;
  if (match.entry == nullptr) {
    // A POST to a path with only a GET entry gets 405 and "GET, HEAD, OPTIONS"; the cuts bound how
    // much of the request is echoed.
    match.refusal = refusal(405, "Method Not Allowed",
                            request.path.substr(0, 80) + " takes " + match.allow + ", not " +
                                request.method.substr(0, 20) + ".");
  }
  return match;
}

void Router::add_head_hook(std::function<void(const HttpRequest&, AnswerHead&)> hook) {
  head_hooks_.push_back(std::move(hook));
}

void Router::apply_head_hooks(const HttpRequest& request, AnswerHead& head) const {
  for (const auto& hook : head_hooks_) hook(request, head);
}

void Router::add_done_hook(std::function<void(const HttpRequest&, const ExchangeRecord&)> hook) {
  done_hooks_.push_back(std::move(hook));
}

void Router::apply_done_hooks(const HttpRequest& request, const ExchangeRecord& record) const {
  for (const auto& hook : done_hooks_) hook(request, record);
}

AnswerHead refusal_head(const RequestError& error, HeaderList extra) {
  AnswerHead head;
  head.status = error.status;
  head.content_type = kProblemType;
  head.headers = std::move(extra);
  // A client told to wait is told how long: a second, then it may try again.
  if (error.status == 503) head.headers.emplace_back("Retry-After", "1");
  return head;
}

std::string refusal_body(const RequestError& error) { return problem_body(error); }

void answer_refusal(Reply& reply, const RequestError& error, HeaderList extra) {
  reply.send(refusal_head(error, std::move(extra)), refusal_body(error));
}
