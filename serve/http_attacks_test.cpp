// The service under the attacks of a hostile client, on the real program
// over raw sockets: each answered as a trusted server answers it, with the
// service's memory bounded throughout and every other client still served.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "serve/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// The documented bound of the service's resident memory under these floods.
// AddressSanitizer's shadow memory and its quarantine of freed blocks take
// more: there the bound only catches memory without bound.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemoryBoundKb = 256 * 1024;
#else
constexpr long kMemoryBoundKb = 64 * 1024;
#endif

std::string head(const std::string& request_line, const std::string& headers = "") {
  return request_line + "\r\nHost: x\r\n" + headers + "\r\n";
}

std::string route_request() { return head("GET /v1/route?stops=15201,19103 HTTP/1.1"); }

class HttpAttacks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new ChildProcess;
    port_ = start_service(server_, {"--threads", "2", "--read-timeout", "2", "--body-timeout", "2",
                                    "--idle-timeout", "3"});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_GT(port_, 0) << "wayline-serve did not start"; }

  static ChildProcess* server_;
  static int port_;
};

ChildProcess* HttpAttacks::server_ = nullptr;
int HttpAttacks::port_ = -1;

TEST_F(HttpAttacks, EachIsAnsweredAsATrustedServerAnswersIt) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> statuses;   // the answers, in order
    bool closes;                 // the server ends the connection after them
    bool half_close = false;     // the client sends nothing more after its bytes
  };
  std::string many_headers;
  for (int i = 0; i < 200; ++i) many_headers += "X-" + std::to_string(i) + ": 1\r\n";
  const std::string post = "POST /v1/batch HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n";
  const Case cases[] = {
      {"a header line that never ends",
       "GET /healthz HTTP/1.1\r\nX: " + std::string(1 << 20, 'a'),
       {431},
       true},
      {"many small headers", head("GET /healthz HTTP/1.1", many_headers), {431}, true},
      {"a request line that never ends", "GET /" + std::string(1 << 20, 'a'), {414}, true},
      {"a length over the limit, answered before its body",
       post + "Content-Length: 268435456\r\n\r\n",
       {413},
       true},
      {"100-continue over the limit is not continued",
       post + "Expect: 100-continue\r\nContent-Length: 52428800\r\n\r\n",
       {413},
       true},
      {"a chunked body over the limit",
       post + "Transfer-Encoding: chunked\r\n\r\n10000000\r\n" + std::string(2 << 20, '1'),
       {413},
       true},
      {"a compressed body",
       post + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd",
       {415},
       true},
      {"a POST with no length has no body: what follows is no request",
       post + "\r\n15201 19103\r\n\r\n",
       {200, 400},
       true},
      {"a length and chunked",
       post + "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       {400},
       true},
      {"two different lengths",
       post + "Content-Length: 4\r\nContent-Length: 5\r\n\r\nabcde",
       {400},
       true},
      {"a length with a sign", post + "Content-Length: +4\r\n\r\nabcd", {400}, true},
      {"a length with letters", post + "Content-Length: 4abc\r\n\r\nabcd", {400}, true},
      {"an odd chunk size",
       post + "Transfer-Encoding: chunked\r\n\r\n0x4\r\nabcd\r\n0\r\n\r\n",
       {400},
       true},
      {"no Host", "GET /healthz HTTP/1.1\r\n\r\n", {400}, true},
      {"pipelined requests, answered in order",
       head("GET /healthz HTTP/1.1") + route_request() +
           head("GET /v1/route?stops=15201,99999 HTTP/1.1") + head("GET /nowhere HTTP/1.1"),
       {200, 200, 404, 404},
       false},
      {"a request hidden in a header value is no request",
       head("GET /healthz HTTP/1.1", "X: " + std::string(4070, 'a') + "GET /metrics HTTP/1.1\r\n"),
       {200},
       false},
      {"a GET's body sent a moment later is no request",
       head("GET /healthz HTTP/1.1") + "stops=15201,19103\r\n\r\n",
       {200, 400},
       true},
      {"the half-closed client is answered", route_request(), {200}, true, true},
      {"pipelined, then half closed", route_request() + route_request(), {200, 200}, true, true},
      {"a wrong method at once, whatever the body",
       "POST /v1/route HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n",
       {405},
       true},
      {"a body of a type not taken at once, whatever the body",
       "POST /v1/batch HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Content-Length: 1000000\r\n\r\n",
       {415},
       true},
      {"a wrong method on the web page at once",
       "PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n",
       {405},
       true},
      {"a path nobody serves at once, whatever the method",
       "PUT /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n",
       {404},
       true},
      {"a head cut off by the client", "GET /healthz HTTP/1.1\r\nHo", {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int s = connect_loopback(port_);
    ASSERT_GE(s, 0);
    send_bytes(s, c.bytes);   // may fail midway: the server has refused and closed
    if (c.half_close) shutdown(s, SHUT_WR);
    bool closed = false;
    const std::string answers = read_until_closed(s, 1500, &closed);
    close(s);
    EXPECT_EQ(answer_statuses(answers), c.statuses) << answers.substr(0, 300);
    EXPECT_EQ(closed, c.closes);
    EXPECT_EQ(answers.find("100 Continue"), std::string::npos);
  }
  // Range is not honoured: the whole answer, 200.
  const int s = connect_loopback(port_);
  send_bytes(s, head("GET /v1/route?stops=15201,19103 HTTP/1.1",
                     "Range: bytes=0-10\r\nConnection: close\r\n"));
  const std::string answer = read_until_closed(s, 5000);
  close(s);
  ASSERT_EQ(answer_statuses(answer), std::vector<int>{200});
  const size_t length = std::atol(answer.c_str() + answer.find("Content-Length: ") + 16);
  EXPECT_GT(length, 100u);
  EXPECT_EQ(answer.size() - answer.find("\r\n\r\n") - 4, length);
}

// Floods from many connections at once: every one refused at its limit, and
// the service's peak memory stays under the bound.
TEST_F(HttpAttacks, FloodsAreRefusedWithBoundedMemory) {
  const std::string post = "POST /v1/batch HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n";
  const std::string floods[] = {
      "GET / HTTP/1.1\r\nX: " + std::string(4 << 20, 'a'),
      "GET / HTTP/1.1\r\n" +
          [] {
            std::string lines;
            while (lines.size() < (4u << 20)) lines += "X: a\r\n";
            return lines;
          }(),
      post + "Transfer-Encoding: chunked\r\n\r\n" +
          [] {
            std::string chunks;
            while (chunks.size() < (4u << 20))
              chunks += "4000\r\n" + std::string(0x4000, '1') + "\r\n";
            return chunks;
          }(),
      post + "Content-Length: 1048576\r\n\r\n" + std::string(1 << 20, 'x'),
  };
  std::atomic<int> refused{0}, answered{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 40; ++t) {
    clients.emplace_back([&, t] {
      const int s = connect_loopback(port_);
      if (s < 0) return;
      send_bytes(s, floods[t % 4]);
      const std::vector<int> statuses = answer_statuses(read_until_closed(s, 5000));
      close(s);
      if (statuses.empty()) return;
      ++answered;
      if (statuses[0] >= 400) ++refused;
    });
  }
  for (std::thread& client : clients) client.join();
  // Every flood of the head and of chunks is refused; bodies within the limit
  // are read (and answered 400 or 200) or, past the body budget, 503.
  EXPECT_EQ(answered.load(), 40);
  EXPECT_GE(refused.load(), 30);
  const long peak = peak_resident_kb(server_->pid);
  std::printf("peak resident memory after the floods: %ld kB\n", peak);
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, kMemoryBoundKb);
  httplib::Client c("127.0.0.1", port_);
  EXPECT_EQ(c.Get("/healthz")->status, 200);
}

// Clients that send a byte at a time are cut off at the head's deadline
// (and at the body's), while a probe client is answered at once throughout.
TEST_F(HttpAttacks, SlowClientsAreCutAtTheDeadlineWhileOthersAreServed) {
  constexpr size_t kSlow = 200;
  std::vector<int> slow;
  for (size_t i = 0; i < kSlow; ++i) {
    const int s = connect_loopback(port_);
    ASSERT_GE(s, 0);
    slow.push_back(s);
  }
  const std::string trickle = "GET /healthz HTTP/1.1\r\nX: " + std::string(100, 'a');
  const std::string body_head = "POST /v1/batch HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n";
  const std::string body_trickle = body_head + std::string(100, '1');
  const auto start = Clock::now();
  std::atomic<bool> done{false};
  std::atomic<int> probes{0}, late{0}, failed{0};
  std::thread probe([&] {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(5, 0);
    while (!done) {
      const auto asked = Clock::now();
      const httplib::Result result = c.Get(probes % 2 ? "/healthz" : "/v1/route?stops=15201,19103");
      if (!result || result->status != 200) ++failed;
      if (Clock::now() - asked > std::chrono::seconds(1)) ++late;
      ++probes;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // A byte every 100 ms on each: 40 bytes in 4 s, never a whole head (or,
  // for every fourth, whose head goes at once, a whole body).
  std::vector<size_t> sent(kSlow, 0);
  std::vector<bool> cut(kSlow, false);
  std::vector<std::string> got(kSlow);
  for (int step = 0; step < 40; ++step) {
    for (size_t i = 0; i < kSlow; ++i) {
      if (cut[i]) continue;
      const std::string& text = i % 4 == 0 ? body_trickle : trickle;
      if (i % 4 == 0 && sent[i] == 0) {
        send_bytes(slow[i], body_head);
        sent[i] = body_head.size();
      } else if (sent[i] < text.size()) {
        send(slow[i], text.data() + sent[i]++, 1, MSG_NOSIGNAL);
      }
      pollfd ready{slow[i], POLLIN, 0};
      if (poll(&ready, 1, 0) > 0) {
        got[i] = read_until_closed(slow[i], 100);
        cut[i] = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  done = true;
  probe.join();
  int timed_out = 0;
  for (size_t i = 0; i < kSlow; ++i) {
    if (answer_statuses(got[i]) == std::vector<int>{408}) ++timed_out;
    close(slow[i]);
  }
  EXPECT_EQ(timed_out, kSlow) << "in " << seconds << " s";
  EXPECT_GT(probes.load(), 10);
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(late.load(), 0);
}

// A client that leaves its batch at once stops the work, which /metrics
// counts as such and not as an answer.
TEST(HttpWork, ABatchWhoseClientLeavesIsStoppedAndCounted) {
  ChildProcess server;
  const int port = start_service(&server, {"--threads", "1", "--batch-threads", "1"});
  ASSERT_GT(port, 0);
  const std::vector<std::string> zips = installed_zips();
  std::mt19937 random(29);
  std::uniform_int_distribution<size_t> pick(0, zips.size() - 1);
  std::string body;
  for (int i = 0; i < 8000; ++i) body += zips[pick(random)] + " " + zips[pick(random)] + "\n";
  const int s = connect_loopback(port);
  send_bytes(s,
             "POST /v1/batch HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\n\r\n" + body);
  close(s);
  httplib::Client c("127.0.0.1", port);
  const std::string gone =
      "wayline_requests_cancelled_total{endpoint=\"batch\",reason=\"client_gone\"}";
  std::string metrics;
  for (int i = 0; i < 300 && metric_value(metrics, gone) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const httplib::Result result = c.Get("/metrics");
    if (result) metrics = result->body;
  }
  EXPECT_EQ(metric_value(metrics, gone), 1);
  EXPECT_EQ(metric_value(metrics, "wayline_requests_total{endpoint=\"batch\",status=\"200\"}"), 0);
  // The one worker is free again at once: a route is answered.
  const auto asked = Clock::now();
  EXPECT_EQ(c.Get("/v1/route?stops=15201,19103")->status, 200);
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(5));
}

// Work past its deadline is stopped: a streamed answer is cut (it has no
// end), one not yet begun is 503.
// A batch of `legs` legs in records of 40 stops between big cities (a
// record is at most 254 characters): work of a second or more for any
// engine.
std::string long_records(int legs, uint32_t seed) {
  const char* cities[] = {"15201", "19103", "10001", "60601", "80202", "94102", "30303", "02108"};
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> pick(0, 7);
  std::string body;
  for (int record = 0; record < legs / 39; ++record) {
    size_t last = 8;
    for (int stop = 0; stop < 40; ++stop) {
      size_t city = pick(random);
      if (city == last) city = (city + 1) % 8;
      last = city;
      body += std::string(cities[city]) + (stop < 39 ? " " : "\n");
    }
  }
  return body;
}

TEST(HttpWork, WorkPastTheDeadlineIsStopped) {
  ChildProcess server;
  const int port = start_service(&server, {"--threads", "1", "--batch-threads", "1", "--deadline",
                                           "1", "--max-records", "20000", "--max-body", "4194304",
                                           "--max-legs", "300000"});
  ASSERT_GT(port, 0);
  const std::string body = long_records(300000, 30);
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(30, 0);
  const auto asked = Clock::now();
  const httplib::Result result = c.Post("/v1/batch", body, "text/plain");
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(10));
  EXPECT_FALSE(result && result->status == 200 &&
               result->body.size() > static_cast<size_t>(300000 / 39) * 20)
      << "the whole batch was answered";
  const std::string metrics = c.Get("/metrics")->body;
  EXPECT_EQ(
      metric_value(metrics,
                   "wayline_requests_cancelled_total{endpoint=\"batch\",reason=\"deadline\"}"),
      1);
}

// A full queue sheds load at once: 503 with Retry-After.
TEST(HttpWork, AFullQueueIsAnswered503WithRetryAfter) {
  ChildProcess server;
  const int port = start_service(&server, {"--threads", "1", "--batch-threads", "1", "--max-queue",
                                           "1", "--max-connections", "6", "--max-legs", "60000"});
  ASSERT_GT(port, 0);
  const std::string body = long_records(60000, 31);
  const std::string batch =
      "POST /v1/batch HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  std::vector<int> sockets;
  for (int i = 0; i < 3; ++i) {
    sockets.push_back(connect_loopback(port));
    send_bytes(sockets.back(), batch);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const std::string shed = read_until_closed(sockets[2], 5000);
  EXPECT_EQ(answer_statuses(shed), std::vector<int>{503});
  EXPECT_NE(shed.find("Retry-After: 1\r\n"), std::string::npos);
  // Connections over the cap are answered 503 and closed.
  for (int i = 0; i < 4; ++i) sockets.push_back(connect_loopback(port));
  const std::string over = read_until_closed(sockets.back(), 5000);
  EXPECT_EQ(answer_statuses(over), std::vector<int>{503});
  EXPECT_NE(over.find("Too Many Connections"), std::string::npos);
  for (int s : sockets) close(s);
}

// SIGTERM with a slow client connected and requests queued: every request
// accepted is answered (the one in hand 200, the queued ones 503), and the
// service exits 0 within its stop timeout. A port in use is refused.
TEST(HttpStop, SigtermAnswersEveryAcceptedRequestAndExitsInTime) {
  ChildProcess server;
  const int port = start_service(
      &server, {"--threads", "1", "--batch-threads", "1", "--stop-timeout", "10"});
  ASSERT_GT(port, 0);

  // Another copy on the same port is refused, with the reason.
  const std::string second = std::string("'") + WAYLINE_SERVE_PROGRAM +
                             "' --listen 127.0.0.1:" + std::to_string(port) + " --data '" +
                             WAYLINE_DATA_DIR + "' 2>&1";
  FILE* pipe = popen(second.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char text[512] = {};
  const size_t n = fread(text, 1, sizeof text - 1, pipe);
  const int status = pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(std::string(text, n).find("cannot listen on 127.0.0.1:" + std::to_string(port) +
                                      ": Address already in use"),
            std::string::npos)
      << text;

  // A slow client, a batch in hand on the one worker, routes queued behind it.
  const std::vector<std::string> zips = installed_zips();
  std::mt19937 random(32);
  std::uniform_int_distribution<size_t> pick(0, zips.size() - 1);
  std::string body;
  for (int i = 0; i < 300; ++i) body += zips[pick(random)] + " " + zips[pick(random)] + "\n";
  const int slow = connect_loopback(port);
  send_bytes(slow, "GET /healthz HTTP/1.1\r\nHo");
  const int in_hand = connect_loopback(port);
  send_bytes(in_hand,
             "POST /v1/batch HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\n\r\n" + body);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::vector<int> queued;
  for (int i = 0; i < 5; ++i) {
    queued.push_back(connect_loopback(port));
    send_bytes(queued.back(), route_request());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  const auto signalled = Clock::now();
  kill(server.pid, SIGTERM);
  int exit_status = -1;
  ASSERT_EQ(waitpid(server.pid, &exit_status, 0), server.pid);
  server.pid = -1;
  const double seconds = std::chrono::duration<double>(Clock::now() - signalled).count();
  EXPECT_TRUE(WIFEXITED(exit_status));
  EXPECT_EQ(WEXITSTATUS(exit_status), 0);
  EXPECT_LT(seconds, 10.0 + 1.5);
  const std::string answer = read_until_closed(in_hand, 1000);
  EXPECT_EQ(answer_statuses(answer), std::vector<int>{200});
  // Whole (the stream's end) unless the stop timeout came first, when the
  // work is stopped and its answer cut (on a machine too busy to route 300
  // records in 10 s).
  const bool whole = answer.find("\r\n0\r\n\r\n") != std::string::npos;
  if (seconds < 9.5) {
    EXPECT_TRUE(whole);
  }
  int ok = 0, refused = 0;
  for (int s : queued) {
    const std::vector<int> statuses = answer_statuses(read_until_closed(s, 1000));
    if (statuses == std::vector<int>{200}) ++ok;
    if (statuses == std::vector<int>{503}) ++refused;
    close(s);
  }
  EXPECT_EQ(ok + refused, 5);
  std::printf("stopped in %.2f s: the batch in hand 200 (%s), the queued routes %d 200 and %d 503\n",
              seconds, whole ? "whole" : "cut at the stop timeout", ok, refused);
  bool closed = false;
  EXPECT_EQ(read_until_closed(slow, 1000, &closed), "");
  EXPECT_TRUE(closed);
  close(slow);
  close(in_hand);
}

}   // namespace
