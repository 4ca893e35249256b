// The service's framing of requests, as a client's bytes reach it: the same
// bytes given whole, a byte at a time (the slowest client), and cut where the
// input's first byte says, must give the same requests in the same order
// (pipelined) and the same refusal, each within its limits, and never take a
// byte that was not given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "serve/http_framing.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Small limits, so that the fuzzer reaches them.
FrameLimits limits() {
  FrameLimits l;
  l.max_line = 64;
  l.max_head = 256;
  l.max_headers = 6;
  l.max_body = 128;
  return l;
}

// What the framer made of the bytes: each request (method, target, body,
// header count) or the refusal, in order.
std::vector<std::string> frame(std::string_view input, size_t piece) {
  const FrameLimits l = limits();
  RequestFramer framer(l);
  std::vector<std::string> events;
  std::string pending;
  size_t at = 0;
  while (at < input.size()) {
    const size_t n = piece < input.size() - at ? piece : input.size() - at;
    pending.append(input.substr(at, n));
    at += n;
    while (true) {
      size_t used = 0;
      const RequestFramer::Step step = framer.put(pending, &used);
      require(used <= pending.size());
      pending.erase(0, used);
      if (step == RequestFramer::Step::more) break;
      if (step == RequestFramer::Step::refused) {
        const int status = framer.refusal().status;
        require(status == 400 || status == 413 || status == 414 || status == 415 || status == 417 ||
                status == 431 || status == 501 || status == 505);
        events.push_back("refused " + std::to_string(status) + " " + framer.refusal().message);
        return events;
      }
      if (step == RequestFramer::Step::head) {
        const HttpRequest& head = framer.request();
        require(!head.target.empty() && head.target[0] == '/');
        require(head.version == 10 || head.version == 11);
        require(head.headers.size() <= l.max_headers);
        require(framer.content_length().value_or(0) <= l.max_body);
        framer.read_body();
        continue;
      }
      const HttpRequest request = framer.take_request();
      require(request.body.size() <= l.max_body);
      events.push_back(request.method + " " + request.target + " " +
                       std::to_string(request.headers.size()) + " [" + request.body + "]");
      framer.reset();
    }
  }
  return events;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const size_t cut = 1 + data[0] % 32;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string> whole = frame(input, input.size() + 1);
  require(frame(input, 1) == whole);
  require(frame(input, cut) == whole);
  return 0;
}
