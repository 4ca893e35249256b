// The framing of requests on a connection, apart from the connection: the
// bytes a client has sent so far go in, and out come a request's head, its
// whole body, or the refusal that ends the connection. Every limit is
// counted on the bytes before the parser keeps anything of them, so a head
// or a body over its limit costs no more than the limit.
//
// The parser underneath is Boost.Beast's (boost/beast/http); its rules are
// tightened where a request could be read two ways: Host is required of
// HTTP/1.1 and may be given once, Transfer-Encoding must be "chunked" alone,
// Content-Length must be digits and agree with any other (the parser's own
// rules), a compressed body is refused, and nothing is read until the
// connection closes. Requests come one after another on the same bytes
// (pipelined): a request's end is exactly where the next begins.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "serve/http_message.h"

struct FrameLimits {
  size_t max_line = 8192;    // the request line, and each header line
  size_t max_head = 32768;   // the whole head
  size_t max_headers = 100;
  size_t max_body = 1u << 20;   // whatever its framing
};

class RequestFramer {
 public:
  enum class Step {
    more,       // every byte given was taken; more are needed
    head,       // the head is read: request() has it (no body yet)
    complete,   // the body too: take_request()
    refused,    // refusal() says why; the connection ends after it
  };

  explicit RequestFramer(const FrameLimits& limits);
  ~RequestFramer();
  RequestFramer(const RequestFramer&) = delete;
  RequestFramer& operator=(const RequestFramer&) = delete;

  // Reads from the bytes received and not yet taken (the caller drops the
  // first *used of them, and gives the rest again with what comes next).
  // After head, call read_body() to go on to the body, if any.
  Step put(std::string_view bytes, size_t* used);
  void read_body();

  // The head, once read; with its body once complete.
  const HttpRequest& request() const { return request_; }
  HttpRequest take_request();
  // What the head says of the body.
  bool has_body() const;
  std::optional<uint64_t> content_length() const;   // none when chunked or bodiless
  bool expects_continue() const { return expects_continue_; }
  const RequestError& refusal() const { return refusal_; }
  // Whether any byte of a request has been taken (a client that has begun
  // one is on the head's deadline, one that has not on the idle timeout).
  bool started() const { return started_; }

  // Ready for the next request on the connection.
  void reset();

 private:
  struct Parsers;
  Step refuse(int status, std::string message);
  Step check_head();
  Step refuse_version(std::string_view head);
  std::optional<Step> scan_head(std::string_view bytes);

  FrameLimits limits_;
  std::unique_ptr<Parsers> parsers_;
  HttpRequest request_;
  RequestError refusal_;
  bool in_body_ = false;
  bool started_ = false;
  bool expects_continue_ = false;
  // The scan of the head's lines, on the bytes given so far.
  size_t scanned_ = 0;
  size_t line_start_ = 0;
  size_t lines_ = 0;
  bool head_end_seen_ = false;
};
