// Request counts and latencies of the mileage service, in Prometheus' text
// exposition format:
//
//   wayline_requests_total{endpoint="route",status="200"} 12
//   wayline_request_seconds_bucket{endpoint="route",le="0.005"} 11
//   ...
//   wayline_request_seconds_sum{endpoint="route"} 0.0213
//   wayline_request_seconds_count{endpoint="route"} 12
//   wayline_batch_helper_threads_total 6
//   wayline_requests_cancelled_total{endpoint="batch",reason="client_gone"} 1
//   wayline_connections_open 12
//   ...
//
// Endpoints are a fixed set (route, batch, places, healthz, metrics, other),
// so a client cannot grow the table with made-up paths.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

enum class Endpoint { route, batch, places, healthz, metrics, other };
constexpr int kEndpointCount = 6;

// The endpoint a request path belongs to.
Endpoint endpoint_of(std::string_view path);
const char* endpoint_name(Endpoint endpoint);

// Upper bounds of the latency buckets, in seconds (+Inf follows).
constexpr std::array<double, 12> kLatencyBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                    0.05,   0.1,   0.25,   0.5,   1.0,  5.0};

struct ServiceMetrics {
  std::mutex lock;
  std::map<std::pair<int, int>, uint64_t> requests;   // (endpoint, status) -> count
  struct Latency {
    std::array<uint64_t, kLatencyBuckets.size() + 1> buckets{};   // not cumulative; last +Inf
    double sum = 0;
    uint64_t count = 0;
  };
  std::array<Latency, kEndpointCount> latency{};
  uint64_t batch_helpers = 0;   // helper threads lent to batches, in all
  // Requests whose work was stopped before their answer was whole, by
  // reason (CancelReason: 1 client gone, 2 deadline, 3 stopping); they are
  // not counted in requests.
  std::map<std::pair<int, int>, uint64_t> cancelled;
  uint64_t shed = 0;   // answered 503 at once: no room in the queue
  // Connections, kept by the server.
  std::atomic<int64_t> connections_open{0};
  std::atomic<uint64_t> connections_total{0};
  std::atomic<uint64_t> connections_refused{0};   // over the cap: answered 503 and closed
  std::atomic<int64_t> body_bytes_held{0};
  std::function<size_t()> queued_requests;   // the work queue's length now
};

void record_request(ServiceMetrics& metrics, Endpoint endpoint, int status, double seconds);
// A batch was lent helpers threads besides its own.
void record_batch_helpers(ServiceMetrics& metrics, int helpers);
void record_cancelled(ServiceMetrics& metrics, Endpoint endpoint, int reason);
void record_shed(ServiceMetrics& metrics);
std::string metrics_text(ServiceMetrics& metrics);
