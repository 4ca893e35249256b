/*
 * Keeps the service's counters and writes them out as Prometheus text. The record_ functions file
 * events under small integers (endpoint, method, status, reason) while holding the lock of the
 * ServiceMetrics, and those integers become label text only when metrics_text renders them, so the
 * name tables must follow the numbering. metrics_text writes the locked series first, then the
 * values it reads with load(), and ends with process_metrics_text, which reads /proc afresh on
 * each call and touches no shared state.
 */
#include "serve/metrics.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/command_line.h"

namespace {

// Indexed by the numeric value of Endpoint, so the order here must be the enum's. If
// kEndpointCount grows without a name added, the last entries are null pointers and rendering them
// is undefined.
constexpr const char* kEndpointNames[kEndpointCount] = {"route",    "batch",   "matrix",  "places",
                                                        "healthz",  "metrics", "version", "openapi",
                                                        "problems", "other"};
// "other" must stay last, because method_index falls back to the last index.
constexpr const char* kMethodNames[kMethodCount] = {"GET", "HEAD", "POST", "OPTIONS", "other"};

// The loop stops before the last name, so whatever it doesn't match, PUT or a lower-case "get",
// counts as "other". Clients therefore can't create new series by inventing methods.
int method_index(std::string_view method) {
  for (int m = 0; m + 1 < kMethodCount; ++m)
    if (method == kMethodNames[m]) return m;
  return kMethodCount - 1;
}

std::string number(double value) {
  // Nine significant digits: 0.25 stays 0.25, while 1234567890 becomes 1.23456789e+09. The integer
  // counters in metrics_text go through std::to_string instead, which keeps all their digits.
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// The text format wants these two lines once for a metric name, ahead of its samples, so callers
// write them outside their loops.
void header(std::string& out, const char* name, const char* type, const char* help) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

void sample(std::string& out, const std::string& name, double value) {
  out += name + " " + number(value) + "\n";
}

// One histogram's series for one set of labels (ending in a comma, or "").
void histogram(std::string& out, const char* name, const std::string& labels,
               const ServiceMetrics::Latency& latency) {
  // The stored buckets hold only their own requests, but the format wants running totals: stored
  // counts 3, 2, 0 come out as 3, 5, 5. The loop goes one past the last bound, to the slot for
  // slower requests, which is written as +Inf.
  uint64_t cumulative = 0;
  for (size_t b = 0; b <= kLatencyBuckets.size(); ++b) {
    cumulative += latency.buckets[b];
    const std::string le = b < kLatencyBuckets.size() ? number(kLatencyBuckets[b]) : "+Inf";
    out += std::string(name) + "_bucket{" + labels + "le=\"" + le + "\"} " +
           std::to_string(cumulative) + "\n";
  }
  // The sum and count lines have no le label, so endpoint="route", loses its trailing comma. Empty
  // labels must skip this, as pop_back on an empty string is undefined.
  std::string plain = labels;
  if (!plain.empty()) plain.pop_back();   // the comma before le
  out += std::string(name) + "_sum{" + plain + "} " + number(latency.sum) + "\n";
  out += std::string(name) + "_count{" + plain + "} " + std::to_string(latency.count) + "\n";
}

// The whole of a small file of /proc, or "".
std::string proc_file(const char* path) {
  std::string text;
  if (FILE* file = std::fopen(path, "r")) {
    char buffer[4096];
    // Reads until fread returns nothing, since files in /proc generally report a size of 0 and
    // can't be measured first.
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
  }
  return text;
}

}  // namespace

// Maps a path to a fixed set of labels, so unknown paths share one series. Matches are exact,
// hence "/v1/route/" or a path with its query still attached is "other".
Endpoint endpoint_of(std::string_view path) {
  if (path == "/v1/route") return Endpoint::route;
  if (path == "/v1/batch") return Endpoint::batch;
  if (path == "/v1/matrix") return Endpoint::matrix;
  if (path == "/v1/places") return Endpoint::places;
  if (path == "/healthz") return Endpoint::healthz;
  if (path == "/metrics") return Endpoint::metrics;
  if (path == "/v1/version") return Endpoint::version;
  if (path == "/v1/openapi.json") return Endpoint::openapi;
  // rfind from position 0 can match only at the start, which makes this a prefix test:
  // "/v1/problems/x" matches, "/v1/problems" doesn't.
  if (path.rfind("/v1/problems/", 0) == 0) return Endpoint::problems;
  return Endpoint::other;
}

const char* endpoint_name(Endpoint endpoint) { return kEndpointNames[static_cast<int>(endpoint)]; }

void record_request(ServiceMetrics& metrics, Endpoint endpoint, std::string_view method, int status,
                    double seconds) {
  const int e = static_cast<int>(endpoint);
  const int m = method_index(method);
  // Finds the first bound that is not below the time. A time equal to a bound belongs to that
  // bound, as le means "less or equal", and one above them all ends at the extra last slot.
  size_t bucket = 0;
  while (bucket < kLatencyBuckets.size() && seconds > kLatencyBuckets[bucket]) ++bucket;
  // The request count and its latency change under one hold of the lock, so a rendering never sees
  // one without the other.
  std::lock_guard<std::mutex> hold(metrics.lock);
  ++metrics.requests[{e, m, status}];
  ServiceMetrics::Latency& latency =
      metrics.latency[static_cast<size_t>(e)][static_cast<size_t>(m)];
  ++latency.buckets[bucket];
  latency.sum += seconds;
  ++latency.count;
}

void record_batch_helpers(ServiceMetrics& metrics, int helpers) {
  // A negative number cast to uint64_t would turn into a huge one and ruin a counter that may only
  // rise.
  if (helpers <= 0) return;
  std::lock_guard<std::mutex> hold(metrics.lock);
  metrics.batch_helpers += static_cast<uint64_t>(helpers);
}

void record_cancelled(ServiceMetrics& metrics, Endpoint endpoint, int reason) {
  std::lock_guard<std::mutex> hold(metrics.lock);
  // The reason is the index of its name in kReasons, in metrics_text.
  ++metrics.cancelled[{static_cast<int>(endpoint), reason}];
}

void record_shed(ServiceMetrics& metrics) {
  std::lock_guard<std::mutex> hold(metrics.lock);
  ++metrics.shed;
}

std::string metrics_text(ServiceMetrics& metrics) {
  // Asked before the lock is taken, so a lock the callback may need is never waited for while this
  // one is held. With no callback set the length is 0.
  const size_t queued = metrics.queued_requests ? metrics.queued_requests() : 0;
  std::string out;
  {
    // Held for the whole block, so the current series and the deprecated ones summed from them
    // agree. The record_ functions wait meanwhile.
    std::lock_guard<std::mutex> hold(metrics.lock);
    header(out, "wayline_http_requests_total", "counter",
           "Requests answered, by endpoint, method and status code.");
    for (const auto& [key, count] : metrics.requests)
      out += std::string("wayline_http_requests_total{endpoint=\"") + kEndpointNames[key[0]] +
             "\",method=\"" + kMethodNames[key[1]] + "\",code=\"" + std::to_string(key[2]) +
             "\"} " + std::to_string(count) + "\n";
    header(out, "wayline_http_request_duration_seconds", "histogram",
           "Time from a request's head read to its answer, by endpoint and method.");
    for (int e = 0; e < kEndpointCount; ++e)
      for (int m = 0; m < kMethodCount; ++m) {
        const ServiceMetrics::Latency& latency =
            metrics.latency[static_cast<size_t>(e)][static_cast<size_t>(m)];
        // Pairs that have had no request are left out here; the deprecated histogram below writes
        // every endpoint.
        if (latency.count == 0) continue;
        histogram(out, "wayline_http_request_duration_seconds",
                  std::string("endpoint=\"") + kEndpointNames[e] + "\",method=\"" +
                      kMethodNames[m] + "\",",
                  latency);
      }

    // The first version's series, summed over the methods.
    header(out, "wayline_requests_total", "counter",
           "Requests answered, by endpoint and status (deprecated: "
           "wayline_http_requests_total).");
    // Drops the method from the key: 7 GETs and 2 HEADs of one endpoint, all with status 200,
    // become a single 9.
    std::map<std::pair<int, int>, uint64_t> by_status;
    for (const auto& [key, count] : metrics.requests) by_status[{key[0], key[2]}] += count;
    for (const auto& [key, count] : by_status)
      out += std::string("wayline_requests_total{endpoint=\"") + kEndpointNames[key.first] +
             "\",status=\"" + std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
    header(out, "wayline_request_seconds", "histogram",
           "Time from a request read to its answer (deprecated: "
           "wayline_http_request_duration_seconds).");
    for (int e = 0; e < kEndpointCount; ++e) {
      // Adds up the methods' raw buckets slot by slot; histogram() makes the running totals
      // afterwards.
      ServiceMetrics::Latency all;
      for (const ServiceMetrics::Latency& latency : metrics.latency[static_cast<size_t>(e)]) {
        for (size_t b = 0; b < all.buckets.size(); ++b) all.buckets[b] += latency.buckets[b];
        all.sum += latency.sum;
        all.count += latency.count;
      }
      histogram(out, "wayline_request_seconds",
                std::string("endpoint=\"") + kEndpointNames[e] + "\",", all);
    }

    header(out, "wayline_batch_helper_threads_total", "counter", "Helper threads lent to batches.");
    out += "wayline_batch_helper_threads_total " + std::to_string(metrics.batch_helpers) + "\n";
    // In the order of the reason numbers given to record_cancelled. The mask below keeps the index
    // within these four names, so a fifth reason needs both a longer table and a wider mask; as it
    // stands, 4 would print as "none".
    static constexpr const char* kReasons[] = {"none", "client_gone", "deadline", "stopping"};
    header(out, "wayline_requests_cancelled_total", "counter",
           "Requests whose work was stopped before their answer was whole: the client went "
           "away, the deadline passed, or the service stopped.");
    for (const auto& [key, count] : metrics.cancelled)
      out += std::string("wayline_requests_cancelled_total{endpoint=\"") +
             kEndpointNames[key.first] + "\",reason=\"" + kReasons[key.second & 3] + "\"} " +
             std::to_string(count) + "\n";
    header(out, "wayline_requests_shed_total", "counter",
           "Requests answered 503 because the work queue was full.");
    out += "wayline_requests_shed_total " + std::to_string(metrics.shed) + "\n";
  }
  // From here on the values are read one by one without the lock, so they may belong to slightly
  // different moments.
  header(out, "wayline_http_requests_in_flight", "gauge",
         "Requests read and not yet wholly answered.");
  out += "wayline_http_requests_in_flight " + std::to_string(metrics.in_flight.load()) + "\n";
  header(out, "wayline_work_queue_length", "gauge", "Requests waiting for a worker.");
  out += "wayline_work_queue_length " + std::to_string(queued) + "\n";
  header(out, "wayline_connections_open", "gauge", "Connections open now.");
  out += "wayline_connections_open " + std::to_string(metrics.connections_open.load()) + "\n";
  header(out, "wayline_connections_total", "counter", "Connections accepted.");
  out += "wayline_connections_total " + std::to_string(metrics.connections_total.load()) + "\n";
  header(out, "wayline_connections_refused_total", "counter",
         "Connections over the cap, answered 503 and closed.");
  out += "wayline_connections_refused_total " + std::to_string(metrics.connections_refused.load()) +
         "\n";
  header(out, "wayline_request_body_bytes", "gauge",
         "Bytes of request bodies held now, all connections'.");
  out += "wayline_request_body_bytes " + std::to_string(metrics.body_bytes_held.load()) + "\n";
  header(out, "wayline_log_lines_dropped_total", "counter",
         "Access log lines dropped because standard error took them more slowly than they came.");
  out += "wayline_log_lines_dropped_total " + std::to_string(metrics.log_lines_dropped.load()) +
         "\n";
  header(out, "wayline_build_info", "gauge", "The build of the service: its version, always 1.");
  out += std::string("wayline_build_info{version=\"") + platform::kProductVersion + "\"} 1\n";
  return out + process_metrics_text();
}

std::string process_metrics_text() {
  std::string out;
  // /proc/self/stat: the fields after the program's name (in parentheses,
  // which may hold blanks) from the third on; utime and stime are the 14th
  // and 15th, starttime the 22nd, vsize the 23rd, rss the 24th.
  const std::string stat = proc_file("/proc/self/stat");
  // The last parenthesis, because the program's name may itself contain one: in "12 (a) b) S 1"
  // the first would shift the fields that follow.
  const size_t close = stat.rfind(')');
  // Slots carry the field numbers of /proc, so 0 to 2 stay unused. Fields that can't be read stay
  // 0, as do all of them when the file can't be opened.
  double fields[25] = {};
  if (close != std::string::npos) {
    const char* at = stat.c_str() + close + 1;
    for (int field = 3; field <= 24 && *at != '\0'; ++field) {
      while (*at == ' ') ++at;
      char* end = nullptr;
      // Where there is no number strtod leaves end at its start. The letter is then stepped over
      // by hand, or the loop would stay on it and every later field would read 0.
      fields[field] = std::strtod(at, &end);
      if (end == at) {   // the state letter
        while (*at != ' ' && *at != '\0') ++at;
      } else {
        at = end;
      }
    }
  }
  // CPU times and the start come in clock ticks and resident memory in pages, while virtual memory
  // is already in bytes. At 100 ticks a second, 250 user and 50 system ticks give 3 seconds.
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double page = static_cast<double>(sysconf(_SC_PAGESIZE));
  header(out, "process_cpu_seconds_total", "counter", "User and system CPU time spent in seconds.");
  sample(out, "process_cpu_seconds_total", (fields[14] + fields[15]) / ticks);

  size_t fds = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    // Skips "." and ".."; the other entries stand for one descriptor each.
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++fds;
    closedir(dir);
    if (fds > 0) --fds;   // the directory's own, open while it is read
  }
  header(out, "process_open_fds", "gauge", "Number of open file descriptors.");
  sample(out, "process_open_fds", static_cast<double>(fds));
  // Zeroed first, so a failed getrlimit reports 0. The figure reported is the soft limit, the one
  // in force.
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  header(out, "process_max_fds", "gauge", "Maximum number of open file descriptors.");
  sample(out, "process_max_fds", static_cast<double>(limit.rlim_cur));

  header(out, "process_virtual_memory_bytes", "gauge", "Virtual memory size in bytes.");
  sample(out, "process_virtual_memory_bytes", fields[23]);
  header(out, "process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
  sample(out, "process_resident_memory_bytes", fields[24] * page);

  // The start: its ticks after the boot, and the boot's time (btime).
  const std::string system_stat = proc_file("/proc/stat");
  // The leading newline ties the match to the start of a line, and 7 is the length of the text
  // searched for, newline and blank included. With btime 1700000000 and a start 5000 ticks after
  // boot, at 100 a second, the result is 1700000050. Without btime only the seconds since boot
  // remain.
  const size_t btime = system_stat.find("\nbtime ");
  const double boot = btime == std::string::npos
                          ? 0.0
                          : std::strtod(system_stat.c_str() + btime + 7, nullptr);
  header(out, "process_start_time_seconds", "gauge",
         "Start time of the process since unix epoch in seconds.");
  sample(out, "process_start_time_seconds", boot + fields[22] / ticks);
  return out;
}
