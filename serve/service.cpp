#include "serve/service.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "batch/batch_formats.h"
#include "interactive/messages.h"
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
    case kInvalidStopInList: return 422;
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

// The stops of a batch record, looked up as the batch job does.
BatchResult look_up_record(const BatchOptions& options, const BatchRecord& record) {
  if (record.is_text)
    return look_up_batch_record(record.text.c_str(), options.columns ? &*options.columns : nullptr);
  BatchResult result;
  result.good = true;
  for (const std::string& text : record.stops) {
    int16_t message = 0;
    const uint16_t place = lookup_stop(text, &message);
    if (place == 0 && result.good) {
      result.good = false;
      result.lane.message = message;
    }
    result.stops.push_back(place);
  }
  return result;
}

// Looks every record up, then routes the good ones grouped by origin, so
// that the records of one origin share its tree: the results stay in input
// order.
std::vector<BatchResult> route_records(const BatchOptions& options,
                                       const std::vector<BatchRecord>& records) {
  std::vector<BatchResult> results;
  results.reserve(records.size());
  for (const BatchRecord& record : records) results.push_back(look_up_record(options, record));
  std::vector<size_t> order(results.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto origin = [&results](size_t i) -> uint32_t {
    return results[i].stops.size() == 2 ? results[i].stops[0] : 0;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&origin](size_t a, size_t b) { return origin(a) < origin(b); });
  for (size_t i : order) {
    BatchResult& result = results[i];
    if (result.good)
      result.lane = route_lane(options.type, result.stops.data(),
                               static_cast<int>(result.stops.size()), LaneOptions{});
  }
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

  // A text body is answered as the batch job's .OUT file unless JSON is asked for.
  const bool out_file = text && req.get_header_value("Accept").find(kJsonType) == std::string::npos;
  std::string out;
  json items = json::array();
  int bad = 0;
  const std::vector<BatchResult> results = route_records(options, records);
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

thread_local std::chrono::steady_clock::time_point request_start;

}  // namespace

void configure_service(httplib::Server& server, ServiceState& state) {
  const ServiceSettings& settings = state.settings;
  const size_t threads = static_cast<size_t>(settings.threads);
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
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
  server.set_logger([&state](const httplib::Request& req, const httplib::Response& res) {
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
