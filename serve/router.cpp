#include "serve/router.h"

#include <nlohmann/json.hpp>

void Router::add(EndpointEntry entry) { entries_.push_back(std::move(entry)); }

void Router::set_fallback(EndpointEntry entry) { fallback_ = std::move(entry); }

RouteMatch Router::match(const HttpRequest& request) const {
  RouteMatch match;
  const std::string& method = request.method == "HEAD" ? std::string("GET") : request.method;
  for (const EndpointEntry& entry : entries_) {
    if (entry.path != request.path) continue;
    if (entry.method == method) {
      match.entry = &entry;
      return match;
    }
    if (!match.allow.empty()) match.allow += ", ";
    match.allow += entry.method == "GET" ? "GET, HEAD" : entry.method;
  }
  if (match.allow.empty() && fallback_) {
    match.entry = &*fallback_;
    return match;
  }
  match.refusal = match.allow.empty() ? refusal(404, "Not Found")
                                      : refusal(405, "Method Not Allowed");
  return match;
}

void Router::add_head_hook(std::function<void(const HttpRequest&, AnswerHead&)> hook) {
  head_hooks_.push_back(std::move(hook));
}

void Router::apply_head_hooks(const HttpRequest& request, AnswerHead& head) const {
  for (const auto& hook : head_hooks_) hook(request, head);
}

AnswerHead refusal_head(const RequestError& error, HeaderList extra) {
  AnswerHead head;
  head.status = error.status;
  head.content_type = kJsonType;
  head.headers = std::move(extra);
  // A client told to wait is told how long: a second, then it may try again.
  if (error.status == 503) head.headers.emplace_back("Retry-After", "1");
  return head;
}

std::string refusal_body(const RequestError& error) {
  nlohmann::ordered_json body = {{"status", error.status}, {"message", error.message}};
  if (error.code != 0) body["code"] = error.code;
  if (error.stop >= 0) body["stop"] = error.stop;
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

void answer_refusal(Reply& reply, const RequestError& error, HeaderList extra) {
  reply.send(refusal_head(error, std::move(extra)), refusal_body(error));
}
