// Request counts and latencies of the mileage service, in Prometheus' text
// exposition format, named as Prometheus' conventions ask:
//
//   wayline_http_requests_total{endpoint="route",method="GET",code="200"} 12
//   wayline_http_request_duration_seconds_bucket{endpoint="route",method="GET",le="0.005"} 11
//   ...
//   wayline_http_requests_in_flight 1
//   wayline_build_info{version="1.0.0"} 1
//   process_resident_memory_bytes 3.1e+07
//   ...
//
// The series of the first version (wayline_requests_total{endpoint,status}
// and the histogram wayline_request_seconds{endpoint}) are still given, from
// the same counts summed over the methods, for the dashboards built on them.
//
// Endpoints and methods are fixed sets (route, batch, matrix, ..., other; GET, HEAD,
// POST, OPTIONS, other), so a client cannot grow the table with made-up
// paths or methods.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

enum class Endpoint {
  route,
  batch,
  matrix,
  places,
  healthz,
  metrics,
  version,
  openapi,
  problems,
  other
};
constexpr int kEndpointCount = 10;
constexpr int kMethodCount = 5;   // GET, HEAD, POST, OPTIONS, other

// The endpoint a request path belongs to.
Endpoint endpoint_of(std::string_view path);
const char* endpoint_name(Endpoint endpoint);

// Upper bounds of the latency buckets, in seconds (+Inf follows).
constexpr std::array<double, 12> kLatencyBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                    0.05,   0.1,   0.25,   0.5,   1.0,  5.0};

struct ServiceMetrics {
  std::mutex lock;
  // (endpoint, method, status) -> count
  std::map<std::array<int, 3>, uint64_t> requests;
  struct Latency {
    std::array<uint64_t, kLatencyBuckets.size() + 1> buckets{};   // not cumulative; last +Inf
    double sum = 0;
    uint64_t count = 0;
  };
  std::array<std::array<Latency, kMethodCount>, kEndpointCount> latency{};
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
  std::atomic<int64_t> in_flight{0};            // requests read and not yet wholly answered
  std::atomic<uint64_t> log_lines_dropped{0};   // access log lines the log's queue had no room for
  std::function<size_t()> queued_requests;   // the work queue's length now
};

void record_request(ServiceMetrics& metrics, Endpoint endpoint, std::string_view method, int status,
                    double seconds);
// A batch was lent helpers threads besides its own.
void record_batch_helpers(ServiceMetrics& metrics, int helpers);
void record_cancelled(ServiceMetrics& metrics, Endpoint endpoint, int reason);
void record_shed(ServiceMetrics& metrics);
std::string metrics_text(ServiceMetrics& metrics);

// The process's own series (process_cpu_seconds_total, process_open_fds,
// process_max_fds, process_resident_memory_bytes,
// process_virtual_memory_bytes, process_start_time_seconds), read from
// /proc at each call.
std::string process_metrics_text();
