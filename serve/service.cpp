#include "serve/service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <nlohmann/json.hpp>

#include "base/messages.h"
#include "batch/batch_engine.h"
#include "batch/batch_formats.h"
#include "routing/network_format.h"
#include "serve/cors.h"
#include "serve/http_server.h"
#include "serve/lane_engine.h"
#include "serve/openapi_document.h"
#include "serve/problems.h"
#include "serve/requests.h"
#include "platform/command_line.h"

using json = nlohmann::ordered_json;

namespace {

// Records of a batch routed at a time: their answers are written before the
// next are routed, so that a batch's answer is never held whole, and a
// batch whose client has gone stops within one of them.
constexpr int32_t kServiceChunkRecords = 1024;
// Bytes of a streamed answer gathered before they are handed on.
constexpr size_t kStreamPiece = 16384;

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

// The refusal of a lookup's or a route's operator message; the detail names
// the stop (from 1) and its text where there is one.
RequestError message_error(int16_t code, int stop, std::string_view text = {}) {
  const char* message = message_text(code);
  const std::string title = message != nullptr ? message : message_text(kCityNotFound);
  std::string detail = title;
  if (stop >= 0)
    detail = "Stop " + std::to_string(stop + 1) + ", " + in_quotes(text) + ": " + title;
  else if (!text.empty())
    detail = in_quotes(text) + ": " + title;
  RequestError error = refusal(status_of_message(code), title, detail);
  error.code = code;
  error.stop = stop;
  return error;
}

std::string json_text(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void answer_json(Reply& reply, int status, const json& body) {
  AnswerHead head;
  head.status = status;
  head.content_type = kJsonType;
  reply.send(std::move(head), json_text(body) + "\n");
}

void answer_error(Reply& reply, const RequestError& error) { answer_refusal(reply, error); }

// Miles are kept as whole tenths inside the engine: 1234 becomes 123.4.
double miles_of(int32_t tenths) { return tenths / 10.0; }

const char* type_name(RouteType type) {
  return type == RouteType::shortest ? "shortest" : "practical";
}

json place_json(uint16_t place) {
  const PlaceName name = place_name(place);
  return {{"zip", name.zip}, {"city", name.city}, {"state", name.state}};
}

// Drive time in hours, to the hundredth.
double hours_of(double hours) { return std::round(hours * 100) / 100; }

json legs_json(const LaneResult& lane) {
  json legs = json::array();
  for (const LaneLeg& leg : lane.legs) {
    json item = {
        {"from", place_json(leg.from)}, {"to", place_json(leg.to)}, {"miles", miles_of(leg.miles)}};
    if (lane.timed) item["hours"] = hours_of(leg.hours);
    legs.push_back(std::move(item));
  }
  return legs;
}

json states_json(const LaneResult& lane) {
  json states = json::array();
  for (int16_t s = 0; s < kTollStateOffset; ++s) {
    // The array holds free miles at index s and toll miles kTollStateOffset further on. With 120
    // free and 35 toll the answer says 15.5 miles, 3.5 toll and 12 free. The sum is taken in
    // tenths, before the conversion to double.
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
    json item = {{"route", s.route}, {"state", s.state}, {"miles", miles_of(s.miles)}};
    if (lane.timed) item["hours"] = hours_of(s.hours);
    item["toll"] = s.toll;
    item["end"] = s.end;
    if (s.end_place != 0) item["end_place"] = place_json(s.end_place);
    stretches.push_back(std::move(item));
  }
  return stretches;
}

// Toll miles as the state miles count them.
int32_t toll_tenths(const LaneResult& lane) {
  int32_t toll = 0;
  for (int s = kTollStateOffset; s < 2 * kTollStateOffset; ++s)
    toll += lane.state_miles[static_cast<size_t>(s)];
  return toll;
}

// What an answer asked to avoid tolls says of them: that it was asked, and
// whether the route is free of them (false: there is no toll-free way, and
// the route has the fewest toll miles of any).
void add_toll_free(json& body, const LaneResult& lane) {
  body["avoid"] = "tolls";
  body["toll_free"] = toll_tenths(lane) == 0;
}

// Looks every stop up; the first that is not found refuses the lane.
std::optional<RequestError> look_up(const std::vector<std::string>& texts,
                                    std::vector<uint16_t>* stops) {
  stops->clear();
  for (size_t i = 0; i < texts.size(); ++i) {
    int16_t message = 0;
    const uint16_t place = lookup_stop(texts[i], &message);
    if (place == 0) return message_error(message, static_cast<int>(i), texts[i]);
    stops->push_back(place);
  }
  return std::nullopt;
}

bool target_too_long(const ServiceState& state, const HttpRequest& req, Reply& res) {
  if (req.target.size() <= state.settings.max_query) return false;
  const std::string most = std::to_string(state.settings.max_query);
  answer_error(
      res,
      refusal_with(414, "Request Too Long", "Request Too Long (at most " + most + " bytes)",
                   "The request's target (path and query) is longer than " + most + " bytes."));
  return true;
}

bool body_too_large(const ServiceState& state, const HttpRequest& req, Reply& res) {
  if (req.body.size() <= state.settings.max_body) return false;
  answer_error(res, refusal(413, "Body Too Large",
                            "The body is larger than " + std::to_string(state.settings.max_body) +
                                " bytes."));
  return true;
}

void route_endpoint(ServiceState& state, const HttpRequest& req, Reply& res) {
  if (target_too_long(state, req, res)) return;
  auto parsed = parse_route_request(req.params);
  if (auto* error = std::get_if<RequestError>(&parsed)) return answer_error(res, *error);
  const RouteRequest& request = std::get<RouteRequest>(parsed);
  const bool geometry = request.geometry.format != GeometryFormat::none;
  if (geometry && state.shapes.empty())
    return answer_error(res, refusal(404, "Route Geometry Not Installed"));
  std::vector<uint16_t> stops;
  if (auto error = look_up(request.stops, &stops)) return answer_error(res, *error);
  LaneOptions options;
  options.stretches = true;
  options.paths = geometry;
  options.hours = true;
  options.avoid_tolls = request.avoid_tolls;
  options.stop = &res.stop_flag();
  const LaneResult lane =
      route_lane(request.type, stops.data(), static_cast<int>(stops.size()), options);
  if (lane.stopped) return;   // nobody waits for it any more
  if (lane.message != 0) return answer_error(res, message_error(lane.message, -1));
  json body = {{"type", type_name(request.type)}, {"miles", miles_of(lane.miles)}};
  if (lane.timed) body["hours"] = hours_of(lane.hours);
  if (request.avoid_tolls) add_toll_free(body, lane);
  json places = json::array();
  for (uint16_t stop : stops) places.push_back(place_json(stop));
  body["stops"] = std::move(places);
  body["legs"] = legs_json(lane);
  body["states"] = states_json(lane);
  body["stretches"] = stretches_json(lane);
  if (geometry) body["geometry"] = geometry_json(state.shapes, lane.paths, request.geometry);
  answer_json(res, 200, body);
}

// One batch record's result, as the engine gives it.
struct BatchResult {
  bool good = false;
  std::vector<uint16_t> stops;   // 0 where a lookup failed
  LaneResult lane;               // message: the lookup's when bad, the route's when good
};

// The text of a record's stop not in the form of a place (check_stop_form).
constexpr const char* kStopFormMessage = "Not a Zip Code or CITY ST";

// One batch record's result, JSON form; form_fault: the stop's text was not
// in the form of a place.
json batch_record_json(const BatchRecord& record, const BatchResult& result, bool form_fault,
                       bool avoid_tolls) {
  json item;
  if (record.is_text) item["record"] = record.text;
  item["good"] = result.good;
  if (!result.good) {
    if (form_fault) item["message"] = kStopFormMessage;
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
  if (avoid_tolls) item["toll_free"] = toll_tenths(result.lane) == 0;
  if (result.lane.message != 0) {
    item["message"] = message_text(result.lane.message);
    item["code"] = result.lane.message;
  }
  item["legs"] = legs_json(result.lane);
  item["states"] = states_json(result.lane);
  return item;
}

// One batch record's result from the engine's outcome.
BatchResult result_of(const RecordOutcome& outcome) {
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
  return result;
}

// Helper threads taken from the shared pool for one batch, given back when
// it ends; none when the pool is empty.
class HelperLease {
 public:
  HelperLease(std::atomic<int>& pool, int wanted) : pool_(pool) {
    // Relaxed order is enough because the counter protects no other data; only the number itself
    // has to be right.
    int free = pool_.load(std::memory_order_relaxed);
    while (free > 0 && wanted > 0) {
      const int take = free < wanted ? free : wanted;
      // If another request changed the pool in between, the exchange fails and puts the current
      // value into free, and the loop decides again. With 3 free and 5 wanted it takes 3; with 6
      // free it takes 5 and leaves 1. It does not wait for helpers to come back.
      if (pool_.compare_exchange_weak(free, free - take, std::memory_order_relaxed)) {
        taken_ = take;
        break;
      }
    }
  }
  // Returns exactly what was taken, also when the batch ends by an exception. A lease that got
  // nothing adds 0.
  ~HelperLease() { pool_.fetch_add(taken_, std::memory_order_relaxed); }
  // A copy would give the same helpers back twice and make the pool grow.
  HelperLease(const HelperLease&) = delete;
  HelperLease& operator=(const HelperLease&) = delete;
  int taken() const { return taken_; }

 private:
  std::atomic<int>& pool_;
  int taken_ = 0;
};

// Every record's stops, looked up in input order before anything is routed
// (a text as the batch job parses it, a list stop by stop), so that a JSON
// answer can say how many records are bad before it lists them.
struct LookedUp {
  std::vector<uint16_t> stops;   // all records', one after another
  struct Record {
    uint32_t first;
    uint8_t count;
    int16_t message;   // the lookups' message: what the engine would record
    bool form_fault;   // a stop of a list was not in the form of a place: not looked up
  };
  std::vector<Record> records;
  size_t bad = 0;
};

LookedUp look_up_records(const BatchOptions& options, const std::vector<BatchRecord>& records) {
  LookedUp found;
  found.records.reserve(records.size());
  const ColumnFormat* columns = options.columns ? &*options.columns : nullptr;
  for (const BatchRecord& record : records) {
    LookedUp::Record entry{static_cast<uint32_t>(found.stops.size()), 0, 0, false};
    uint16_t stops[kMaxBatchStops];
    int count = 0;
    if (record.is_text) {
      char text[kRecordBufferSize];
      std::snprintf(text, sizeof text, "%s", record.text.c_str());
      count = parse_stops(text, columns, stops, &entry.message);
    } else {
      for (const std::string& stop : record.stops) {
        int16_t message = 0;
        // A text that is no place entry is not looked up (it would be read
        // as its leading digits): the record is bad, that stop named.
        const bool in_form = !check_stop_form(stop, count);
        stops[count] = in_form ? lookup_stop(stop, &message) : 0;
        if (stops[count] == 0 && entry.message == 0 && !entry.form_fault) {
          entry.message = message;
          entry.form_fault = !in_form;
        }
        ++count;
      }
    }
    entry.count = static_cast<uint8_t>(count);
    bool good = count >= 1;
    for (int k = 0; k < count; ++k) good = good && stops[k] != 0;
    if (!good) ++found.bad;
    found.stops.insert(found.stops.end(), stops, stops + count);
    found.records.push_back(entry);
  }
  return found;
}

// The answer of a batch as the engine hands its records over: each written
// at once (the .out line, or the record's JSON), gathered into pieces that
// go to the reply; false, which stops the engine, once the reply is no
// longer wanted.
struct BatchStream {
  Reply* reply;
  const std::vector<BatchRecord>* records;
  const LookedUp* found;
  bool out_file;
  bool avoid_tolls;
  std::string piece;

  bool flush() {
    const bool going = piece.empty() || reply->write(piece);
    piece.clear();
    return going && !reply->cancelled();
  }
  static bool record(void* self, const RecordOutcome& outcome) {
    auto& stream = *static_cast<BatchStream*>(self);
    const size_t number = static_cast<size_t>(outcome.number - 1);
    const BatchRecord& record = (*stream.records)[number];
    if (stream.out_file) {
      char line[kBatchLineSize];
      const int length = format_output_line(line, record.text.c_str(), outcome.good,
                                            outcome.good ? outcome.trip : 0);
      // Written as the job's text file is: each line feed after a carriage return.
      for (int c = 0; c < length; ++c) {
        if (line[c] == '\n') stream.piece += '\r';
        stream.piece += line[c];
      }
    } else {
      if (outcome.number > 1) stream.piece += ',';
      stream.piece += json_text(batch_record_json(record, result_of(outcome),
                                                  stream.found->records[number].form_fault,
                                                  stream.avoid_tolls));
    }
    return stream.piece.size() < kStreamPiece || stream.flush();
  }
};

// The records on the batch engine: routed grouped by origin on the request's
// thread and the helpers it can take, chunk by chunk, and written to the
// stream in input order. False when the stream stopped it.
bool route_records(ServiceState& state, const BatchOptions& options,
                   const std::vector<BatchRecord>& records, const LookedUp& found,
                   BatchStream& stream) {
  HelperLease helpers(state.free_helpers, state.settings.batch_threads - 1);
  BatchRouting routing;
  routing.tables = lane_network(options.type);
  routing.threads = 1 + helpers.taken();
  routing.avoid_tolls = options.avoid_tolls;
  const LaneContexts contexts(options.type, routing.threads);
  routing.contexts = contexts.data();
  record_batch_helpers(state.metrics, helpers.taken());
  BatchEngine engine;
  engine.chunk_records = kServiceChunkRecords;
  batch_begin(engine, options.columns ? &*options.columns : nullptr,
              BatchOutput{BatchStream::record, &stream}, BatchHooks{nullptr, nullptr, nullptr},
              routing);
  bool going = true;
  for (size_t i = 0; i < records.size() && going; ++i) {
    const LookedUp::Record& entry = found.records[i];
    const char* text = records[i].is_text ? records[i].text.c_str() : "";
    going = batch_add_stops(engine, text, found.stops.data() + entry.first, entry.count,
                            entry.message);
  }
  going = batch_finish(engine) && going;
  return going && stream.flush();
}

// The media type of a Content-Type, in small letters, without its
// parameters ("Text/Plain; charset=utf-8": "text/plain").
std::string media_type(std::string_view content_type) {
  std::string_view type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  std::string out(type);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// The bodies a batch takes, as a 415 names them.
constexpr const char* kBatchTypes = "application/json, text/plain";

// A batch's body of a type it does not take is refused from the head, before
// the body is sent or read. No Content-Type is JSON.
std::optional<HeadRefusal> batch_body_type(const HttpRequest& req) {
  const std::string content_type = media_type(req.header("Content-Type"));
  if (content_type.empty() || content_type == "text/plain" || content_type == kJsonType)
    return std::nullopt;
  return HeadRefusal{
      refusal(415, "Body Must be application/json or text/plain",
              "The body is " + in_quotes(content_type) +
                  "; a batch is application/json or text/plain (curl --data sends a form: "
                  "give -H 'Content-Type: text/plain' and --data-binary)."),
      {{"Accept-Post", kBatchTypes}}};
}

void batch_endpoint(ServiceState& state, const HttpRequest& req, Reply& res) {
  if (target_too_long(state, req, res) || body_too_large(state, req, res)) return;
  auto parsed_options = parse_batch_options(req.params);
  if (auto* error = std::get_if<RequestError>(&parsed_options)) return answer_error(res, *error);
  const BatchOptions& options = std::get<BatchOptions>(parsed_options);
  // Another media type was refused from the head (batch_body_type).
  const bool text = media_type(req.header("Content-Type")) == "text/plain";
  auto parsed = text ? parse_batch_text(req.body, state.settings.max_records)
                     : parse_batch_json(req.body, state.settings.max_records);
  if (auto* error = std::get_if<RequestError>(&parsed)) return answer_error(res, *error);
  const std::vector<BatchRecord>& records = std::get<std::vector<BatchRecord>>(parsed);
  if (options.columns && !text)
    return answer_error(res, refusal(400, "Columns Apply to a text/plain Body Only",
                                     "The columns describe a job's lines; this body is JSON."));
  // A network the installed configuration does not offer refuses the whole
  // batch: no record is answered with miles it was never routed for.
  if (!network_available(options.type)) return answer_error(res, message_error(kNetworkNotAvailable, -1));
  // The work a batch may ask for, counted before any of it is done.
  if (batch_legs(records, options.columns.has_value()) > state.settings.max_legs) {
    const std::string most = std::to_string(state.settings.max_legs);
    return answer_error(res,
                        refusal_with(413, "Too Many Legs", "Too Many Legs (at most " + most + ")",
                                     "A batch asks for at most " + most +
                                         " legs here (a record of n stops has n - 1)."));
  }

  // A text body is answered as the batch job's .OUT file unless JSON is asked for.
  const bool out_file = text && req.header("Accept").find(kJsonType) == std::string_view::npos;
  const LookedUp found = look_up_records(options, records);
  if (res.cancelled()) return;
  AnswerHead head;
  head.content_type = out_file ? "text/plain; charset=us-ascii" : kJsonType;
  res.start(std::move(head));
  BatchStream stream{&res, &records, &found, out_file, options.avoid_tolls, {}};
  if (!out_file) {
    json head_members = {{"type", type_name(options.type)}};
    if (options.avoid_tolls) head_members["avoid"] = "tolls";
    head_members["count"] = records.size();
    head_members["bad"] = found.bad;
    stream.piece = json_text(head_members);
    stream.piece.pop_back();   // the object goes on with its records
    stream.piece += ",\"records\":[";
  }
  if (!route_records(state, options, records, found, stream)) return;
  if (!out_file) stream.piece += "]}\n";
  if (stream.flush()) res.finish();
}


// A number of tenths as JSON writes miles_of's: "305.2", "305.0".
void append_tenths(std::string& out, int32_t tenths) {
  out += std::to_string(tenths / 10);
  out += '.';
  out += static_cast<char>('0' + tenths % 10);
}

// Hundredths of an hour as JSON writes hours_of's: "4.63", "4.6", "5.0".
void append_hundredths(std::string& out, int32_t hundredths) {
  out += std::to_string(hundredths / 100);
  out += '.';
  const int rest = hundredths % 100;
  out += static_cast<char>('0' + rest / 10);
  if (rest % 10 != 0) out += static_cast<char>('0' + rest % 10);
}

// A place as the CSV answer names it: "15201 PITTSBURGH PA", quoted if it
// holds a comma or a quote.
std::string place_label(uint16_t place) {
  const PlaceName name = place_name(place);
  const std::string label = name.zip + " " + name.city + " " + name.state;
  if (label.find_first_of(",\"") == std::string::npos) return label;
  std::string quoted = "\"";
  for (char c : label) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// The matrix answer, streamed a piece at a time: JSON rows of cells (null
// where no route), or CSV lines of one cell each (empty fields where no
// route). False once the reply is no longer wanted.
bool write_matrix(Reply& res, const MatrixRequest& request, const std::vector<uint16_t>& sources,
                  const std::vector<uint16_t>& destinations, const MatrixResult& matrix, bool csv) {
  std::string piece;
  auto flush = [&](bool last) {
    if (!last && piece.size() < kStreamPiece) return true;
    const bool going = res.write(piece) && !res.cancelled();
    piece.clear();
    return going;
  };
  const size_t width = destinations.size();
  auto cell_value = [&](const std::vector<int32_t>& table, size_t cell, bool hundredths) {
    if (matrix.miles[cell] == kNoMatrixRoute) return;
    if (hundredths)
      append_hundredths(piece, table[cell]);
    else
      append_tenths(piece, table[cell]);
  };
  if (csv) {
    piece = "source,destination,miles";
    if (matrix.timed) piece += ",hours";
    if (request.avoid_tolls) piece += ",toll_miles";
    piece += "\r\n";
    std::vector<std::string> to(width);
    for (size_t j = 0; j < width; ++j) to[j] = place_label(destinations[j]);
    for (size_t i = 0; i < sources.size(); ++i) {
      const std::string from = place_label(sources[i]);
      for (size_t j = 0; j < width; ++j) {
        const size_t cell = i * width + j;
        piece += from;
        piece += ',';
        piece += to[j];
        piece += ',';
        cell_value(matrix.miles, cell, false);
        if (matrix.timed) {
          piece += ',';
          cell_value(matrix.hours, cell, true);
        }
        if (request.avoid_tolls) {
          piece += ',';
          cell_value(matrix.toll_miles, cell, false);
        }
        piece += "\r\n";
        if (!flush(false)) return false;
      }
    }
    return flush(true);
  }
  json head = {{"type", type_name(request.type)}};
  if (request.avoid_tolls) head["avoid"] = "tolls";
  json from = json::array();
  for (uint16_t place : sources) from.push_back(place_json(place));
  json to = json::array();
  for (uint16_t place : destinations) to.push_back(place_json(place));
  head["sources"] = std::move(from);
  head["destinations"] = std::move(to);
  piece = json_text(head);
  piece.pop_back();   // the object goes on with its tables
  auto table = [&](const char* name, const std::vector<int32_t>& values, bool hundredths) {
    piece += ",\"";
    piece += name;
    piece += "\":[";
    for (size_t i = 0; i < sources.size(); ++i) {
      piece += i == 0 ? "[" : ",[";
      for (size_t j = 0; j < width; ++j) {
        const size_t cell = i * width + j;
        if (j > 0) piece += ',';
        if (matrix.miles[cell] == kNoMatrixRoute)
          piece += "null";
        else
          cell_value(values, cell, hundredths);
      }
      piece += ']';
      if (!flush(false)) return false;
    }
    piece += ']';
    return true;
  };
  if (!table("miles", matrix.miles, false)) return false;
  if (matrix.timed && !table("hours", matrix.hours, true)) return false;
  if (request.avoid_tolls && !table("toll_miles", matrix.toll_miles, false)) return false;
  piece += "}\n";
  return flush(true);
}

// A matrix's body of another type than JSON is refused from the head, as a
// batch's is. No Content-Type is JSON.
std::optional<HeadRefusal> matrix_body_type(const HttpRequest& req) {
  const std::string content_type = media_type(req.header("Content-Type"));
  if (content_type.empty() || content_type == kJsonType) return std::nullopt;
  return HeadRefusal{
      refusal(415, "Body Must be application/json",
              "The body is " + in_quotes(content_type) + "; a matrix body is application/json."),
      {{"Accept-Post", kJsonType}}};
}

void matrix_endpoint(ServiceState& state, const HttpRequest& req, Reply& res) {
  if (target_too_long(state, req, res) || body_too_large(state, req, res)) return;
  const bool post = req.method == "POST";
  std::string_view body = req.body;
  auto parsed = parse_matrix_request(req.params, post ? &body : nullptr, state.settings.max_cells);
  if (auto* error = std::get_if<RequestError>(&parsed)) return answer_error(res, *error);
  const MatrixRequest& request = std::get<MatrixRequest>(parsed);
  if (!network_available(request.type))
    return answer_error(res, message_error(kNetworkNotAvailable, -1));
  // A stop that is not found refuses the matrix; its position counts the
  // sources first, then the destinations, as one list.
  std::vector<std::string> texts = request.sources;
  texts.insert(texts.end(), request.destinations.begin(), request.destinations.end());
  std::vector<uint16_t> places;
  if (auto error = look_up(texts, &places)) return answer_error(res, *error);
  const std::vector<uint16_t> sources(places.begin(), places.begin() + request.sources.size());
  const std::vector<uint16_t> destinations(places.begin() + request.sources.size(), places.end());
  MatrixOptions options;
  options.avoid_tolls = request.avoid_tolls;
  options.hours = true;
  options.stop = &res.stop_flag();
  MatrixResult matrix;
  {
    HelperLease helpers(state.free_helpers, state.settings.batch_threads - 1);
    options.threads = 1 + helpers.taken();
    matrix = route_matrix(request.type, sources, destinations, options);
  }
  if (matrix.stopped || res.cancelled()) return;
  const bool csv = req.header("Accept").find("text/csv") != std::string_view::npos;
  AnswerHead head;
  head.content_type = csv ? "text/csv; charset=us-ascii" : kJsonType;
  res.start(std::move(head));
  if (write_matrix(res, request, sources, destinations, matrix, csv)) res.finish();
}


void places_endpoint(ServiceState& state, const HttpRequest& req, Reply& res) {
  if (target_too_long(state, req, res)) return;
  auto parsed = parse_places_request(req.params);
  if (auto* error = std::get_if<RequestError>(&parsed)) return answer_error(res, *error);
  const std::string& query = std::get<std::string>(parsed);
  int16_t message = 0;
  const std::vector<uint16_t> found = lookup_places(query, &message);
  if (found.empty()) return answer_error(res, message_error(message, -1, query));
  json places = json::array();
  for (uint16_t place : found) places.push_back(place_json(place));
  answer_json(res, 200, {{"query", query}, {"count", found.size()}, {"places", std::move(places)}});
}

// The web page's files (serve/web_files.h), on every path the API does not
// take. A Range is not honoured: the whole file, 200.
void web_endpoint(const ServiceState& state, const HttpRequest& req, Reply& res) {
  const WebAnswer answer =
      answer_web_request(state.web, req.method, req.path, req.header("If-None-Match"));
  if (answer.status != 200 && answer.status != 304)
    return answer_refusal(res, refusal(answer.status, answer.message), answer.headers);
  AnswerHead head;
  head.status = answer.status;
  head.content_type = answer.content_type;
  head.headers = answer.headers;
  res.send(std::move(head), std::string(answer.status == 200 ? answer.body : std::string_view()));
}

// What the service is: its version, the API's, the route types the
// installed configuration offers, and the size of its network.
void version_endpoint(const HttpRequest&, Reply& res) {
  json types = json::array();
  for (RouteType type : {RouteType::practical, RouteType::shortest})
    if (network_available(type)) types.push_back(type_name(type));
  answer_json(res, 200,
              {{"name", "wayline-serve"},
               {"version", platform::kProductVersion},
               {"api", "v1"},
               {"types", std::move(types)},
               {"nodes", lane_engine_nodes()}});
}

// The documentation of a problem type, at its type's path.
void problems_endpoint(const HttpRequest& req, Reply& res) {
  std::string html;
  if (!problem_page(std::string_view(req.path).substr(std::string_view(kProblemPath).size()),
                    &html))
    return answer_refusal(res, refusal(404, "Not Found", "No problem type is named so."));
  AnswerHead head;
  head.content_type = "text/html; charset=utf-8";
  head.headers = {{"X-Content-Type-Options", "nosniff"},
                  {"Content-Security-Policy", "default-src 'none'"}};
  res.send(std::move(head), std::move(html));
}

}  // namespace

void configure_service(Router& router, ServiceState& state) {
  const ServiceSettings& settings = state.settings;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  state.free_helpers = cores > settings.threads ? cores - settings.threads : 0;
  auto on = [&state](void (*endpoint)(ServiceState&, const HttpRequest&, Reply&)) {
    return [&state, endpoint](const HttpRequest& req, Reply& res) { endpoint(state, req, res); };
  };
  // A batch or a matrix, and what it held given back to the system once it is answered.
  auto releasing = [&state](void (*endpoint)(ServiceState&, const HttpRequest&, Reply&)) {
    return [&state, endpoint](const HttpRequest& req, Reply& res) {
      endpoint(state, req, res);
      release_batch_memory();
    };
  };
  router.add({"GET", "/v1/route", HandlerRun::worker, on(route_endpoint)});
  router.add({"POST", "/v1/batch", HandlerRun::worker, releasing(batch_endpoint), batch_body_type});
  router.add({"GET", "/v1/places", HandlerRun::worker, on(places_endpoint)});
  router.add({"GET", "/v1/matrix", HandlerRun::worker, releasing(matrix_endpoint)});
  router.add({"POST", "/v1/matrix", HandlerRun::worker, releasing(matrix_endpoint), matrix_body_type});
  // Answered on the connection's thread: a health check gets through however
  // busy the workers are.
  router.add({"GET", "/healthz", HandlerRun::inline_now, [](const HttpRequest&, Reply& res) {
                answer_json(res, 200, {{"status", "ok"}, {"nodes", lane_engine_nodes()}});
              }});
  router.add({"GET", "/metrics", HandlerRun::inline_now, [&state](const HttpRequest&, Reply& res) {
                AnswerHead head;
                head.content_type = "text/plain; version=0.0.4";
                res.send(std::move(head), metrics_text(state.metrics));
              }});
  router.add({"GET", "/v1/version", HandlerRun::inline_now, version_endpoint});
  router.add(
      {"GET", "/v1/openapi.json", HandlerRun::inline_now, [](const HttpRequest&, Reply& res) {
         AnswerHead head;
         head.content_type = kJsonType;
         res.send(std::move(head), std::string(openapi_document()));
       }});
  router.add({"GET", kProblemPath, HandlerRun::inline_now, problems_endpoint});
  if (settings.cors.enabled())
    router.add_head_hook([&state](const HttpRequest& request, AnswerHead& head) {
      add_cors_headers(state.settings.cors, request, head);
    });
  // Last: the web page on every other path, from memory on the connection's thread.
  router.set_fallback(
      {"GET", "", HandlerRun::inline_now,
       [&state](const HttpRequest& req, Reply& res) { web_endpoint(state, req, res); }},
      [&state](const std::string& path) { return web_path_known(state.web, path); });
}

void http_config_of(const ServiceSettings& settings, HttpServerConfig* config) {
  config->host = settings.host;
  config->port = settings.port;
  config->reuse_port = settings.reuse_port;
  config->io_threads = settings.io_threads;
  config->workers = settings.threads;
  config->max_queue = settings.max_queue;
  config->max_connections = settings.max_connections;
  config->body_memory = settings.body_memory;
  config->frame.max_body = settings.max_body;
  config->head_seconds = settings.read_timeout;
  config->body_seconds = settings.body_timeout;
  config->idle_seconds = settings.idle_timeout;
  config->send_seconds = settings.send_timeout;
  config->deadline_seconds = settings.deadline;
  config->stop_seconds = settings.stop_timeout;
}
