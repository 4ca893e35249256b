// Request counts and latencies of the mileage service, in Prometheus' text
// exposition format:
//
//   wayline_requests_total{endpoint="route",status="200"} 12
//   wayline_request_seconds_bucket{endpoint="route",le="0.005"} 11
//   ...
//   wayline_request_seconds_sum{endpoint="route"} 0.0213
//   wayline_request_seconds_count{endpoint="route"} 12
//   wayline_batch_helper_threads_total 6
//
// Endpoints are a fixed set (route, batch, places, healthz, metrics, other),
// so a client cannot grow the table with made-up paths.
#pragma once
#include <array>
#include <cstdint>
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
};

void record_request(ServiceMetrics& metrics, Endpoint endpoint, int status, double seconds);
// A batch was lent helpers threads besides its own.
void record_batch_helpers(ServiceMetrics& metrics, int helpers);
std::string metrics_text(ServiceMetrics& metrics);
