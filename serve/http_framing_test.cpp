// The framing of requests on the bytes a client sends: every case given
// whole and a byte at a time, with the same outcome both ways.
#include "serve/http_framing.h"

#include <gtest/gtest.h>

#include "serve/http_message.h"
#include "serve/router.h"

namespace {

// Each request as "METHOD TARGET [BODY]", or the refusal as "STATUS MESSAGE";
// "+continue" after a head that expects "100 Continue".
std::vector<std::string> frame(const std::string& input, size_t piece) {
  RequestFramer framer{FrameLimits{}};
  std::vector<std::string> events;
  std::string pending;
  for (size_t at = 0; at < input.size(); at += piece) {
    pending += input.substr(at, piece);
    while (true) {
      size_t used = 0;
      const RequestFramer::Step step = framer.put(pending, &used);
      pending.erase(0, used);
      if (step == RequestFramer::Step::more) break;
      if (step == RequestFramer::Step::refused) {
        events.push_back(std::to_string(framer.refusal().status) + " " + framer.refusal().message);
        return events;
      }
      if (step == RequestFramer::Step::head) {
        if (framer.expects_continue()) events.push_back("+continue");
        framer.read_body();
        continue;
      }
      const HttpRequest request = framer.take_request();
      events.push_back(request.method + " " + request.target + " [" + request.body + "]");
      framer.reset();
    }
  }
  return events;
}

std::string get(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n";
}

TEST(HttpFraming, RequestsAreFramedExactlyOrRefused) {
  const std::string host = "Host: x\r\n";
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"a request", get("/healthz"), {"GET /healthz []"}},
      {"pipelined, in order",
       get("/a") + get("/b") + get("/c"),
       {"GET /a []", "GET /b []", "GET /c []"}},
      {"a body by its length, then the next request",
       "POST /v1/batch HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\n15201" + get("/b"),
       {"POST /v1/batch [15201]", "GET /b []"}},
      {"a GET's body is its body, not a request",
       "GET /a HTTP/1.1\r\n" + host + "Content-Length: 22\r\n\r\nGET /evil HTTP/1.1\r\n\r\n" +
           get("/b"),
       {"GET /a [GET /evil HTTP/1.1\r\n\r\n]", "GET /b []"}},
      {"chunked",
       "POST /p HTTP/1.1\r\n" + host +
           "Transfer-Encoding: chunked\r\n\r\n5\r\n15201\r\n6;x=y\r\n 19103\r\n0\r\n\r\n" +
           get("/b"),
       {"POST /p [15201 19103]", "GET /b []"}},
      {"the same length twice",
       "POST /p HTTP/1.1\r\n" + host + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nok",
       {"POST /p [ok]"}},
      {"an empty line before a request is passed over", "\r\n" + get("/a"), {"GET /a []"}},
      {"HTTP/1.0 needs no Host", "GET /a HTTP/1.0\r\n\r\n", {"GET /a []"}},
      {"a header that holds a request is a header",
       "GET /a HTTP/1.1\r\n" + host + "X: " + std::string(4080, 'x') + "GET /evil HTTP/1.1\r\n\r\n",
       {"GET /a []"}},
      {"Expect: 100-continue within the limit",
       "POST /p HTTP/1.1\r\n" + host + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\nok",
       {"+continue", "POST /p [ok]"}},
      {"no Host", "GET /a HTTP/1.1\r\n\r\n", {"400 Host Required"}},
      {"two Hosts", "GET /a HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", {"400 Host Given Twice"}},
      {"two lengths",
       "POST /p HTTP/1.1\r\n" + host + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n",
       {"400 Malformed Request"}},
      {"a length with a sign",
       "POST /p HTTP/1.1\r\n" + host + "Content-Length: +15\r\n\r\n",
       {"400 Malformed Request"}},
      {"a length with letters",
       "POST /p HTTP/1.1\r\n" + host + "Content-Length: 15abc\r\n\r\n",
       {"400 Malformed Request"}},
      {"a length and chunked",
       "POST /p HTTP/1.1\r\n" + host + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
       {"400 Malformed Request"}},
      {"chunked and a length",
       "POST /p HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n",
       {"400 Malformed Request"}},
      {"chunked twice",
       "POST /p HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked, chunked\r\n\r\n",
       {"400 Malformed Transfer-Encoding"}},
      {"another coding",
       "POST /p HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip\r\n\r\n",
       {"501 Transfer-Encoding Not Supported"}},
      {"chunked in HTTP/1.0",
       "POST /p HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n",
       {"400 Malformed Transfer-Encoding"}},
      {"a chunk size that is not hex",
       "POST /p HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n",
       {"400 Malformed Body"}},
      {"a chunk size with a sign",
       "POST /p HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n+2\r\nab\r\n0\r\n\r\n",
       {"400 Malformed Body"}},
      {"a compressed body",
       "POST /p HTTP/1.1\r\n" + host + "Content-Encoding: br\r\nContent-Length: 1\r\n\r\nx",
       {"415 Compressed Bodies Not Accepted"}},
      {"a length over the limit, refused before the body",
       "POST /p HTTP/1.1\r\n" + host + "Content-Length: 50000000\r\n\r\n",
       {"413 Body Too Large"}},
      {"Expect: 100-continue over the limit",
       "POST /p HTTP/1.1\r\n" + host + "Expect: 100-continue\r\nContent-Length: 50000000\r\n\r\n",
       {"413 Body Too Large"}},
      {"a chunked body over the limit",
       "POST /p HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n200000\r\n" +
           std::string(100, 'x'),
       {"413 Body Too Large"}},
      {"another expectation",
       "GET /a HTTP/1.1\r\n" + host + "Expect: later\r\n\r\n",
       {"417 Expectation Not Supported"}},
      {"a request line over its limit", "GET /" + std::string(9000, 'a'), {"414 Request Too Long"}},
      {"a header line over its limit",
       "GET /a HTTP/1.1\r\nX: " + std::string(9000, 'a'),
       {"431 Header Line Too Long"}},
      {"a head over its limit",
       "GET /a HTTP/1.1\r\n" +
           [] {
             std::string lines;
             for (int i = 0; i < 10; ++i)
               lines += "X" + std::to_string(i) + ": " + std::string(4000, 'a') + "\r\n";
             return lines;
           }(),
       {"431 Request Head Too Large"}},
      {"too many headers",
       "GET /a HTTP/1.1\r\n" +
           [] {
             std::string lines;
             for (int i = 0; i < 101; ++i) lines += "X" + std::to_string(i) + ": a\r\n";
             return lines;
           }(),
       {"431 Too Many Headers"}},
      {"HTTP/2.0", "GET /a HTTP/2.0\r\n" + host + "\r\n", {"505 HTTP Version Not Supported"}},
      {"an absolute target",
       "GET http://x/a HTTP/1.1\r\n" + host + "\r\n",
       {"400 Malformed Request Target"}},
      {"not HTTP", "\x16\x03\x01\x02\x01\xfc\x03\x03\r\n\r\n", {"400 Malformed Request"}},
      {"a bare line feed", "GET /a HTTP/1.1\nHost: x\n\n", {"400 Malformed Request"}},
      {"a bare carriage return", "GET /a HTTP/1.1\r\nHost: x\rX: y\r\n\r\n", {"400 Malformed Request"}},
      {"a space before the colon",
       "GET /a HTTP/1.1\r\nHost : x\r\n\r\n",
       {"400 Malformed Request"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frame(c.input, c.input.size()), c.events);
    EXPECT_EQ(frame(c.input, 1), c.events);
  }
}

TEST(HttpFraming, TheRequestIsDecoded) {
  RequestFramer framer{FrameLimits{}};
  const std::string input =
      "GET /v1/%72oute?stops=15201,PITTSBURGH+PA&type=shortest HTTP/1.1\r\n"
      "Host: x\r\nConnection: close\r\nAccept: text/plain\r\n\r\n";
  size_t used = 0;
  ASSERT_EQ(framer.put(input, &used), RequestFramer::Step::head);
  EXPECT_EQ(used, input.size());
  const HttpRequest& request = framer.request();
  EXPECT_EQ(request.path, "/v1/route");
  EXPECT_EQ(request.params.find("stops")->second, "15201,PITTSBURGH PA");
  EXPECT_EQ(request.header("accept"), "text/plain");
  EXPECT_FALSE(request.keep_alive);
  EXPECT_FALSE(framer.has_body());
}

TEST(HttpAnswers, HeadsAndRefusalsAreFormedInOnePlace) {
  AnswerHead head = refusal_head(refusal(503, "Service Busy"));
  EXPECT_EQ(compose_head(head, false, 10, true),
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/problem+json\r\n"
            "Retry-After: 1\r\nContent-Length: 10\r\nConnection: close\r\n\r\n");
  head = AnswerHead{200, "text/plain", {}};
  EXPECT_EQ(compose_head(head, true, 0, false),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n");
  RequestError error = refusal(404, "Zip Code Not Found");
  error.code = 7;
  error.stop = 1;
  EXPECT_EQ(refusal_body(error),
            "{\"type\":\"/v1/problems/zip-code-not-found\",\"title\":\"Zip Code Not Found\","
            "\"status\":404,\"detail\":\"Zip Code Not Found\",\"message\":\"Zip Code Not Found\","
            "\"code\":7,\"stop\":1}\n");
}

TEST(HttpRouter, UnknownPathsAre404AndOtherMethods405WithAllow) {
  Router router;
  router.add({"GET", "/v1/route", HandlerRun::worker, nullptr});
  router.add({"POST", "/v1/batch", HandlerRun::worker, nullptr});
  HttpRequest request;
  request.method = "HEAD";
  request.path = "/v1/route";
  EXPECT_NE(router.match(request).entry, nullptr);   // HEAD is answered as GET
  request.method = "POST";
  RouteMatch match = router.match(request);
  EXPECT_EQ(match.entry, nullptr);
  EXPECT_EQ(match.refusal.status, 405);
  EXPECT_EQ(match.allow, "GET, HEAD, OPTIONS");
  request.path = "/v1/batch";
  request.method = "OPTIONS";
  match = router.match(request);
  EXPECT_EQ(match.allow, "POST, OPTIONS");
  ASSERT_NE(match.entry, nullptr);   // OPTIONS is answered on every path of the table
  Reply reply;
  match.entry->handler(request, reply);
  const Reply::Taken taken = reply.take();
  EXPECT_EQ(taken.head.status, 204);
  EXPECT_EQ(taken.head.headers, (HeaderList{{"Allow", "POST, OPTIONS"}}));
  request.path = "/v2";
  EXPECT_EQ(router.match(request).refusal.status, 404);
  // A path ending in "/" takes every path below it.
  router.add({"GET", "/v1/problems/", HandlerRun::inline_now, nullptr});
  request.method = "GET";
  request.path = "/v1/problems/zip-code-not-found";
  EXPECT_NE(router.match(request).entry, nullptr);
  request.path = "/v1/problemsx";
  EXPECT_EQ(router.match(request).refusal.status, 404);
}

// A streamed reply holds at most its buffer: the writer waits for the
// connection, and is let go when the reply is cancelled.
TEST(HttpReply, AStreamWaitsForTheConnectionAndStopsWhenCancelled) {
  Reply reply(8);
  reply.start(AnswerHead{200, "text/plain", {}});
  EXPECT_TRUE(reply.write("12345678"));
  std::atomic<int> state{0};
  std::thread writer([&] {
    state = reply.write("abc") ? 1 : 2;   // no room until the first piece is written
    state = reply.write("defghijk") ? 3 : 4;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(state.load(), 0);
  Reply::Taken taken = reply.take();
  EXPECT_TRUE(taken.has_head);
  EXPECT_TRUE(taken.streamed);
  EXPECT_EQ(taken.bytes, "12345678");
  reply.written(8);
  while (state.load() == 0) std::this_thread::yield();
  EXPECT_EQ(state.load(), 1);
  reply.cancel(CancelReason::client_gone);
  writer.join();
  EXPECT_EQ(state.load(), 4);
  EXPECT_TRUE(reply.cancelled());
  EXPECT_EQ(reply.cancel_reason(), CancelReason::client_gone);
}

}   // namespace
