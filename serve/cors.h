// Cross-origin rules (CORS): which web pages of other origins may call the
// service from a browser. None by default; --cors names the origins, or "*"
// for any. An answer to an allowed origin says so (Access-Control-Allow-
// Origin) and lets the page read Retry-After and Allow; a preflight (OPTIONS
// with Access-Control-Request-Method) is told the path's methods, the
// headers it may send and how long to keep the answer. The service takes no
// credentials, so none are allowed.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serve/http_message.h"

// How long a browser may keep a preflight's answer (Chromium keeps it at
// most this long).
constexpr int kPreflightSeconds = 7200;

struct CorsPolicy {
  bool any_origin = false;            // "*"
  std::vector<std::string> origins;   // "https://dispatch.example.com", small letters
  bool enabled() const { return any_origin || !origins.empty(); }
};

// The value of --cors: "*", or origins (scheme://host[:port], http or
// https, no path) separated by commas; nullopt when a part is none.
std::optional<CorsPolicy> parse_cors(std::string_view text);

// Adds the cross-origin headers that the answer (head) to request needs.
void add_cors_headers(const CorsPolicy& policy, const HttpRequest& request, AnswerHead& head);
