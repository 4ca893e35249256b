// The requests of the mileage service, parsed from their query strings and
// bodies by pure functions (no engine, no I/O), so that every parse can be
// tested and fuzzed on its own. A parse gives the request or the refusal
// that the service answers with.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "batch/batch_formats.h"
#include "serve/geometry.h"
#include "serve/lane_engine.h"

constexpr int kMaxRouteStops = kMaxBatchStops;   // 64

// A refused request: its HTTP status, its texts, and where known the
// operator message code and the stop (0-based) that caused it. The title
// names the kind of problem, the same for every request refused so (a
// problem document's title, serve/problems.h); the message is the text the
// answers have always carried, the title with the particulars where it has
// them ("Unknown Parameter: from"); the detail tells a person what exactly
// is wrong.
struct RequestError {
  int status = 400;
  std::string message;
  int16_t code = 0;
  int stop = -1;
  std::string title;    // empty: the message
  std::string detail;   // empty: the message
};
// A refusal whose text is its title.
RequestError refusal(int status, std::string title, std::string detail = {});
// A refusal whose message carries particulars beyond its title.
RequestError refusal_with(int status, std::string title, std::string message, std::string detail);
// An outside text as a detail quotes it: at most 40 bytes, in quotes.
std::string in_quotes(std::string_view text);

// Query parameters as the HTTP layer decodes them (repeats kept).
using QueryParams = std::multimap<std::string, std::string>;

// GET /v1/route?stops=A,B[,...]&type=practical|shortest
//               [&geometry=geojson|polyline6[&overview=simplified|full]][&avoid=tolls]
// Stops are separated by ",", ";" or "|" (each also %-encoded); a stop keeps
// its inner blanks ("PITTSBURGH PA").
struct RouteRequest {
  std::vector<std::string> stops;   // as given, 1-64, each a zip code or CITY ST in form
  RouteType type = RouteType::practical;
  GeometryRequest geometry;
  bool avoid_tolls = false;
};
std::variant<RouteRequest, RequestError> parse_route_request(const QueryParams& params);

// GET /v1/places?q=TEXT
std::variant<std::string, RequestError> parse_places_request(const QueryParams& params);

// POST /v1/batch?type=...[&columns=ORIGIN_START,ORIGIN_LENGTH,DEST_START,DEST_LENGTH][&avoid=tolls]
struct BatchOptions {
  RouteType type = RouteType::practical;
  bool avoid_tolls = false;              // avoid=tolls
  std::optional<ColumnFormat> columns;   // 0-based starts, as read_column_format keeps them
};
std::variant<BatchOptions, RequestError> parse_batch_options(const QueryParams& params);

// GET  /v1/matrix?sources=A,B,...&destinations=C,D,...[&type=...][&avoid=tolls]
// POST /v1/matrix[?type=...][&avoid=tolls] with the JSON body
//      {"sources": ["A", "B", ...], "destinations": ["C", "D", ...]}
// The lists are stops as /v1/route reads them, 1 or more each, at most
// max_cells sources x destinations.
struct MatrixRequest {
  std::vector<std::string> sources;
  std::vector<std::string> destinations;
  RouteType type = RouteType::practical;
  bool avoid_tolls = false;
};
// body: null for a GET (the lists in the query), the body of a POST.
std::variant<MatrixRequest, RequestError> parse_matrix_request(const QueryParams& params,
                                                               const std::string_view* body,
                                                               size_t max_cells);

// One record of a batch body: either a record text as the batch job reads
// it (prepared: its characters and one blank), or a list of stops.
struct BatchRecord {
  bool is_text = true;
  std::string text;
  std::vector<std::string> stops;
};

// A JSON body: an array whose elements are record texts ("15201 19103"),
// arrays of stops (["15201", "PHILADELPHIA PA"]) or objects with such an
// array ({"stops": [...]}). At most max_records.
std::variant<std::vector<BatchRecord>, RequestError> parse_batch_json(std::string_view body,
                                                                       size_t max_records);
// A text body, read by the batch job's own reader of its input file
// (read_input_record), so that a body and a .in file of the same bytes give
// the same records: lines of at most 254 characters (a longer line gives
// several records), CR LF as LF, a NUL a blank, a Ctrl-Z ends the text;
// each prepared as from the command line.
std::variant<std::vector<BatchRecord>, RequestError> parse_batch_text(std::string_view body,
                                                                       size_t max_records);

// The legs a batch's records ask for, before any lookup: a record of n
// stops has n - 1 (the stops a text gives: its two fields with columns, or
// up to 64 runs of digits).
size_t batch_legs(const std::vector<BatchRecord>& records, bool columns);

// A route type word: "practical", "shortest", or the batch job's "p" and
// "s", in any case.
std::optional<RouteType> parse_route_type(std::string_view word);

// Whether a stop text has the form of a place entry, before it is looked
// up: a zip code (five digits, or ZIP+4: 15201-1234 or 152011234) or a city
// and state (letters, blanks, "-", "'", "." and accented letters, then the
// state's two letters). A text too short for either is left to the lookup,
// which says so ("Longer Name/Zip is Needed"). The refusal (400) names the
// stop at position (0-based).
std::optional<RequestError> check_stop_form(std::string_view text, int position);

// %XX escapes decoded (a '%' that starts none is kept), and '+' as a blank
// when asked.
std::string decode_percent(std::string_view text, bool plus_is_blank);

// The query string of a request target ("/v1/route?stops=..." or
// "stops=...") decoded into parameters, as the HTTP layer does it.
QueryParams decode_query(const std::string& query);
