#include "serve/metrics.h"

#include <cstdio>

namespace {

constexpr const char* kEndpointNames[kEndpointCount] = {"route",   "batch",   "places",
                                                        "healthz", "metrics", "other"};

std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

Endpoint endpoint_of(std::string_view path) {
  if (path == "/v1/route") return Endpoint::route;
  if (path == "/v1/batch") return Endpoint::batch;
  if (path == "/v1/places") return Endpoint::places;
  if (path == "/healthz") return Endpoint::healthz;
  if (path == "/metrics") return Endpoint::metrics;
  return Endpoint::other;
}

const char* endpoint_name(Endpoint endpoint) { return kEndpointNames[static_cast<int>(endpoint)]; }

void record_request(ServiceMetrics& metrics, Endpoint endpoint, int status, double seconds) {
  const int e = static_cast<int>(endpoint);
  size_t bucket = 0;
  while (bucket < kLatencyBuckets.size() && seconds > kLatencyBuckets[bucket]) ++bucket;
  std::lock_guard<std::mutex> hold(metrics.lock);
  ++metrics.requests[{e, status}];
  ServiceMetrics::Latency& latency = metrics.latency[static_cast<size_t>(e)];
  ++latency.buckets[bucket];
  latency.sum += seconds;
  ++latency.count;
}

void record_batch_helpers(ServiceMetrics& metrics, int helpers) {
  if (helpers <= 0) return;
  std::lock_guard<std::mutex> hold(metrics.lock);
  metrics.batch_helpers += static_cast<uint64_t>(helpers);
}

void record_cancelled(ServiceMetrics& metrics, Endpoint endpoint, int reason) {
  std::lock_guard<std::mutex> hold(metrics.lock);
  ++metrics.cancelled[{static_cast<int>(endpoint), reason}];
}

void record_shed(ServiceMetrics& metrics) {
  std::lock_guard<std::mutex> hold(metrics.lock);
  ++metrics.shed;
}

std::string metrics_text(ServiceMetrics& metrics) {
  const size_t queued = metrics.queued_requests ? metrics.queued_requests() : 0;
  std::lock_guard<std::mutex> hold(metrics.lock);
  std::string out;
  out += "# HELP wayline_requests_total Requests answered, by endpoint and status.\n";
  out += "# TYPE wayline_requests_total counter\n";
  for (const auto& [key, count] : metrics.requests)
    out += std::string("wayline_requests_total{endpoint=\"") + kEndpointNames[key.first] +
           "\",status=\"" + std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
  out += "# HELP wayline_request_seconds Time from a request read to its answer.\n";
  out += "# TYPE wayline_request_seconds histogram\n";
  for (int e = 0; e < kEndpointCount; ++e) {
    const ServiceMetrics::Latency& latency = metrics.latency[static_cast<size_t>(e)];
    const std::string label = std::string("endpoint=\"") + kEndpointNames[e] + "\"";
    uint64_t cumulative = 0;
    for (size_t b = 0; b <= kLatencyBuckets.size(); ++b) {
      cumulative += latency.buckets[b];
      const std::string le = b < kLatencyBuckets.size() ? number(kLatencyBuckets[b]) : "+Inf";
      out += "wayline_request_seconds_bucket{" + label + ",le=\"" + le + "\"} " +
             std::to_string(cumulative) + "\n";
    }
    out += "wayline_request_seconds_sum{" + label + "} " + number(latency.sum) + "\n";
    out += "wayline_request_seconds_count{" + label + "} " + std::to_string(latency.count) + "\n";
  }
  out += "# HELP wayline_batch_helper_threads_total Helper threads lent to batches.\n";
  out += "# TYPE wayline_batch_helper_threads_total counter\n";
  out += "wayline_batch_helper_threads_total " + std::to_string(metrics.batch_helpers) + "\n";
  static constexpr const char* kReasons[] = {"none", "client_gone", "deadline", "stopping"};
  out +=
      "# HELP wayline_requests_cancelled_total Requests whose work was stopped before their\n"
      "# answer was whole: the client went away, the deadline passed, or the service stopped.\n";
  out += "# TYPE wayline_requests_cancelled_total counter\n";
  for (const auto& [key, count] : metrics.cancelled)
    out += std::string("wayline_requests_cancelled_total{endpoint=\"") + kEndpointNames[key.first] +
           "\",reason=\"" + kReasons[key.second & 3] + "\"} " + std::to_string(count) + "\n";
  out +=
      "# HELP wayline_requests_shed_total Requests answered 503 because the work queue was full.\n";
  out += "# TYPE wayline_requests_shed_total counter\n";
  out += "wayline_requests_shed_total " + std::to_string(metrics.shed) + "\n";
  out += "# HELP wayline_work_queue_length Requests waiting for a worker.\n";
  out += "# TYPE wayline_work_queue_length gauge\n";
  out += "wayline_work_queue_length " + std::to_string(queued) + "\n";
  out += "# HELP wayline_connections_open Connections open now.\n";
  out += "# TYPE wayline_connections_open gauge\n";
  out += "wayline_connections_open " + std::to_string(metrics.connections_open.load()) + "\n";
  out += "# HELP wayline_connections_total Connections accepted.\n";
  out += "# TYPE wayline_connections_total counter\n";
  out += "wayline_connections_total " + std::to_string(metrics.connections_total.load()) + "\n";
  out +=
      "# HELP wayline_connections_refused_total Connections over the cap, answered 503 and "
      "closed.\n";
  out += "# TYPE wayline_connections_refused_total counter\n";
  out += "wayline_connections_refused_total " + std::to_string(metrics.connections_refused.load()) +
         "\n";
  out += "# HELP wayline_request_body_bytes Bytes of request bodies held now, all connections'.\n";
  out += "# TYPE wayline_request_body_bytes gauge\n";
  out += "wayline_request_body_bytes " + std::to_string(metrics.body_bytes_held.load()) + "\n";
  return out;
}
