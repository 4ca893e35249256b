/*
 * Turns the --cors value into a policy and adds the matching headers to an answer. parse_cors
 * splits the list, puts each part in small letters and lets origin_form accept or refuse it, so a
 * policy holds only well-formed origins in small letters. add_cors_headers lowers the request's
 * Origin the same way and compares whole strings. It must run once the answer has its status and
 * its Allow header, because it reads both.
 */
#include "serve/cors.h"

namespace {

// Changes ASCII letters only, whatever the locale: 'A' is 65 and becomes 97, 'a'.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// scheme://host[:port] as a browser sends it in Origin: http or https, a
// host of letters, digits, "-", "." (or an IPv6 address in brackets), an
// optional port, nothing after.
bool origin_form(const std::string& origin) {
  size_t at = 0;
  if (origin.rfind("http://", 0) == 0) {
    at = 7;
  } else if (origin.rfind("https://", 0) == 0) {
    at = 8;
  } else {
    return false;
  }
  const size_t host_start = at;
  if (at < origin.size() && origin[at] == '[') {
    const size_t close = origin.find(']', at);
    if (close == std::string::npos) return false;
    for (size_t i = at + 1; i < close; ++i) {
      const char c = origin[i];
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.')) return false;
    }
    at = close + 1;
  } else {
    while (at < origin.size()) {
      const char c = origin[at];
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) break;
      ++at;
    }
  }
  if (at == host_start) return false;
  if (at < origin.size() && origin[at] == ':') {
    const size_t digits = ++at;
    long port = 0;
    // Stopping once port passes 65535 keeps a long run of digits from overflowing: 99999 is
    // refused by the check below.
    while (at < origin.size() && origin[at] >= '0' && origin[at] <= '9' && port <= 65535)
      port = port * 10 + (origin[at++] - '0');
    if (at == digits || port > 65535) return false;
  }
  // Anything left over, such as a final "/", makes the origin refused.
  return at == origin.size();
}

// A list of header names as a preflight asks for them: tokens separated by
// commas and blanks.
bool header_list_form(std::string_view text) {
  // The list is sent back in the answer, so its length is bounded, and the loop's small set of
  // characters keeps out line ends that would start another header.
  if (text.size() > 512) return false;
  for (char c : text) {
    const bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    if (!token && c != ',' && c != ' ') return false;
  }
  return true;
}

}   // namespace

std::optional<CorsPolicy> parse_cors(std::string_view text) {
  CorsPolicy policy;
  size_t begin = 0;
  // The <= gives an empty text, or one ending in a comma, a last empty part, which origin_form
  // refuses. For "*," begin reaches 2, the size, and the result is nullopt.
  while (begin <= text.size()) {
    size_t end = text.find(',', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(begin, end - begin);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    begin = end + 1;
    if (part == "*") {
      policy.any_origin = true;
      continue;
    }
    std::string origin = lower(part);
    if (!origin_form(origin)) return std::nullopt;
    policy.origins.push_back(std::move(origin));
  }
  return policy;
}

void add_cors_headers(const CorsPolicy& policy, const HttpRequest& request, AnswerHead& head) {
  if (!policy.enabled()) return;
  // Without the 204 status or the requested method, OPTIONS is treated as an ordinary request.
  const bool preflight = request.method == "OPTIONS" &&
                         !request.header("Access-Control-Request-Method").empty() &&
                         head.status == 204;
  // An answer that depends on the Origin says so, for the caches between.
  if (preflight) {
    head.headers.emplace_back(
        "Vary", "Origin, Access-Control-Request-Method, Access-Control-Request-Headers");
  } else if (!policy.any_origin) {
    head.headers.emplace_back("Vary", "Origin");
  }
  const std::string_view origin = request.header("Origin");
  // Vary is already added by now, so a cache also learns of it from an answer to a request without
  // an Origin.
  if (origin.empty()) return;
  bool allowed = policy.any_origin;
  const std::string asked = lower(origin);
  for (const std::string& known : policy.origins) allowed = allowed || asked == known;
  if (!allowed) return;
  // Sends back the Origin as the browser spelled it, not the lowered copy.
  head.headers.emplace_back("Access-Control-Allow-Origin",
                            policy.any_origin ? std::string("*") : std::string(origin));
  if (!preflight) {
    head.headers.emplace_back("Access-Control-Expose-Headers", "Retry-After, Allow");
    return;
  }
  std::string methods;
  for (const auto& [name, value] : head.headers)
    if (name == "Allow") methods = value;
  head.headers.emplace_back("Access-Control-Allow-Methods", methods);
  // The service reads Content-Type and Accept and ignores other headers, so
  // whatever a page asks to send may be sent.
  const std::string_view wanted = request.header("Access-Control-Request-Headers");
  // A list of another form only leaves this header out; the rest of the preflight's answer still
  // goes.
  if (!wanted.empty() && header_list_form(wanted))
    head.headers.emplace_back("Access-Control-Allow-Headers", std::string(wanted));
  head.headers.emplace_back("Access-Control-Max-Age", std::to_string(kPreflightSeconds));
}
