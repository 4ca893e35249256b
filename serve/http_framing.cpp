#include "serve/http_framing.h"

#include <boost/beast/http.hpp>

namespace http = boost::beast::http;

struct RequestFramer::Parsers {
  std::optional<http::request_parser<http::empty_body>> head;
  std::optional<http::request_parser<http::string_body>> body;
};

namespace {

std::string_view view(boost::beast::string_view text) { return {text.data(), text.size()}; }

std::string lower_trimmed(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  std::string out(text.substr(begin, end - begin));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

}   // namespace

RequestFramer::RequestFramer(const FrameLimits& limits)
    : limits_(limits), parsers_(std::make_unique<Parsers>()) {
  reset();
}

RequestFramer::~RequestFramer() = default;

void RequestFramer::reset() {
  parsers_->body.reset();
  parsers_->head.emplace();
  // The head's own limit is ours plus room for the line ends the scan
  // leaves out; the scan refuses first.
  parsers_->head->header_limit(static_cast<std::uint32_t>(limits_.max_head + 4));
  parsers_->head->body_limit(limits_.max_body);
  parsers_->head->eager(false);
  request_ = HttpRequest{};
  refusal_ = RequestError{};
  in_body_ = false;
  started_ = false;
  expects_continue_ = false;
  scanned_ = line_start_ = lines_ = 0;
  head_end_seen_ = false;
}

RequestFramer::Step RequestFramer::refuse(int status, std::string message) {
  refusal_ = ::refusal(status, std::move(message));
  return Step::refused;
}

// The head's lines as they arrive, before the parser sees them: a line, the
// count of lines or the whole head over its limit is refused at the byte
// that passes the limit, however the bytes were cut into reads.
std::optional<RequestFramer::Step> RequestFramer::scan_head(std::string_view bytes) {
  while (scanned_ < bytes.size() && !head_end_seen_) {
    const char c = bytes[scanned_++];
    if (scanned_ > limits_.max_head) return refuse(431, "Request Head Too Large");
    // Lines end in CR LF, and nothing else: a bare CR or LF is refused where
    // it stands, as the parser would refuse it (and no two readings of the
    // head can differ on where a line ends).
    const bool after_cr = scanned_ >= 2 && bytes[scanned_ - 2] == '\r';
    if (after_cr != (c == '\n')) return refuse(400, "Malformed Request");
    const size_t open = scanned_ - line_start_;   // this byte included
    if (c != '\n') {
      // A line's CR is not counted.
      if (open > limits_.max_line + 1 || (open == limits_.max_line + 1 && c != '\r'))
        return lines_ == 0 ? refuse(414, "Request Too Long") : refuse(431, "Header Line Too Long");
      continue;
    }
    const size_t length = open - 2;   // without its CR LF
    if (length == 0) {
      head_end_seen_ = true;
      break;
    }
    if (++lines_ > limits_.max_headers + 1) return refuse(431, "Too Many Headers");
    line_start_ = scanned_;
  }
  return std::nullopt;
}

// A request line the parser will not take: another version of HTTP is 505,
// anything else 400.
RequestFramer::Step RequestFramer::refuse_version(std::string_view head) {
  const std::string_view line = head.substr(0, head.find("\r\n"));
  const size_t space = line.rfind(' ');
  const std::string_view version = space == std::string_view::npos ? line : line.substr(space + 1);
  if (version.size() > 5 && version.substr(0, 5) == "HTTP/")
    return refuse(505, "HTTP Version Not Supported");
  return refuse(400, "Malformed Request");
}

RequestFramer::Step RequestFramer::check_head() {
  const auto& message = parsers_->head->get();
  request_.method = std::string(message.method_string());
  request_.target = std::string(message.target());
  request_.version = message.version();
  request_.keep_alive = message.keep_alive();
  int hosts = 0, codings = 0;
  std::string transfer, content_encoding, expect;
  for (const auto& field : message) {
    request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    switch (field.name()) {
      case http::field::host: ++hosts; break;
      case http::field::transfer_encoding:
        ++codings;
        transfer = lower_trimmed(view(field.value()));
        break;
      case http::field::content_encoding:
        content_encoding = lower_trimmed(view(field.value()));
        break;
      case http::field::expect: expect = lower_trimmed(view(field.value())); break;
      default: break;
    }
  }
  if (request_.version != 10 && request_.version != 11)
    return refuse(505, "HTTP Version Not Supported");
  if (request_.target.empty() || request_.target[0] != '/')
    return refuse(400, "Malformed Request Target");
  if (request_.version == 11 && hosts == 0) return refuse(400, "Host Required");
  if (hosts > 1) return refuse(400, "Host Given Twice");
  if (codings > 0) {
    // Chunked alone, and only where HTTP/1.1 defines it.
    if (codings > 1 || request_.version == 10 ||
        transfer.find("chunked") != transfer.rfind("chunked"))
      return refuse(400, "Malformed Transfer-Encoding");
    if (transfer != "chunked") return refuse(501, "Transfer-Encoding Not Supported");
  }
  if (!content_encoding.empty() && content_encoding != "identity")
    return refuse(415, "Compressed Bodies Not Accepted");
  if (!expect.empty()) {
    if (expect != "100-continue") return refuse(417, "Expectation Not Supported");
    expects_continue_ = has_body();
  }
  const size_t mark = request_.target.find('?');
  request_.path = decode_percent(std::string_view(request_.target).substr(0, mark), false);
  if (mark != std::string::npos) request_.params = decode_query(request_.target.substr(mark));
  return Step::head;
}

RequestFramer::Step RequestFramer::put(std::string_view bytes, size_t* used) {
  *used = 0;
  boost::beast::error_code ec;
  if (!in_body_) {
    // Empty lines before a request are passed over, as clients that end a
    // body with an extra line end expect.
    if (!started_) {
      while (*used < bytes.size() && (bytes[*used] == '\r' || bytes[*used] == '\n')) ++*used;
      bytes.remove_prefix(*used);
      if (bytes.empty()) return Step::more;
      started_ = true;
    }
    if (auto refused = scan_head(bytes)) return *refused;
    if (!head_end_seen_) return Step::more;
    const size_t taken = parsers_->head->put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
    *used += taken;
    // The parser may want bytes beyond a head whose version it cannot read:
    // either way the head is whole, and refused the same way.
    if ((ec == http::error::need_more && taken == 0) || ec == http::error::bad_version)
      return refuse_version(bytes);
    if (ec == http::error::body_limit) return refuse(413, "Body Too Large");
    if (ec == http::error::header_limit) return refuse(431, "Request Head Too Large");
    if (ec) return refuse(400, "Malformed Request");
    if (!parsers_->head->is_header_done()) return refuse(400, "Malformed Request");
    request_.received = std::chrono::steady_clock::now();
    return check_head();
  }
  auto& parser = *parsers_->body;
  while (!parser.is_done() && !bytes.empty()) {
    const size_t taken = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
    *used += taken;
    bytes.remove_prefix(taken);
    if (ec == http::error::need_more) break;
    if (ec == http::error::body_limit) return refuse(413, "Body Too Large");
    if (ec) return refuse(400, "Malformed Body");
    if (taken == 0) break;
  }
  if (!parser.is_done()) return Step::more;
  request_.body = std::move(parser.get().body());
  return Step::complete;
}

void RequestFramer::read_body() {
  in_body_ = true;
  parsers_->body.emplace(std::move(*parsers_->head));
  parsers_->body->body_limit(limits_.max_body);
  parsers_->head.reset();
}

HttpRequest RequestFramer::take_request() { return std::move(request_); }

bool RequestFramer::has_body() const {
  const auto& head = parsers_->head ? static_cast<const http::basic_parser<true>&>(*parsers_->head)
                                    : static_cast<const http::basic_parser<true>&>(*parsers_->body);
  return head.chunked() || head.content_length().value_or(0) > 0;
}

std::optional<uint64_t> RequestFramer::content_length() const {
  const auto& head = parsers_->head ? static_cast<const http::basic_parser<true>&>(*parsers_->head)
                                    : static_cast<const http::basic_parser<true>&>(*parsers_->body);
  if (head.chunked()) return std::nullopt;
  const auto length = head.content_length();
  if (!length) return std::nullopt;
  return *length;
}
