#include "serve/service.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <nlohmann/json.hpp>

#include "base/messages.h"
#include "batch/batch_engine.h"
#include "batch/batch_formats.h"
#include "routing/network_format.h"
#include "serve/lane_engine.h"
#include "serve/requests.h"

using json = nlohmann::ordered_json;

namespace {

constexpr const char* kJsonType = "application/json";

// The status of a lookup or route refusal, by operator message code: an
// entry that cannot name a place is a bad request, one that names nothing is
// not found, a route the network cannot give is unprocessable.
int status_of_message(int16_t code) {
  switch (code) {
    case kInvalidZip: case kLongerNeeded: return 400;
    case kInvalidStopInList:
    case kNoRoadReaches: return 422;
    case kNetworkNotAvailable: return 403;
    default: return 404;   // not found: the city, names, state, zips or zip code
  }
}

RequestError message_error(int16_t code, int stop) {
  RequestError error;
  error.status = status_of_message(code);
  const char* text = message_text(code);
  error.message = text != nullptr ? text : message_text(kCityNotFound);
  error.code = code;
  error.stop = stop;
  return error;
}

void answer_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n", kJsonType);
}

json error_json(const RequestError& error) {
  json body = {{"status", error.status}, {"message", error.message}};
  if (error.code != 0) body["code"] = error.code;
  if (error.stop >= 0) body["stop"] = error.stop;
  return body;
}

void answer_error(httplib::Response& res, const RequestError& error) {
  answer_json(res, error.status, error_json(error));
}

double miles_of(int32_t tenths) { return tenths / 10.0; }

const char* type_name(RouteType type) {
  return type == RouteType::shortest ? "shortest" : "practical";
}

json place_json(uint16_t place) {
  const PlaceName name = place_name(place);
  return {{"zip", name.zip}, {"city", name.city}, {"state", name.state}};
}

json legs_json(const LaneResult& lane) {
  json legs = json::array();
  for (const LaneLeg& leg : lane.legs)
    legs.push_back({{"from", place_json(leg.from)}, {"to", place_json(leg.to)},
                    {"miles", miles_of(leg.miles)}});
  return legs;
}

json states_json(const LaneResult& lane) {
  json states = json::array();
  for (int16_t s = 0; s < kTollStateOffset; ++s) {
    const int32_t free_miles = lane.state_miles[static_cast<size_t>(s)];
    const int32_t toll = lane.state_miles[static_cast<size_t>(s + kTollStateOffset)];
    if (free_miles == 0 && toll == 0) continue;
    states.push_back({{"state", state_name(s)},
                      {"miles", miles_of(free_miles + toll)},
                      {"toll", miles_of(toll)},
                      {"free", miles_of(free_miles)}});
  }
  return states;
}

json stretches_json(const LaneResult& lane) {
  json stretches = json::array();
  for (const Stretch& s : lane.stretches) {
    json item = {{"route", s.route}, {"state", s.state}, {"miles", miles_of(s.miles)},
                 {"toll", s.toll},   {"end", s.end}};
    if (s.end_place != 0) item["end_place"] = place_json(s.end_place);
    stretches.push_back(std::move(item));
  }
  return stretches;
}

// Looks every stop up; the first that is not found refuses the lane.
std::optional<RequestError> look_up(const std::vector<std::string>& texts,
                                    std::vector<uint16_t>* stops) {
  stops->clear();
  for (size_t i = 0; i < texts.size(); ++i) {
    int16_t message = 0;
    const uint16_t place = lookup_stop(texts[i], &message);
    if (place == 0) return message_error(message, static_cast<int>(i));
    stops->push_back(place);
  }
  return std::nullopt;
}

bool target_too_long(const ServiceState& state, const httplib::Request& req,
                     httplib::Response& res) {
  if (req.target.size() <= state.settings.max_query) return false;
  answer_error(res, refusal(414, "Request Too Long (at most " +
                                     std::to_string(state.settings.max_query) + " bytes)"));
  return true;
}

void route_endpoint(ServiceState& state, const httplib::Request& req, httplib::Response& res) {
  if (target_too_long(state, req, res)) return;
  auto parsed = parse_route_request(req.params);
  if (auto* error = std::get_if<RequestError>(&parsed)) return answer_error(res, *error);
  const RouteRequest& request = std::get<RouteRequest>(parsed);
  if (request.geometry && state.points.lat.empty())
    return answer_error(res, refusal(404, "Route Geometry Not Installed"));
  std::vector<uint16_t> stops;
  if (auto error = look_up(request.stops, &stops)) return answer_error(res, *error);
  LaneOptions options;
  options.stretches = true;
  options.nodes = request.geometry;
  const LaneResult lane =
      route_lane(request.type, stops.data(), static_cast<int>(stops.size()), options);
  if (lane.message != 0) return answer_error(res, message_error(lane.message, -1));
  json body = {{"type", type_name(request.type)}, {"miles", miles_of(lane.miles)}};
  json places = json::array();
  for (uint16_t stop : stops) places.push_back(place_json(stop));
  body["stops"] = std::move(places);
  body["legs"] = legs_json(lane);
  body["states"] = states_json(lane);
  body["stretches"] = stretches_json(lane);
  if (request.geometry) body["geometry"] = route_line(state.points, lane.nodes);
  answer_json(res, 200, body);
}

// One batch record's result, as the engine gives it.
struct BatchResult {
  bool good = false;
  std::vector<uint16_t> stops;   // 0 where a lookup failed
  LaneResult lane;               // message: the lookup's when bad, the route's when good
};

// One batch record's result, JSON form.
json batch_record_json(const BatchRecord& record, const BatchResult& result) {
  json item;
  if (record.is_text) item["record"] = record.text;
  item["good"] = result.good;
  if (!result.good) {
    if (result.lane.message != 0) {
      item["message"] = message_text(result.lane.message);
      item["code"] = result.lane.message;
    }
    for (size_t i = 0; i < result.stops.size(); ++i)
      if (result.stops[i] == 0) {
        item["stop"] = i;
        break;
      }
    if (result.stops.empty()) item["message"] = "No Stops Given";
    return item;
  }
  item["miles"] = miles_of(result.lane.miles);
  if (result.lane.message != 0) {
    item["message"] = message_text(result.lane.message);
    item["code"] = result.lane.message;
  }
  item["legs"] = legs_json(result.lane);
  item["states"] = states_json(result.lane);
  return item;
}

// The engine's output for a batch: each record's outcome kept in memory.
bool keep_outcome(void* self, const RecordOutcome& outcome) {
  auto& results = *static_cast<std::vector<BatchResult>*>(self);
  BatchResult result;
  result.good = outcome.good;
  result.stops.assign(outcome.stops, outcome.stops + outcome.stop_count);
  if (!outcome.good) {
    result.lane.message = outcome.lookup_message;
  } else {
    result.lane.message = outcome.route_message;
    result.lane.miles = outcome.trip;
    for (int k = 1; k < outcome.stop_count; ++k)
      result.lane.legs.push_back(
          LaneLeg{outcome.stops[k - 1], outcome.stops[k], outcome.leg_miles[k - 1]});
    for (int i = 0; i < outcome.state_count; ++i)
      result.lane.state_miles[outcome.states[i].entry] =
          static_cast<int32_t>(outcome.states[i].miles);
  }
  results.push_back(std::move(result));
  return true;
}

// Helper threads taken from the shared pool for one batch, given back when
// it ends; none when the pool is empty.
class HelperLease {
 public:
  HelperLease(std::atomic<int>& pool, int wanted) : pool_(pool) {
    int free = pool_.load(std::memory_order_relaxed);
    while (free > 0 && wanted > 0) {
      const int take = free < wanted ? free : wanted;
      if (pool_.compare_exchange_weak(free, free - take, std::memory_order_relaxed)) {
        taken_ = take;
        break;
      }
    }
  }
  ~HelperLease() { pool_.fetch_add(taken_, std::memory_order_relaxed); }
  HelperLease(const HelperLease&) = delete;
  HelperLease& operator=(const HelperLease&) = delete;
  int taken() const { return taken_; }

 private:
  std::atomic<int>& pool_;
  int taken_ = 0;
};

// The records on the batch engine: looked up in input order (a text record
// as the batch job reads it, a list of stops stop by stop), routed grouped
// by origin on the request's thread and the helpers it can take, and kept in
// input order.
std::vector<BatchResult> route_records(ServiceState& state, const BatchOptions& options,
                                       const std::vector<BatchRecord>& records) {
  std::vector<BatchResult> results;
  results.reserve(records.size());
  HelperLease helpers(state.free_helpers, state.settings.batch_threads - 1);
  BatchRouting routing;
  routing.tables = lane_network(options.type);
  routing.threads = 1 + helpers.taken();
  record_batch_helpers(state.metrics, helpers.taken());
  BatchEngine engine;
  engine.chunk_records = static_cast<int32_t>(
      std::min<size_t>(records.size() + 1, static_cast<size_t>(kDefaultChunkRecords)));
  batch_begin(engine, options.columns ? &*options.columns : nullptr,
              BatchOutput{keep_outcome, &results}, BatchHooks{nullptr, nullptr, nullptr},
              routing);
  for (const BatchRecord& record : records) {
    if (record.is_text) {
      batch_add_record(engine, record.text.c_str());
      continue;
    }
    std::vector<uint16_t> stops;
    int16_t first_message = 0;
    for (const std::string& text : record.stops) {
      int16_t message = 0;
      const uint16_t place = lookup_stop(text, &message);
      if (place == 0 && first_message == 0) first_message = message;
      stops.push_back(place);
    }
    batch_add_stops(engine, "", stops.data(), static_cast<int>(stops.size()), first_message);
  }
  batch_finish(engine);
  return results;
}

void batch_endpoint(ServiceState& state, const httplib::Request& req, httplib::Response& res) {
  if (target_too_long(state, req, res)) return;
  if (req.body.size() > state.settings.max_body)
    return answer_error(res, refusal(413, "Body Too Large"));
  auto parsed_options = parse_batch_options(req.params);
  if (auto* error = std::get_if<RequestError>(&parsed_options)) return answer_error(res, *error);
  const BatchOptions& options = std::get<BatchOptions>(parsed_options);
  const std::string content_type = req.get_header_value("Content-Type");
  const bool text = content_type.rfind("text/plain", 0) == 0;
  if (!text && !content_type.empty() && content_type.rfind(kJsonType, 0) != 0)
    return answer_error(res, refusal(415, "Body Must be application/json or text/plain"));
  auto parsed = text ? parse_batch_text(req.body, state.settings.max_records)
                     : parse_batch_json(req.body, state.settings.max_records);
  if (auto* error = std::get_if<RequestError>(&parsed)) return answer_error(res, *error);
  const std::vector<BatchRecord>& records = std::get<std::vector<BatchRecord>>(parsed);
  if (options.columns && !text)
    return answer_error(res, refusal(400, "Columns Apply to a text/plain Body Only"));
  // A network the installed configuration does not offer refuses the whole
  // batch: no record is answered with miles it was never routed for.
  if (!network_available(options.type)) return answer_error(res, message_error(kNetworkNotAvailable, -1));

  // A text body is answered as the batch job's .OUT file unless JSON is asked for.
  const bool out_file = text && req.get_header_value("Accept").find(kJsonType) == std::string::npos;
  std::string out;
  json items = json::array();
  int bad = 0;
  const std::vector<BatchResult> results = route_records(state, options, records);
  for (size_t i = 0; i < records.size(); ++i) {
    const BatchRecord& record = records[i];
    const BatchResult& result = results[i];
    if (!result.good) ++bad;
    if (out_file) {
      char line[kBatchLineSize];
      const int length = format_output_line(line, record.text.c_str(), result.good,
                                            result.good ? result.lane.miles : 0);
      // Written as the job's text file is: each line feed after a carriage return.
      for (int c = 0; c < length; ++c) {
        if (line[c] == '\n') out += '\r';
        out += line[c];
      }
    } else {
      items.push_back(batch_record_json(record, result));
    }
  }
  if (out_file) {
    res.status = 200;
    res.set_content(out, "text/plain; charset=us-ascii");
    return;
  }
  answer_json(res, 200,
              {{"type", type_name(options.type)}, {"count", records.size()}, {"bad", bad},
               {"records", std::move(items)}});
}

void places_endpoint(ServiceState& state, const httplib::Request& req, httplib::Response& res) {
  if (target_too_long(state, req, res)) return;
  auto parsed = parse_places_request(req.params);
  if (auto* error = std::get_if<RequestError>(&parsed)) return answer_error(res, *error);
  const std::string& query = std::get<std::string>(parsed);
  int16_t message = 0;
  const std::vector<uint16_t> found = lookup_places(query, &message);
  if (found.empty()) return answer_error(res, message_error(message, -1));
  json places = json::array();
  for (uint16_t place : found) places.push_back(place_json(place));
  answer_json(res, 200, {{"query", query}, {"count", found.size()}, {"places", std::move(places)}});
}

// The web page's files (serve/web_files.h), on every path the API does not take.
void web_endpoint(const ServiceState& state, const httplib::Request& req, httplib::Response& res) {
  const WebAnswer answer = answer_web_request(state.web, req.method, req.path,
                                              req.get_header_value("If-None-Match"));
  for (const auto& [name, value] : answer.headers) res.set_header(name, value);
  if (answer.status == 304) {
    res.status = 304;
    return;
  }
  if (answer.status == 200) {
    const std::string_view body = answer.body;
    // httplib cuts any answer to the ranges asked for without checking them:
    // one it cannot satisfy is answered 416, with no body to cut.
    const auto size = static_cast<ssize_t>(body.size());
    for (const auto& [first, last] : req.ranges) {
      const bool whole = first == -1 && last == -1;
      const bool suffix = first == -1 && last > 0;
      if (!whole && !suffix &&
          !(first >= 0 && first < size && (last == -1 || (first <= last && last < size)))) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(body.size()));
        return;
      }
    }
    // Given by a provider of a known length, which httplib sends as it is
    // (a body set whole it would compress anew for every request: brotli,
    // some 270 ms for the state map), and with the status left to httplib,
    // which answers a range request 206 (a status set here would stand, as
    // 200 over a part of the file).
    res.set_content_provider(body.size(), answer.content_type,
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                               if (offset > body.size()) return false;
                               return sink.write(body.data() + offset,
                                                 std::min(length, body.size() - offset));
                             });
    return;
  }
  answer_error(res, refusal(answer.status, answer.message));
}

thread_local std::chrono::steady_clock::time_point request_start;

}  // namespace

void configure_service(httplib::Server& server, ServiceState& state) {
  const ServiceSettings& settings = state.settings;
  const size_t threads = static_cast<size_t>(settings.threads);
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  state.free_helpers = cores > settings.threads ? cores - settings.threads : 0;
  server.set_tcp_nodelay(true);   // small answers go out at once
  server.set_payload_max_length(settings.max_body);
  server.set_read_timeout(settings.read_timeout, 0);
  server.set_write_timeout(settings.read_timeout, 0);

  server.Get("/v1/route", [&state](const httplib::Request& req, httplib::Response& res) {
    route_endpoint(state, req, res);
  });
  server.Post("/v1/batch", [&state](const httplib::Request& req, httplib::Response& res) {
    batch_endpoint(state, req, res);
  });
  server.Get("/v1/places", [&state](const httplib::Request& req, httplib::Response& res) {
    places_endpoint(state, req, res);
  });
  server.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
    answer_json(res, 200, {{"status", "ok"}, {"nodes", lane_engine_nodes()}});
  });
  server.Get("/metrics", [&state](const httplib::Request&, httplib::Response& res) {
    res.set_content(metrics_text(state.metrics), "text/plain; version=0.0.4");
  });
  // A known path with the wrong method.
  const auto wrong_method = [](const httplib::Request&, httplib::Response& res) {
    answer_error(res, refusal(405, "Method Not Allowed"));
  };
  for (const char* path : {"/v1/route", "/v1/places", "/healthz", "/metrics"}) {
    server.Post(path, wrong_method);
    server.Put(path, wrong_method);
    server.Delete(path, wrong_method);
  }
  server.Get("/v1/batch", wrong_method);
  server.Put("/v1/batch", wrong_method);
  server.Delete("/v1/batch", wrong_method);
  // Last: the web page on every other path.
  const auto web = [&state](const httplib::Request& req, httplib::Response& res) {
    web_endpoint(state, req, res);
  };
  server.Get("/.*", web);
  server.Post("/.*", web);
  server.Put("/.*", web);
  server.Delete("/.*", web);

  // Whatever httplib refuses itself (no such path, a body over the limit, a
  // target over its own limit) is answered in JSON as well.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const char* text = res.status == 404   ? "Not Found"
                       : res.status == 413 ? "Body Too Large"
                       : res.status == 414 ? "Request Too Long"
                       : res.status < 500  ? "Bad Request"
                                           : "Internal Error";
    answer_error(res, refusal(res.status, text));
    return httplib::Server::HandlerResponse::Handled;
  }));
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        answer_error(res, refusal(500, "Internal Error"));
      });
  server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    request_start = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Counted just before the answer is written (the logger would run after it is
  // sent, so a client could read the metrics before its own request counted).
  server.set_post_routing_handler([&state](const httplib::Request& req, httplib::Response& res) {
    // A request refused before routing has no start: it counts as instant.
    const double seconds =
        request_start == std::chrono::steady_clock::time_point{}
            ? 0.0
            : std::chrono::duration<double>(std::chrono::steady_clock::now() - request_start)
                  .count();
    request_start = {};
    record_request(state.metrics, endpoint_of(req.path), res.status, seconds);
  });
}
