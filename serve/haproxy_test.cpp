// Two copies of the service behind HAProxy on loopback, under a fixed load:
// every answer is the batch job's, and both copies take a share.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "serve/test_support.h"

namespace {

constexpr int kClients = 16;
constexpr int kRequestsPerClient = 250;   // 4000 in all
constexpr int kLanes = 200;

// The limit of 4 connections per server equals the thread count each copy is started with, so with
// 16 clients the surplus waits in HAProxy's queue and not at a copy. http-server-close ends the
// server side after each answer while the client side stays open, so an idle client holds none of
// those connections.
std::string haproxy_config(int front, int first, int second) {
  return "global\n"
         "  maxconn 512\n"
         "defaults\n"
         "  mode http\n"
         "  timeout connect 2s\n"
         "  timeout client 30s\n"
         "  timeout server 30s\n"
         "  option http-server-close\n"
         "frontend wayline\n"
         "  bind 127.0.0.1:" + std::to_string(front) + "\n"
         "  default_backend wayline_serve\n"
         "backend wayline_serve\n"
         "  balance roundrobin\n"
         "  option httpchk GET /healthz\n"
         "  server one 127.0.0.1:" + std::to_string(first) + " check inter 500ms maxconn 4\n"
         "  server two 127.0.0.1:" + std::to_string(second) + " check inter 500ms maxconn 4\n";
}

// Asks a copy on its own port, since through the proxy either copy might answer. Gives -1 when the
// copy does not reply and 0 when the series has no line yet, because a count appears only after
// the first such answer. The key ends in a blank, so the number starts right behind it.
int64_t routes_answered(int port) {
  httplib::Client c("127.0.0.1", port);
  const httplib::Result metrics = c.Get("/metrics");
  if (!metrics) return -1;
  const std::string key = "wayline_requests_total{endpoint=\"route\",status=\"200\"} ";
  const size_t at = metrics->body.find(key);
  return at == std::string::npos ? 0 : std::atoll(metrics->body.c_str() + at + key.size());
}

TEST(HaproxyLoad, TwoCopiesBehindHaproxyAnswerEveryRequestCorrectly) {
  ASSERT_EQ(access(WAYLINE_HAPROXY, X_OK), 0) << "no haproxy at " << WAYLINE_HAPROXY
                                              << ": run scripts/setup";
  ChildProcess first, second, proxy;
  const int port_one = start_service(&first, {"--threads", "4"});
  const int port_two = start_service(&second, {"--threads", "4"});
  ASSERT_GT(port_one, 0);
  ASSERT_GT(port_two, 0);

  const std::string dir = make_temp_dir("wayline-haproxy");
  const int front = free_port();
  write_whole_file(dir + "/haproxy.cfg", haproxy_config(front, port_one, port_two));
  // -db keeps HAProxy in the foreground, so the child started here stays the process that
  // stop_child ends.
  ASSERT_TRUE(start_child(WAYLINE_HAPROXY, {"-db", "-f", dir + "/haproxy.cfg"}, &proxy));
  // Up when both copies pass their health check through it.
  httplib::Client probe("127.0.0.1", front);
  probe.set_connection_timeout(1, 0);
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    const httplib::Result health = probe.Get("/healthz");
    up = health && health->status == 200;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(up) << "haproxy did not come up on port " << front;
  // A 200 on the probe comes from one copy only; this pause spans two 500 ms check intervals,
  // giving both their turn.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));   // both checked

  // The lanes and the batch job's answers, on both networks.
  const std::vector<std::string> zips = installed_zips();
  // The fixed seed repeats the same lanes on each run over the same zip list and standard library.
  std::mt19937 random(1818);
  std::uniform_int_distribution<size_t> pick(0, zips.size() - 1);
  std::vector<std::vector<std::string>> lanes;
  for (int i = 0; i < kLanes; ++i) lanes.push_back({zips[pick(random)], zips[pick(random)]});
  const std::vector<JobRecord> practical = run_batch_job('p', lanes);
  const std::vector<JobRecord> shortest = run_batch_job('s', lanes);
  // The client threads index these records by lane number, so the sizes must agree before any
  // thread starts.
  ASSERT_EQ(practical.size(), lanes.size());
  ASSERT_EQ(shortest.size(), lanes.size());

  const int64_t before = routes_answered(port_one) + routes_answered(port_two);
  std::atomic<int> wrong{0}, failed{0}, answered{0};
  std::vector<std::thread> clients;
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < kClients; ++t) {
    // t is captured by value because the loop changes it while the thread runs. The rest is shared
    // by reference, which holds because all clients are joined before those locals go away.
    clients.emplace_back([&, t] {
      httplib::Client c("127.0.0.1", front);
      c.set_keep_alive(true);
      c.set_read_timeout(10, 0);
      for (int j = 0; j < kRequestsPerClient; ++j) {
        // The 4000 request numbers run through the 200 lanes 20 times. Client 1 starts at 250 %
        // 200, lane 50, with the shortest type; as the type alternates with t + j, each lane is
        // asked on both networks.
        const size_t lane = static_cast<size_t>(t * kRequestsPerClient + j) % lanes.size();
        const bool short_type = (t + j) % 2 == 1;
        const std::string target = "/v1/route?stops=" + lanes[lane][0] + "," + lanes[lane][1] +
                                   (short_type ? "&type=shortest" : "&type=practical");
        const httplib::Result result = c.Get(target);
        // A 422 is a valid answer here: it counts as 0 miles below and must match a batch record
        // of 0 miles. Anything else is a failure and is left out of the comparison.
        if (!result || (result->status != 200 && result->status != 422)) {
          ++failed;
          continue;
        }
        ++answered;
        const JobRecord& expected = short_type ? shortest[lane] : practical[lane];
        const nlohmann::json reply = nlohmann::json::parse(result->body, nullptr, false);
        const int32_t miles = result->status == 200 ? tenths(reply["miles"].get<double>()) : 0;
        if (miles != expected.miles) ++wrong;
      }
    });
  }
  for (std::thread& client : clients) client.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stop_child(proxy);
  remove_tree(dir);

  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(answered.load(), kClients * kRequestsPerClient);
  const int64_t one = routes_answered(port_one);
  const int64_t two = routes_answered(port_two);
  EXPECT_GT(one, 0);
  EXPECT_GT(two, 0);
  // An upper bound and not an equality, because answers with status 422 are missing from the 200
  // counters.
  EXPECT_LE(one + two - before, kClients * kRequestsPerClient);
  std::printf("%d requests through haproxy in %.2f s (%.0f/s); copies answered %lld and %lld\n",
              kClients * kRequestsPerClient, seconds, kClients * kRequestsPerClient / seconds,
              static_cast<long long>(one), static_cast<long long>(two));
}

}  // namespace
