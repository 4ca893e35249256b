/*
 * Turns the decoded query and the body of a request into a typed request for a route, a matrix, a
 * place lookup or a batch, or into a RequestError that says what is wrong. decode_query comes
 * first and its result goes to the parsers, which check the parameter names before they read any
 * value, so a misspelt name is reported instead of ignored. The first fault found ends the parse.
 * A JSON batch is read twice, once to check and count it and once to collect its records; a text
 * batch is read line by line. batch_legs then measures the routing work in the records.
 */
#include "serve/requests.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include "base/messages.h"
#include "platform/text_file.h"

RequestError refusal(int status, std::string title, std::string detail) {
  RequestError error;
  error.status = status;
  // The title is copied into the message before it is moved away; in the other order the message
  // would be taken from a moved-from string.
  error.message = title;
  error.title = std::move(title);
  error.detail = std::move(detail);
  return error;
}

// For refusals whose message carries a number or a client's word, as in Too Many Stops (at most
// 64). The title stays the fixed text without it, since the problem table is searched by title.
RequestError refusal_with(int status, std::string title, std::string message, std::string detail) {
  RequestError error = refusal(status, std::move(title), std::move(detail));
  error.message = std::move(message);
  return error;
}

// Quotes at most 40 bytes of the text and marks a cut with three dots, so that a long input does
// not come back whole in the answer. The cut counts bytes, not characters.
std::string in_quotes(std::string_view text) {
  constexpr size_t kMost = 40;
  return "\"" + std::string(text.substr(0, kMost)) + (text.size() > kMost ? "...\"" : "\"");
}

namespace {

using Json = nlohmann::json;

// Every parameter named once, and only names from the list.
std::optional<RequestError> check_names(const QueryParams& params,
                                        std::initializer_list<const char*> names) {
  std::string list;
  for (const char* name : names) list += std::string(list.empty() ? "" : ", ") + name;
  // Steps from one distinct name to the next: upper_bound skips the other entries of the same
  // name. The names come in the container's sorted order, so with several faults the one reported
  // is the first by name, not the first in the query.
  for (auto it = params.begin(); it != params.end(); it = params.upper_bound(it->first)) {
    bool known = false;
    for (const char* name : names) known = known || it->first == name;
    if (!known)
      return refusal_with(
          400, "Unknown Parameter", "Unknown Parameter: " + it->first.substr(0, 40),
          "No parameter " + in_quotes(it->first) + " here; the parameters are " + list + ".");
    if (params.count(it->first) > 1)
      return refusal_with(
          400, "Parameter Given Twice", "Parameter Given Twice: " + it->first,
          "The parameter " + in_quotes(it->first) + " is given twice with different values.");
  }
  return std::nullopt;
}

// Returns null for a parameter that was not given, which differs from one given empty (type=). The
// pointer goes into params and is good only as long as params is.
const std::string* value_of(const QueryParams& params, const char* name) {
  auto it = params.find(name);
  return it == params.end() ? nullptr : &it->second;
}

std::variant<RouteType, RequestError> type_of(const QueryParams& params) {
  const std::string* word = value_of(params, "type");
  // No type at all means practical, but an empty one is a word that parse_route_type does not
  // know, and is refused.
  if (word == nullptr) return RouteType::practical;
  if (std::optional<RouteType> type = parse_route_type(*word)) return *type;
  return refusal(
      400, "Unknown Route Type",
      "The type is " + in_quotes(*word) + "; it is practical, shortest, p or s (in any case).");
}

// avoid=tolls, the one thing a route can be asked to avoid.
std::variant<bool, RequestError> avoid_tolls_of(const QueryParams& params) {
  const std::string* word = value_of(params, "avoid");
  if (word == nullptr) return false;
  if (*word == "tolls") return true;
  return refusal_with(400, "Unknown Avoid Value", "Unknown Avoid Value (tolls)",
                      "The avoid is " + in_quotes(*word) + "; a route avoids tolls (avoid=tolls).");
}

// What every routing request chooses: its route type and whether it avoids tolls.
std::optional<RequestError> route_choice(const QueryParams& params, RouteType* type,
                                         bool* avoid_tolls) {
  // The type is checked before the avoid value, so a request wrong in both is refused for its
  // type. Each output is written only once its own value is found good.
  auto typed = type_of(params);
  if (auto* error = std::get_if<RequestError>(&typed)) return *error;
  *type = std::get<RouteType>(typed);
  auto avoid = avoid_tolls_of(params);
  if (auto* error = std::get_if<RequestError>(&avoid)) return *error;
  *avoid_tolls = std::get<bool>(avoid);
  return std::nullopt;
}

// A list of stops as a route's stops are given: texts separated by ",", ";"
// or "|", each of the form of a place entry; at most max of them (more: Too
// Many Stops). The first is at position first of its request.
std::variant<std::vector<std::string>, RequestError> stop_list(const std::string& text, size_t max,
                                                               int first) {
  std::vector<std::string> stops;
  size_t begin = 0;
  while (true) {
    const size_t separator = text.find_first_of(",;|", begin);
    // Tested before the next stop is added, so exactly max stops pass and one more is refused. It
    // also comes before the form check, so a stop over the limit is refused for the count whatever
    // it holds.
    if (stops.size() == max)
      return refusal_with(400, "Too Many Stops",
                          "Too Many Stops (at most " + std::to_string(max) + ")",
                          "A route has at most " + std::to_string(max) + " stops.");
    // For 15201,19103 the first separator is at 5, which gives the text from 0 to 4, and begin
    // moves to 6. No further separator is found, so the second stop is the rest of the text. A
    // trailing separator gives a last, empty stop.
    stops.push_back(
        text.substr(begin, separator == std::string::npos ? std::string::npos : separator - begin));
    // The position counts on from first, so the second list of a GET matrix goes on where its
    // sources ended: after 3 sources its first destination is stop 3, counted from 0.
    if (auto fault = check_stop_form(stops.back(), first + static_cast<int>(stops.size() - 1)))
      return *fault;
    if (separator == std::string::npos) break;
    begin = separator + 1;
  }
  return stops;
}

std::variant<std::vector<BatchRecord>, RequestError> too_many(size_t max_records) {
  const std::string most = std::to_string(max_records);
  return refusal_with(413, "Too Many Records", "Too Many Records (at most " + most + ")",
                      "A batch holds at most " + most + " records here.");
}

// A record text as the batch job prepares a line it has read.
std::string prepared(std::string_view line) {
  char buffer[kRecordBufferSize];
  // prepare_record works on a C string in place, so the text is copied to a local buffer. It is
  // cut at kMaxRecordText characters; the rest of a longer record text is dropped without a
  // refusal.
  const size_t length = line.size() < size_t{kMaxRecordText} ? line.size() : kMaxRecordText;
  std::memcpy(buffer, line.data(), length);
  buffer[length] = '\0';
  prepare_record(buffer, RecordVariant::command_line);
  return buffer;
}

}  // namespace

std::optional<RouteType> parse_route_type(std::string_view word) {
  // Copies at most 16 characters, so a very long word costs no more than a short one. The size
  // test after the loop refuses any word that was cut, so that a cut word is not compared as if it
  // were whole.
  std::string lower(word.substr(0, 16));
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (word.size() > lower.size()) return std::nullopt;
  if (lower == "practical" || lower == "p") return RouteType::practical;
  if (lower == "shortest" || lower == "s") return RouteType::shortest;
  return std::nullopt;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// A byte of an accented letter (UTF-8, or a one-byte character set); the
// lookup folds it to its base letter.
bool is_accent_byte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Five digits, or ZIP+4 with or without its hyphen.
bool zip_form(std::string_view text) {
  // The helper reads text without a bounds check, so the length has to be tested before it is
  // called. That is why both returns below begin with the size.
  auto digits = [&](size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i)
      if (!is_digit(text[i])) return false;
    return true;
  };
  if (text.size() == 5 || text.size() == 9) return digits(0, text.size());
  return text.size() == 10 && digits(0, 5) && text[5] == '-' && digits(6, 4);
}

// A name (letters, accented letters and the marks names are typed with),
// then the state's two letters, with or without blanks between.
bool city_state_form(std::string_view text) {
  // The text needs at least two characters, because the last two are read at once. check_stop_form
  // sees to that by passing on only entries of four or more.
  const size_t n = text.size();
  if (!is_letter(text[n - 1]) || !is_letter(text[n - 2])) return false;
  if (!is_letter(text[0]) && !is_accent_byte(text[0])) return false;
  // Looks at what lies between the first character and the state's two letters. In ST. LOUIS MO
  // that is the text from T to the blank before MO; a digit or a comma there refuses the entry.
  for (size_t i = 1; i + 2 < n; ++i) {
    const char c = text[i];
    if (!is_letter(c) && !is_accent_byte(c) && c != ' ' && c != '-' && c != '\'' && c != '.')
      return false;
  }
  return true;
}

}   // namespace

// Checks only how a stop is written, not whether the place exists. Blanks at both ends are ignored
// for the check, but the caller's text keeps them.
std::optional<RequestError> check_stop_form(std::string_view text, int position) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  // Two leading digits decide which form the entry is held to. So 1520X is refused as a bad zip
  // code, without being tried as a city.
  const std::string_view entry = text.substr(begin, end - begin);
  // Too short for a zip code or a name: the lookup's own message says so.
  const bool zip = entry.size() >= 2 && is_digit(entry[0]) && is_digit(entry[1]);
  if (entry.size() < (zip ? 2u : 4u)) return std::nullopt;
  if (zip ? zip_form(entry) : city_state_form(entry)) return std::nullopt;
  RequestError error = refusal(
      400, "Not a Zip Code or CITY ST",
      "Stop " + std::to_string(position + 1) + ", " + in_quotes(entry) +
          ", is neither a zip code (15201, or ZIP+4 15201-1234) nor a city and its state "
          "(PITTSBURGH PA).");
  // The member is counted from 0 while the text above counts from 1: the first stop has stop 0 and
  // is called Stop 1.
  error.stop = position;
  return error;
}

namespace {

// Gives -1 for a character that is no hex digit, which decode_percent uses to tell an escape from
// a plain percent sign.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}   // namespace

// A plus is turned into a blank only when the caller asks, because that is a rule of form-encoded
// queries; in a path a plus is a plain character.
std::string decode_percent(std::string_view text, bool plus_is_blank) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The length is tested first so that both digits are inside the text. %2A gives 2 * 16 + 10 =
    // 42, a star, and the index then skips the two digits. The result of an escape is not decoded
    // again: %2541 becomes %41.
    if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
        hex_digit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
      i += 2;
    } else if (c == '+' && plus_is_blank) {
      out.push_back(' ');
    } else {
      out.push_back(c);   // a '%' that starts no escape stands for itself
    }
  }
  return out;
}

// Takes a whole request target or a bare query: with a question mark the text after the first one
// is read, without one the entire string.
QueryParams decode_query(const std::string& query) {
  QueryParams params;
  const size_t mark = query.find('?');
  const std::string_view text = mark == std::string::npos
                                    ? std::string_view(query)
                                    : std::string_view(query).substr(mark + 1);
  // A pair repeated word for word counts once, as it always has; a name
  // given twice with different values is refused by the parse.
  std::set<std::string_view> seen;
  size_t at = 0;
  // A view's end counts as the end of the last pair. The step to end + 1 then puts at past the
  // size, which ends the loop; empty pairs, as in a=1&&b=2, are skipped.
  while (at <= text.size()) {
    size_t end = text.find('&', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view pair = text.substr(at, end - at);
    at = end + 1;
    if (pair.empty() || !seen.insert(pair).second) continue;
    // Only the first equals sign divides, so a value may hold others. A pair without one is a name
    // with an empty value, and a pair without a name is dropped.
    const size_t equals = pair.find('=');
    const std::string_view name = pair.substr(0, equals);
    if (name.empty()) continue;
    const std::string_view value = equals == std::string_view::npos ? std::string_view()
                                                                    : pair.substr(equals + 1);
    // Decoding comes after the splitting, so that an escaped & or = (%26, %3D) is part of a value
    // and does not divide it.
    params.emplace(decode_percent(name, true), decode_percent(value, true));
  }
  return params;
}

std::variant<RouteRequest, RequestError> parse_route_request(const QueryParams& params) {
  if (auto error = check_names(params, {"stops", "type", "geometry", "overview", "avoid"}))
    return *error;
  RouteRequest request;
  if (auto error = route_choice(params, &request.type, &request.avoid_tolls)) return *error;
  // The geometry and the overview are read together, as one can be wrong because of the other. The
  // parser reports a fault as plain text; the part before the opening bracket becomes the title
  // that the problem table knows, and the whole text is kept as message and detail.
  auto geometry = parse_geometry_request(value_of(params, "geometry"),
                                         value_of(params, "overview"));
  if (auto* error = std::get_if<std::string>(
          &geometry))   // "Unknown Overview (full or simplified)"
    return refusal_with(400, error->substr(0, error->find(" (")), *error, *error);
  request.geometry = std::get<GeometryRequest>(geometry);
  const std::string* stops = value_of(params, "stops");
  // An empty value is caught here because stop_list would make one empty stop of it, and
  // check_stop_form lets an empty entry pass.
  if (stops == nullptr || stops->empty())
    return refusal(400, "No Stops Given", "The stops parameter names no stop (stops=15201,19103).");
  auto list = stop_list(*stops, kMaxRouteStops, 0);
  if (auto* error = std::get_if<RequestError>(&list)) return *error;
  request.stops = std::move(std::get<std::vector<std::string>>(list));
  return request;
}

// A null body means that the lists stand in the query. With a body, sources and destinations are
// refused as query parameters, so the lists have a single source. Either way both lists end up
// non-empty.
std::variant<MatrixRequest, RequestError> parse_matrix_request(const QueryParams& params,
                                                               const std::string_view* body,
                                                               size_t max_cells) {
  MatrixRequest request;
  if (body == nullptr) {
    if (auto error = check_names(params, {"sources", "destinations", "type", "avoid"}))
      return *error;
  } else if (auto error = check_names(params, {"type", "avoid"})) {
    return *error;
  }
  if (auto error = route_choice(params, &request.type, &request.avoid_tolls)) return *error;
  const std::string most = std::to_string(max_cells);
  // Made once, ahead of its use, because the same refusal is given from three places: a list too
  // long in the query, a list too long in the body, and the product of the two.
  const RequestError too_many_cells = refusal_with(
      413, "Too Many Cells", "Too Many Cells (at most " + most + ")",
      "A matrix has at most " + most + " cells, sources times destinations, here.");
  std::vector<std::string>* lists[2] = {&request.sources, &request.destinations};
  const char* names[2] = {"sources", "destinations"};
  if (body == nullptr) {
    for (int i = 0; i < 2; ++i) {
      const std::string* text = value_of(params, names[i]);
      if (text == nullptr || text->empty())
        return i == 0 ? refusal(400, "No Sources Given",
                                "The sources parameter names no stop (sources=15201,19103).")
                      : refusal(400, "No Destinations Given",
                                "The destinations parameter names no stop (destinations=10001).");
      // The cell limit serves as the limit of each list. As the other list has at least one stop,
      // a list longer than max_cells is over the limit by itself, and it is refused while being
      // split. The Too Many Stops that stop_list then gives speaks of a route, so it is exchanged
      // for the matrix's own refusal.
      auto list = stop_list(*text, max_cells, static_cast<int>(request.sources.size()));
      if (auto* error = std::get_if<RequestError>(&list))
        return error->title == "Too Many Stops" ? too_many_cells : *error;
      *lists[i] = std::move(std::get<std::vector<std::string>>(list));
    }
  } else {
    // A body is at most the service's body limit, so it is read whole.
    const Json value = Json::parse(*body, nullptr, false);
    // The false passed to parse turns exceptions off; broken JSON comes back as a discarded value
    // instead.
    if (value.is_discarded()) return refusal(400, "Body is not JSON");
    if (!value.is_object())
      return refusal(400, "Body Must be an Object of \"sources\" and \"destinations\"",
                     "A matrix body is {\"sources\": [...], \"destinations\": [...]}.");
    for (const auto& [name, member] : value.items())
      if (name != names[0] && name != names[1])
        return refusal_with(400, "Unknown Member", "Unknown Member: " + name.substr(0, 40),
                            "A matrix body has the members \"sources\" and \"destinations\" "
                            "alone, not " +
                                in_quotes(name) + ".");
    for (int i = 0; i < 2; ++i) {
      const auto member = value.find(names[i]);
      // The order of the tests matters: member may be the end iterator, which must not be
      // dereferenced. An empty list fails here too, so both lists hold at least one stop from here
      // on.
      const bool texts = member != value.end() && member->is_array() && !member->empty() &&
                         std::all_of(member->begin(), member->end(),
                                     [](const Json& item) { return item.is_string(); });
      if (!texts)
        return refusal_with(
            400, "Sources and Destinations Must be Lists of Stop Texts",
            std::string("\"") + names[i] + "\" Must be a List of Stop Texts",
            std::string("\"") + names[i] + "\" is a list of one or more stops, each a text.");
      if (member->size() > max_cells) return too_many_cells;
      for (const Json& item : *member) {
        const int position = static_cast<int>(request.sources.size() + lists[i]->size());
        lists[i]->push_back(item.get<std::string>());
        if (auto fault = check_stop_form(lists[i]->back(), position)) return *fault;
      }
    }
  }
  // With a limit of 100, 20 sources by 5 destinations pass and 21 by 5, making 105, are refused.
  // Each list was held to max_cells before, which bounds the two factors.
  if (request.sources.size() * request.destinations.size() > max_cells) return too_many_cells;
  return request;
}

std::variant<std::string, RequestError> parse_places_request(const QueryParams& params) {
  if (auto error = check_names(params, {"q"})) return *error;
  const std::string* q = value_of(params, "q");
  // Only a missing q is refused. The text itself, even an empty one, is handed on without a check
  // of its form.
  if (q == nullptr)
    return refusal(400, "No Place Given", "The q parameter names no place (q=PITT*%20PA).");
  return *q;
}

namespace {

RequestError improper_columns(const std::string& columns) {
  RequestError error = refusal(
      400, message_text(kImproperFormatFile),
      "The columns are " + in_quotes(columns) +
          "; they are four numbers as a .fmt file has them: origin start and length, destination "
          "start and length, each from 1 to 254 (columns=1,20,21,20).");
  // The code goes into the problem document beside the message, so a client can tell this refusal
  // by its number too.
  error.code = kImproperFormatFile;
  return error;
}

}   // namespace

std::variant<BatchOptions, RequestError> parse_batch_options(const QueryParams& params) {
  if (auto error = check_names(params, {"type", "columns", "avoid"})) return *error;
  BatchOptions options;
  if (auto error = route_choice(params, &options.type, &options.avoid_tolls)) return *error;
  if (const std::string* columns = value_of(params, "columns")) {
    // The four values of a .FMT file; the same fields are refused.
    int values[4];
    const char* at = columns->data();
    const char* end = at + columns->size();
    for (int i = 0; i < 4; ++i) {
      auto [next, fault] = std::from_chars(at, end, values[i]);
      // Each of the first three numbers has to be followed by a comma and the fourth by the end of
      // the text. from_chars takes no leading blank or plus sign and reports a number too large
      // for an int, so 1, 20,21,20 and 1,20,21 are both refused.
      const bool last = i == 3;
      if (fault != std::errc() || (last ? next != end : next == end || *next != ','))
        return improper_columns(*columns);
      at = last ? next : next + 1;
    }
    for (int i = 0; i < 4; i += 2)
      if (values[i] < 1 || values[i] > kMaxRecordText || values[i + 1] < 1 ||
          values[i + 1] > kMaxRecordText)
        return improper_columns(*columns);
    // Starts are counted from 1 in the parameter and from 0 in ColumnFormat; lengths stay as they
    // are. 1,20,21,20 becomes origin start 0, length 20, destination start 20, length 20. The
    // range check above has to come first, so that the casts to 16 bits lose nothing.
    ColumnFormat format{};
    format.origin_start = static_cast<int16_t>(values[0] - 1);
    format.origin_length = static_cast<int16_t>(values[1]);
    format.dest_start = static_cast<int16_t>(values[2] - 1);
    format.dest_length = static_cast<int16_t>(values[3]);
    options.columns = format;
  }
  return options;
}

namespace {

// The first reading of a JSON body: whether it is JSON at all, whether it is
// an array, and how many elements it holds; nothing is kept.
struct JsonShape : nlohmann::json_sax<Json> {
  int depth = 0;
  bool array = false;
  bool syntax_error = false;
  size_t elements = 0;

  bool value() {
    // Only values directly inside the outermost array or object count. For ["a", ["b", "c"],
    // {"stops": ["d"]}] the three elements are counted, and b, c and d, lying deeper, are not.
    if (depth == 1) ++elements;
    return true;
  }
  bool open(bool is_array) {
    // Only the outermost value decides this. A body that is a lone scalar opens nothing and leaves
    // array false, so it is refused as not an array.
    if (depth == 0) array = is_array;
    value();
    ++depth;
    return true;
  }
  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(false); }
  bool key(string_t&) override { return true; }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(std::size_t) override { return open(true); }
  bool end_array() override {
    --depth;
    return true;
  }
  // Returning false ends the reading. The flag is what parse_batch_json tests afterwards, so a
  // syntax error is reported ahead of a wrong shape or too many elements.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    syntax_error = true;
    return false;
  }
};

// The second reading: the records, element by element, each as it ends, so
// that only the records are held and never a tree of the whole body. The
// first element that is not a record ends the reading with its refusal.
//
// An element is a string (a record text), an array of 1-64 strings, or an
// object whose one member "stops" is such an array.
struct JsonRecords : nlohmann::json_sax<Json> {
  std::vector<BatchRecord>* records = nullptr;
  std::optional<RequestError> error;
  int depth = 0;   // 1 inside the top array
  enum class Element { none, list, object } element = Element::none;
  // A list of stops being read: the element's own, or its object's "stops".
  int list_depth = 0;   // depth of the list's items; 0 when no list is open
  bool list_ok = true;
  std::vector<std::string> stops;
  // An object element.
  bool other_member = false;
  bool has_stops = false;
  bool stops_ok = false;
  bool in_stops = false;   // the member being read is "stops"
  std::vector<std::string> object_stops;

  // Elements that passed have each added one record, so the element being read is the next: with
  // two records held, the name is Record 3.
  std::string record_name() const { return "Record " + std::to_string(records->size() + 1); }
  bool refuse_stops() {
    error = refusal_with(400, "Stops Must be a List of 1 to 64 Texts",
                         record_name() + ": Stops Must be a List of 1 to 64 Texts",
                         record_name() +
                             " is neither a record text nor a list of 1 to 64 stops, "
                             "each a text.");
    return false;
  }
  bool refuse_object() {
    error = refusal_with(400, "A Record Object Holds Only \"stops\"",
                         record_name() + ": an Object Holds Only \"stops\"",
                         record_name() + " is an object with members other than \"stops\".");
    return false;
  }
  // Moves the list out, leaving it in an unspecified state. That does no harm, because open()
  // clears the list before it is filled again.
  bool add_stops(std::vector<std::string>& list) {
    BatchRecord record;
    record.is_text = false;
    record.stops = std::move(list);
    records->push_back(std::move(record));
    return true;
  }
  // A scalar or the start of a value at the current depth.
  bool item(const std::string* text) {
    // At depth 1 the value is itself an element: a string is a whole record and is prepared like a
    // line of a text batch, any other scalar is refused at once.
    if (depth == 1) {
      if (text == nullptr) return refuse_stops();
      BatchRecord record;
      record.text = prepared(*text);
      records->push_back(std::move(record));
      return true;
    }
    if (list_depth != 0 && depth == list_depth) {
      // A fault in a list is only noted here and the reading goes on; close() judges the list when
      // it ends. The 65th text makes the list bad, and no more are stored after that, so a very
      // long list does not grow the vector.
      if (text == nullptr || stops.size() == size_t{kMaxRouteStops}) {
        list_ok = false;
      } else if (list_ok) {
        stops.push_back(*text);
      }
      return true;
    }
    if (element == Element::object && depth == 2 && in_stops) {
      has_stops = true;   // a "stops" that is not a list
      stops_ok = false;
    }
    return true;
  }
  bool open(bool is_array) {
    if (depth == 1) {
      element = is_array ? Element::list : Element::object;
      if (is_array) {
        list_depth = 2;
        list_ok = true;
        stops.clear();
      } else {
        // The flags belong to one object, so they are reset as each object opens; otherwise a
        // stops member of the record before would count for this one.
        other_member = has_stops = stops_ok = in_stops = false;
        object_stops.clear();
      }
    } else if (list_depth != 0 && depth == list_depth) {
      // The nested value only spoils the list. What lies in it is at a greater depth than
      // list_depth, so item() passes over it.
      list_ok = false;   // a list or an object among the stops
    } else if (element == Element::object && depth == 2 && in_stops) {
      if (is_array) {
        // The items of an object's stops lie one level deeper than those of a bare list: the top
        // array is 1, the object 2, its list 3. This is what lets one set of rules in item() and
        // close() serve both forms.
        list_depth = 3;
        list_ok = true;
        stops.clear();
      } else {
        has_stops = true;
        stops_ok = false;
      }
    }
    ++depth;
    return true;
  }
  bool close() {
    --depth;
    // True only when the list itself has ended, as depth is then one less than that of its items.
    // The end of something nested in the list brings depth back to list_depth and changes nothing.
    if (list_depth != 0 && depth == list_depth - 1) {
      list_depth = 0;
      const bool ok = list_ok && !stops.empty();
      if (element == Element::list) {
        element = Element::none;
        // A bare list is a whole record and can be judged now. An empty one is refused like one
        // with a wrong item.
        return ok ? add_stops(stops) : refuse_stops();
      }
      has_stops = true;   // the object's "stops"; a later one takes its place
      stops_ok = ok;
      // Set aside, not yet made a record, because a later member of the object can still make it
      // bad.
      object_stops = std::move(stops);
      return true;
    }
    if (element == Element::object && depth == 1) {
      element = Element::none;
      // Judged only at the object's end, when all its members are known. A member of another name
      // is refused ahead of a faulty stops list, whichever came first in the text.
      if (other_member || !has_stops) return refuse_object();
      return stops_ok ? add_stops(object_stops) : refuse_stops();
    }
    return true;
  }
  bool null() override { return item(nullptr); }
  bool boolean(bool) override { return item(nullptr); }
  bool number_integer(number_integer_t) override { return item(nullptr); }
  bool number_unsigned(number_unsigned_t) override { return item(nullptr); }
  bool number_float(number_float_t, const string_t&) override { return item(nullptr); }
  bool string(string_t& text) override { return item(&text); }
  bool binary(binary_t&) override { return item(nullptr); }
  bool start_object(std::size_t) override { return open(false); }
  bool key(string_t& name) override {
    if (element == Element::object && depth == 2) {
      // Looks only at keys of the element object itself; keys deeper down are ignored, so a stops
      // inside another member is not taken for the record's own.
      in_stops = name == "stops";
      if (!in_stops) other_member = true;
    }
    return true;
  }
  bool end_object() override { return close(); }
  // The top array only raises the depth, as it is no element. Arrays after it go through open().
  bool start_array(std::size_t) override { return depth == 0 ? (++depth, true) : open(true); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    error = refusal(400, "Body is not JSON");
    return false;
  }
};

}   // namespace

// Reads the body twice to check the count before any record is kept. The refusals come in a fixed
// order: not JSON, not an array, too many records, and only then the fault of a single record.
std::variant<std::vector<BatchRecord>, RequestError> parse_batch_json(std::string_view body,
                                                                      size_t max_records) {
  JsonShape shape;
  Json::sax_parse(body, &shape);
  if (shape.syntax_error) return refusal(400, "Body is not JSON");
  if (!shape.array) return refusal(400, "Body is not a JSON Array of Records");
  if (shape.elements > max_records) return too_many(max_records);
  std::vector<BatchRecord> records;
  // The count is known to be at most max_records here, so the reservation is bounded by the
  // service's limit and not by the client's body.
  records.reserve(shape.elements);
  JsonRecords reader;
  reader.records = &records;
  Json::sax_parse(body, &reader);
  // The result of the reading is judged by error alone; records gathered before the faulty element
  // are thrown away, so a batch is taken whole or not at all.
  if (reader.error) return *reader.error;
  return records;
}

std::variant<std::vector<BatchRecord>, RequestError> parse_batch_text(std::string_view body,
                                                                       size_t max_records) {
  // The batch job's own reader, over the body as it would be over a file.
  platform::TextFile* input = platform::text_open_bytes(body);
  if (input == nullptr) return refusal(503, "Out of Memory");
  std::vector<BatchRecord> records;
  char line[kRecordBufferSize];
  while (read_input_record(input, line)) {
    // Tested after a further record has been read, so a body of exactly max_records passes and the
    // next record brings the refusal. The input is closed here because this return skips the close
    // after the loop.
    if (records.size() == max_records) {
      platform::text_close(input);
      return too_many(max_records);
    }
    prepare_record(line, RecordVariant::command_line);
    BatchRecord record;
    record.text = line;
    records.push_back(std::move(record));
  }
  platform::text_close(input);
  return records;
}

// Estimates the work of a batch from its texts alone, without looking up a place.
size_t batch_legs(const std::vector<BatchRecord>& records, bool columns) {
  size_t legs = 0;
  for (const BatchRecord& record : records) {
    size_t stops = record.stops.size();
    if (record.is_text) {
      // As the record's stops are parsed: two fields, or up to 64 runs of digits.
      stops = 0;
      if (columns) {
        stops = 2;
      } else {
        bool in_digits = false;
        for (char c : record.text) {
          const bool digit = c >= '0' && c <= '9';
          // A run counts once, at its first digit. 15201 19103 10001 has three runs and so two
          // legs; a hyphen ends a run, so 15201-1234 counts as two. Past kMaxBatchStops further
          // runs add nothing.
          if (digit && !in_digits && stops < size_t{kMaxBatchStops}) ++stops;
          in_digits = digit;
        }
      }
    }
    // Records with no stop or one stop have no leg. The test also keeps the unsigned subtraction
    // from wrapping round to a huge number at zero stops.
    if (stops > 1) legs += stops - 1;
  }
  return legs;
}
