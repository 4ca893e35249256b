// The mileage service's request parsing, as a client can send it: the first
// byte picks the parse (route query, places query, batch query, JSON batch
// body, text batch body), the rest is the query string or the body. No
// input may crash, hang, or give a request outside its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "serve/requests.h"

namespace {

constexpr size_t kFuzzMaxRecords = 50;

void require(bool condition) {
  if (!condition) std::abort();
}

void check_records(const std::variant<std::vector<BatchRecord>, RequestError>& parsed) {
  if (const auto* records = std::get_if<std::vector<BatchRecord>>(&parsed)) {
    require(records->size() <= kFuzzMaxRecords);
    for (const BatchRecord& record : *records) {
      require(record.is_text ? record.text.size() <= size_t{kMaxRecordText} + 1
                             : !record.stops.empty() && record.stops.size() <= kMaxRouteStops);
    }
  } else {
    const RequestError& error = std::get<RequestError>(parsed);
    require(error.status >= 400 && error.status < 500 && !error.message.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      auto parsed = parse_route_request(decode_query(text));
      if (const auto* request = std::get_if<RouteRequest>(&parsed))
        require(!request->stops.empty() && request->stops.size() <= kMaxRouteStops);
      break;
    }
    case 1:
      parse_places_request(decode_query(text));
      break;
    case 2: {
      auto parsed = parse_batch_options(decode_query(text));
      if (const auto* options = std::get_if<BatchOptions>(&parsed); options && options->columns)
        require(options->columns->origin_start >= 0 && options->columns->origin_length >= 1 &&
                options->columns->dest_start >= 0 && options->columns->dest_length >= 1);
      break;
    }
    case 3:
      check_records(parse_batch_json(text, kFuzzMaxRecords));
      break;
    default:
      check_records(parse_batch_text(text, kFuzzMaxRecords));
      break;
  }
  return 0;
}
