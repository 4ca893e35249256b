/*
 * Counts requests and latencies per endpoint and renders them as Prometheus text. A path is first
 * reduced to an endpoint, whose number then indexes both the names and the latency table.
 * Recording and rendering take the same mutex, so a rendered text shows no half-recorded request.
 */
#include "serve/metrics.h"

#include <cstdio>

namespace {

// Indexed by the numeric value of Endpoint, so the order must follow the enum.
constexpr const char* kEndpointNames[kEndpointCount] = {"route",   "batch",   "places",
                                                        "healthz", "metrics", "other"};

// %.9g drops trailing zeros, so the bound 5.0 is labelled "5" and 0.0005 stays "0.0005".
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
  // Stops at the first bound not below the time, as le is inclusive: 0.005 s falls in bucket 3,
  // and 7 s runs past all bounds to slot 12, +Inf.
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
  // A negative count would wrap to a huge number in the unsigned total.
  if (helpers <= 0) return;
  std::lock_guard<std::mutex> hold(metrics.lock);
  metrics.batch_helpers += static_cast<uint64_t>(helpers);
}

std::string metrics_text(ServiceMetrics& metrics) {
  std::lock_guard<std::mutex> hold(metrics.lock);
  std::string out;
  out += "# HELP wayline_requests_total Requests answered, by endpoint and status.\n";
  out += "# TYPE wayline_requests_total counter\n";
  // The map yields lines sorted by endpoint number, then status; a pair never recorded has no
  // line, while the histograms below appear for every endpoint, even at zero.
  for (const auto& [key, count] : metrics.requests)
    out += std::string("wayline_requests_total{endpoint=\"") + kEndpointNames[key.first] +
           "\",status=\"" + std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
  out += "# HELP wayline_request_seconds Time from a request read to its answer.\n";
  out += "# TYPE wayline_request_seconds histogram\n";
  for (int e = 0; e < kEndpointCount; ++e) {
    const ServiceMetrics::Latency& latency = metrics.latency[static_cast<size_t>(e)];
    const std::string label = std::string("endpoint=\"") + kEndpointNames[e] + "\"";
    // Prometheus expects each bucket to include the smaller ones: stored counts 2, 1, 0 are
    // written as 2, 3, 3, and the +Inf line equals the count.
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
  return out;
}
