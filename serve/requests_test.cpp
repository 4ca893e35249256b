/*
 * Feeds literal inputs to the parsers of requests and settings and to the writers of metrics, and
 * compares what comes back, with no server running. Query tests send a string through decode_query
 * and then a parse function. The helpers route_ok, refused and records_of unwrap the resulting
 * variant; if it holds the other alternative they record a failure and return a default value.
 * Settings tests go through settings_of, which puts a map in place of the process environment.
 * Metrics tests search the rendered text for exact lines or values. The tests share no state, so
 * they can run in any order.
 */
#include "serve/requests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <set>
#include <sstream>

#include "serve/metrics.h"
#include "serve/settings.h"

namespace {

// Unwraps a query that must parse. A refusal is recorded as a failure, but the test runs on with a
// default RouteRequest whose stops are empty, so a caller that indexes the stops has to check
// their number first.
RouteRequest route_ok(const std::string& query) {
  auto parsed = parse_route_request(decode_query(query));
  EXPECT_TRUE(std::holds_alternative<RouteRequest>(parsed)) << query;
  return std::holds_alternative<RouteRequest>(parsed) ? std::get<RouteRequest>(parsed)
                                                      : RouteRequest{};
}

// The counterpart of route_ok for queries that must be refused. If the query parsed after all, the
// default RequestError it returns already has status 400 but an empty message, so the message
// checks say more than the status checks.
RequestError refused(const std::variant<RouteRequest, RequestError>& parsed) {
  EXPECT_TRUE(std::holds_alternative<RequestError>(parsed));
  return std::holds_alternative<RequestError>(parsed) ? std::get<RequestError>(parsed)
                                                      : RequestError{};
}

// The whole request target is given here, path included, while other tests pass the bare query;
// decode_query takes both. %20 and + each become a blank inside a stop, and a type and geometry
// left out give practical and none.
TEST(RouteQuery, StopsAreSplitAtCommasAndDecoded) {
  RouteRequest request = route_ok("/v1/route?stops=15201,PITTSBURGH%20PA,ERIE+PA");
  // ASSERT rather than EXPECT, because it leaves the test when the count is wrong, before the
  // lines below index past the end of the vector.
  ASSERT_EQ(request.stops.size(), 3u);
  EXPECT_EQ(request.stops[0], "15201");
  EXPECT_EQ(request.stops[1], "PITTSBURGH PA");
  EXPECT_EQ(request.stops[2], "ERIE PA");
  EXPECT_EQ(request.type, RouteType::practical);
  EXPECT_EQ(request.geometry.format, GeometryFormat::none);
}

// Commas, semicolons and bars separate stops, raw or %-encoded; the blanks
// inside a stop stay.
TEST(RouteQuery, StopsAreSeparatedByCommasSemicolonsAndBars) {
  struct Case {
    const char* query;
    std::vector<std::string> stops;
  };
  // An encoded separator splits just as a raw one does, so %2C cannot put a comma inside a stop.
  // The mixed row gets four stops out of three different separators. The last row shows that a
  // stop is not trimmed: its outer blanks and the double blank inside all arrive.
  const Case cases[] = {
      {"stops=15201;19103", {"15201", "19103"}},
      {"stops=15201%3B19103", {"15201", "19103"}},
      {"stops=15201|19103", {"15201", "19103"}},
      {"stops=15201%7C19103", {"15201", "19103"}},
      {"stops=15201%2C19103", {"15201", "19103"}},
      {"stops=15201,HARRISBURG%20PA;ERIE+PA|19103", {"15201", "HARRISBURG PA", "ERIE PA", "19103"}},
      {"stops=%20PITTSBURGH%20%20PA%20", {" PITTSBURGH  PA "}},
  };
  for (const Case& c : cases) EXPECT_EQ(route_ok(c.query).stops, c.stops) << c.query;
}

// A stop is a zip code (ZIP+4 read as its zip by the lookup) or a city and
// its state; anything else is refused before the lookup, which would read a
// text beginning with two digits as its first five characters.
TEST(RouteQuery, AStopIsAZipCodeOrCityAndStateAndAnythingElseIsRefused) {
  struct Case {
    const char* stop;
    bool in_form;
  };
  // The form is about shape, not about whether the place exists. PITTSBURGHPA passes without a
  // blank before the state, and blanks around a zip code are allowed. One digit or three letters
  // are left to the lookup, but two digits are refused already, and so is a ZIP+4 whose extension
  // has three or five digits.
  const Case cases[] = {
      {"15201", true},
      {"15201-1234", true},
      {"152011234", true},
      {" 15201 ", true},
      {"00501", true},
      {"PITTSBURGH PA", true},
      {"pittsburgh pa", true},
      {"PITTSBURGHPA", true},
      {"ST. LOUIS MO", true},
      {"COEUR D'ALENE ID", true},
      {"WINSTON-SALEM NC", true},
      {"ESPA\xC3\x91OLA NM", true},
      // Too short for either: the lookup says "Longer Name/Zip is Needed".
      {"", true},
      {"1", true},
      {"ERI", true},
      {"15201 19103", false},
      {"15201abc", false},
      {"1520", false},
      {"152", false},
      {"15", false},
      {"152011", false},
      {"15201-123", false},
      {"15201-12345", false},
      {"15201 PITTSBURGH PA", false},
      {"PITTSBURGH PA 15201", false},
      {"PITT* PA", false},
      {"PITTSBURGH, PA", false},
      {"1ST CITY PA", false},
      {"PITTSBURGH P4", false},
      {"PITTS\tBURGH PA", false},
      {"-ERIE PA", false},
      {"ERIE PA.", false},
  };
  for (const Case& c : cases) {
    // Position 2 shows both ways of counting: the stop field keeps the 0-based 2, while the
    // detail, written for a person, counts from one and says "Stop 3".
    const std::optional<RequestError> fault = check_stop_form(c.stop, 2);
    EXPECT_EQ(!fault, c.in_form) << c.stop;
    // An accepted text gives an empty optional, and reading through it would be undefined, so the
    // checks of the refusal are skipped.
    if (!fault) continue;
    EXPECT_EQ(fault->status, 400);
    EXPECT_EQ(fault->message, "Not a Zip Code or CITY ST");
    EXPECT_EQ(fault->stop, 2);
    EXPECT_NE(fault->detail.find("Stop 3"), std::string::npos) << fault->detail;
  }
  // The route request names the first stop out of form.
  const RequestError error = refused(parse_route_request(decode_query("stops=15201,19103,15201x")));
  // 15201 and 19103 have the form, so the fault lies with 15201x, the third stop, which is index
  // 2.
  EXPECT_EQ(error.stop, 2);
  EXPECT_EQ(error.message, "Not a Zip Code or CITY ST");
}

TEST(RouteQuery, TypeWordsInAnyCase) {
  for (const char* word : {"practical", "PRACTICAL", "Practical", "p", "P"})
    EXPECT_EQ(parse_route_type(word), RouteType::practical) << word;
  for (const char* word : {"shortest", "Shortest", "s", "S"})
    EXPECT_EQ(parse_route_type(word), RouteType::shortest) << word;
  // The whole word has to match: "pr" is not taken as an abbreviation and the blank after
  // "practical " is not trimmed. An empty word gives nullopt as well, not the default type.
  for (const char* word : {"", "fastest", "pr", "practicalx", "x", "practical "})
    EXPECT_EQ(parse_route_type(word), std::nullopt) << word;
  // The refusal names the values.
  const RequestError error = refused(parse_route_request(decode_query("stops=15201&type=fast")));
  // The message carries no particulars here; the accepted words stand in the detail, which is why
  // they are searched for there.
  EXPECT_EQ(error.message, "Unknown Route Type");
  EXPECT_NE(error.detail.find("practical, shortest, p or s"), std::string::npos) << error.detail;
}

TEST(RouteQuery, TypeAndGeometry) {
  RouteRequest request = route_ok("stops=15201&type=shortest&geometry=geojson");
  EXPECT_EQ(request.type, RouteType::shortest);
  EXPECT_EQ(route_ok("stops=15201&type=practical").type, RouteType::practical);
  struct Case {
    const char* query;
    GeometryFormat format;
    Overview overview;
  };
  // A geometry without an overview is simplified. The last row puts overview ahead of geometry:
  // the order of the parameters must not matter, so whether an overview has its geometry can only
  // be judged on the whole query.
  const Case cases[] = {
      {"stops=15201&geometry=geojson", GeometryFormat::geojson, Overview::simplified},
      {"stops=15201&geometry=polyline6", GeometryFormat::polyline6, Overview::simplified},
      {"stops=15201&geometry=geojson&overview=full", GeometryFormat::geojson, Overview::full},
      {"stops=15201&overview=simplified&geometry=polyline6", GeometryFormat::polyline6,
       Overview::simplified},
  };
  for (const Case& c : cases) {
    const RouteRequest parsed = route_ok(c.query);
    EXPECT_EQ(parsed.geometry.format, c.format) << c.query;
    EXPECT_EQ(parsed.geometry.overview, c.overview) << c.query;
  }
}

TEST(AvoidTolls, AskedOfRoutesBatchesAndMatrices) {
  EXPECT_FALSE(route_ok("stops=15201,19103").avoid_tolls);
  EXPECT_TRUE(route_ok("stops=15201,19103&avoid=tolls").avoid_tolls);
  // The batch parser has no stops in its query, so here the flag stands beside the type alone.
  auto batch = parse_batch_options(decode_query("type=shortest&avoid=tolls"));
  ASSERT_TRUE(std::holds_alternative<BatchOptions>(batch));
  EXPECT_TRUE(std::get<BatchOptions>(batch).avoid_tolls);
  const std::string_view body = R"({"sources":["15201"],"destinations":["19103"]})";
  // Passing the address of a body makes this a POST: the lists come from the JSON while avoid
  // stays in the query. One source by one destination is 1 cell, under the 10 allowed.
  auto matrix = parse_matrix_request(decode_query("avoid=tolls"), &body, 10);
  ASSERT_TRUE(std::holds_alternative<MatrixRequest>(matrix));
  EXPECT_TRUE(std::get<MatrixRequest>(matrix).avoid_tolls);
  // Unlike the type words, tolls is matched in lower case only, and an empty value is refused
  // instead of being read as nothing to avoid.
  for (const char* query :
       {"stops=15201&avoid=ferries", "stops=15201&avoid=", "stops=15201&avoid=Tolls"}) {
    const RequestError error = refused(parse_route_request(decode_query(query)));
    EXPECT_EQ(error.status, 400) << query;
    EXPECT_EQ(error.message, "Unknown Avoid Value (tolls)") << query;
  }
}

TEST(MatrixQuery, ListsFromTheQueryOrTheBody) {
  // The null body pointer says GET, so both lists are taken from the query. Two sources by one
  // destination make 2 cells of the 4 allowed.
  auto get = parse_matrix_request(
      decode_query("sources=15201,PITTSBURGH%20PA&destinations=19103&type=shortest"), nullptr, 4);
  ASSERT_TRUE(std::holds_alternative<MatrixRequest>(get));
  const MatrixRequest& from_query = std::get<MatrixRequest>(get);
  EXPECT_EQ(from_query.sources, (std::vector<std::string>{"15201", "PITTSBURGH PA"}));
  EXPECT_EQ(from_query.destinations, (std::vector<std::string>{"19103"}));
  EXPECT_EQ(from_query.type, RouteType::shortest);
  EXPECT_FALSE(from_query.avoid_tolls);
  // The members stand in the opposite order to the query above, which makes no difference. The
  // repeated 15201 is kept, not merged, and 2 x 2 cells is exactly the limit of 4, which is still
  // accepted.
  const std::string_view body =
      R"({"destinations":["19103","ERIE PA"],"sources":["15201","15201"]})";
  auto post = parse_matrix_request(decode_query(""), &body, 4);
  ASSERT_TRUE(std::holds_alternative<MatrixRequest>(post));
  EXPECT_EQ(std::get<MatrixRequest>(post).sources, (std::vector<std::string>{"15201", "15201"}));
  EXPECT_EQ(std::get<MatrixRequest>(post).destinations,
            (std::vector<std::string>{"19103", "ERIE PA"}));
}

TEST(MatrixQuery, Refusals) {
  struct Case {
    const char* query;
    const char* body;   // null: a GET
    int status;
    const char* message;
  };
  // The limit of 4 is on the product, not on either list: 3 x 2 = 6 and 5 x 1 = 5 are both
  // refused, with 413 where the other rows have 400. The one-digit stops are too short to be
  // refused for their form, so they do not get in the way of the cell check. With a body,
  // "sources" in the query is an unknown parameter, and an empty list gets the same message as a
  // missing or mistyped one.
  const Case cases[] = {
      {"destinations=19103", nullptr, 400, "No Sources Given"},
      {"sources=15201&destinations=", nullptr, 400, "No Destinations Given"},
      {"sources=15201&destinations=19103&stops=1", nullptr, 400, "Unknown Parameter: stops"},
      {"sources=15201&destinations=19103&type=fast", nullptr, 400, "Unknown Route Type"},
      {"sources=15201&destinations=19103&avoid=highways", nullptr, 400,
       "Unknown Avoid Value (tolls)"},
      {"sources=1,2,3&destinations=4,5", nullptr, 413, "Too Many Cells (at most 4)"},
      {"sources=1,2,3,4,5&destinations=4", nullptr, 413, "Too Many Cells (at most 4)"},
      {"", R"({"sources":["1","2","3","4","5"],"destinations":["2"]})", 413,
       "Too Many Cells (at most 4)"},
      {"sources=15201", R"({"sources":["1"],"destinations":["2"]})", 400,
       "Unknown Parameter: sources"},
      {"", "[1,2]", 400, "Body Must be an Object of \"sources\" and \"destinations\""},
      {"", "{\"sources\":", 400, "Body is not JSON"},
      {"", R"({"sources":["1"],"destinations":["2"],"type":"shortest"})", 400,
       "Unknown Member: type"},
      {"", R"({"sources":["1"]})", 400, "\"destinations\" Must be a List of Stop Texts"},
      {"", R"({"sources":[],"destinations":["2"]})", 400,
       "\"sources\" Must be a List of Stop Texts"},
      {"", R"({"sources":["1",2],"destinations":["2"]})", 400,
       "\"sources\" Must be a List of Stop Texts"},
      {"", R"({"sources":"15201","destinations":["2"]})", 400,
       "\"sources\" Must be a List of Stop Texts"},
      {"", R"({"sources":["1","2","3"],"destinations":["4","5"]})", 413,
       "Too Many Cells (at most 4)"},
  };
  for (const Case& c : cases) {
    // A string_view built from a null char pointer is undefined behaviour, so a GET row gets an
    // empty text here that is not passed on.
    const std::string_view body = c.body != nullptr ? c.body : "";
    // Whether the pointer is null tells a GET from a POST. An empty body would still be a POST, so
    // a GET row has to hand over null and not the address of an empty view.
    auto parsed = parse_matrix_request(decode_query(c.query), c.body != nullptr ? &body : nullptr,
                                       4);
    ASSERT_TRUE(std::holds_alternative<RequestError>(parsed)) << c.query << " " << body;
    EXPECT_EQ(std::get<RequestError>(parsed).status, c.status) << c.query << " " << body;
    EXPECT_EQ(std::get<RequestError>(parsed).message, c.message) << c.query << " " << body;
  }
}

// Both sides of the limit: the loop adds 63 stops to the first, which makes 64, and the 19103
// appended afterwards is the 65th. Too many stops is a 400, whereas too many matrix cells or batch
// records is a 413.
TEST(RouteQuery, SixtyFourStopsAreTakenSixtyFiveRefused) {
  std::string stops = "15201";
  for (int i = 1; i < 64; ++i) stops += ",15201";
  EXPECT_EQ(route_ok("stops=" + stops).stops.size(), 64u);
  RequestError error = refused(parse_route_request(decode_query("stops=" + stops + ",19103")));
  EXPECT_EQ(error.status, 400);
  EXPECT_EQ(error.message, "Too Many Stops (at most 64)");
}

TEST(RouteQuery, Refusals) {
  struct Case {
    const char* query;
    const char* message;
  };
  // An empty value is not the same as a parameter left out: "type=" is refused although no type at
  // all means practical. For stops both end in "No Stops Given". The rows with a parameter given
  // twice rely on QueryParams being a multimap; a plain map would hold one value and hide the
  // repeat.
  const Case cases[] = {
      {"", "No Stops Given"},
      {"stops=", "No Stops Given"},
      {"type=shortest", "No Stops Given"},
      {"stops=15201&type=fastest", "Unknown Route Type"},
      {"stops=15201&type=", "Unknown Route Type"},
      {"stops=15201&geometry=kml", "Unknown Geometry Format (geojson or polyline6)"},
      {"stops=15201&geometry=polyline", "Unknown Geometry Format (geojson or polyline6)"},
      {"stops=15201&geometry=geojson&overview=false", "Unknown Overview (full or simplified)"},
      {"stops=15201&overview=full", "Overview Needs a Geometry"},
      {"stops=15201&geometry=geojson&overview=full&overview=simplified",
       "Parameter Given Twice: overview"},
      {"stops=15201&stop=19103", "Unknown Parameter: stop"},
      {"stops=15201&stops=19103", "Parameter Given Twice: stops"},
  };
  for (const Case& c : cases) {
    RequestError error = refused(parse_route_request(decode_query(c.query)));
    EXPECT_EQ(error.status, 400) << c.query;
    EXPECT_EQ(error.message, c.message) << c.query;
  }
}

// The gap keeps its place as an empty stop, so 19103 is still at index 2 and a later message can
// name the right stop. This differs from "stops=", where the whole list is empty and the parser
// itself refuses.
TEST(RouteQuery, EmptyStopsBetweenCommasGoToTheLookup) {
  // The lookup refuses them with its own message, naming the stop.
  EXPECT_EQ(route_ok("stops=15201,,19103").stops,
            (std::vector<std::string>{"15201", "", "19103"}));
}

TEST(BatchOptions, ColumnsAreTheFourValuesOfAFormatFile) {
  auto parsed = parse_batch_options(decode_query("type=shortest&columns=1,20,21,20"));
  ASSERT_TRUE(std::holds_alternative<BatchOptions>(parsed));
  const BatchOptions& options = std::get<BatchOptions>(parsed);
  EXPECT_EQ(options.type, RouteType::shortest);
  ASSERT_TRUE(options.columns.has_value());
  // Starts count from 1 in the query and from 0 in ColumnFormat, so 1 becomes 0 and 21 becomes 20,
  // while both lengths of 20 pass unchanged. The two fields then cover characters 0 to 19 and 20
  // to 39.
  EXPECT_EQ(options.columns->origin_start, 0);
  EXPECT_EQ(options.columns->origin_length, 20);
  EXPECT_EQ(options.columns->dest_start, 20);
  EXPECT_EQ(options.columns->dest_length, 20);
  // In turn: a value too few, one too many, a start of 0, a length of 0, a start of 255, letters
  // for numbers, a character left over after the last number, and nothing at all. They share one
  // message, so the row that failed is told by the query streamed into the first check.
  for (const char* bad : {"columns=1,20,21", "columns=1,20,21,20,5", "columns=0,20,21,20",
                          "columns=1,0,21,20", "columns=1,20,255,20", "columns=a,b,c,d",
                          "columns=1,20,21,20x", "columns="}) {
    auto refusal = parse_batch_options(decode_query(bad));
    ASSERT_TRUE(std::holds_alternative<RequestError>(refusal)) << bad;
    EXPECT_EQ(std::get<RequestError>(refusal).message, "Format ( .FMT ) File has Improper Format");
  }
}

// Unwraps a batch parse that must succeed, for text and JSON bodies alike. A refusal comes back as
// an empty list, so where no records are expected it is the failure recorded here that tells the
// two apart.
std::vector<BatchRecord> records_of(
    const std::variant<std::vector<BatchRecord>, RequestError>& parsed) {
  EXPECT_TRUE(std::holds_alternative<std::vector<BatchRecord>>(parsed));
  return std::holds_alternative<std::vector<BatchRecord>>(parsed)
             ? std::get<std::vector<BatchRecord>>(parsed)
             : std::vector<BatchRecord>{};
}

TEST(BatchText, LinesAreReadAsTheBatchJobReadsItsInputFile) {
  std::vector<BatchRecord> records = records_of(parse_batch_text("15201 19103\r\n15201\n", 10));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "15201 19103 ");   // CR LF as LF, the line feed a blank
  EXPECT_EQ(records[1].text, "15201 ");
  // A last line without its line end is a record; a Ctrl-Z ends the text.
  records = records_of(parse_batch_text("15201\n19103", 10));
  ASSERT_EQ(records.size(), 2u);
  // This line had no line feed to turn into a blank and still ends in one, so a last record looks
  // the same with or without its line end.
  EXPECT_EQ(records[1].text, "19103 ");
  // The literal is split after \x1A because a hex escape takes in every hex digit that follows;
  // written as one piece, the digits of 19103 would become part of the escape.
  EXPECT_EQ(records_of(parse_batch_text("15201\n\x1A" "19103\n", 10)).size(), 1u);
  // An empty text body is a batch of no records and not a refusal, while the JSON parser refuses
  // an empty body as not JSON.
  EXPECT_TRUE(records_of(parse_batch_text("", 10)).empty());
  // An empty line is a record (a bad one).
  EXPECT_EQ(records_of(parse_batch_text("\n\n", 10)).size(), 2u);
}

TEST(BatchText, ALongLineIsSeveralRecordsOfAtMost254Characters) {
  // The 300 digits are cut after 254, which leaves 46 for the second record. The cut falls inside
  // a run of digits, and the line feed belongs to the second piece.
  std::vector<BatchRecord> records = records_of(parse_batch_text(std::string(300, '1') + "\n", 10));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, std::string(254, '1'));   // a full piece gets no blank
  EXPECT_EQ(records[1].text, std::string(46, '1') + " ");
}

TEST(BatchText, MoreRecordsThanTheLimitAreRefused) {
  // The limit is inclusive: three lines against a limit of 2 are refused as a whole, with no
  // partial list, and two lines are accepted.
  auto parsed = parse_batch_text("1\n2\n3\n", 2);
  ASSERT_TRUE(std::holds_alternative<RequestError>(parsed));
  EXPECT_EQ(std::get<RequestError>(parsed).status, 413);
  EXPECT_EQ(records_of(parse_batch_text("1\n2\n", 2)).size(), 2u);
}

TEST(BatchJson, RecordTextsStopListsAndObjects) {
  // All three element forms in one array. The record text gets the same closing blank as a line of
  // a text body, and the object is unwrapped, so that after parsing its stops are held just like
  // those of a plain list.
  std::vector<BatchRecord> records = records_of(parse_batch_json(
      R"(["15201 19103", ["15201", "ERIE PA"], {"stops": ["PITTSBURGH PA"]}])", 10));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_TRUE(records[0].is_text);
  EXPECT_EQ(records[0].text, "15201 19103 ");
  EXPECT_FALSE(records[1].is_text);
  EXPECT_EQ(records[1].stops, (std::vector<std::string>{"15201", "ERIE PA"}));
  EXPECT_EQ(records[2].stops, (std::vector<std::string>{"PITTSBURGH PA"}));
}

// The legs a batch asks for, counted before any lookup: n - 1 for a record
// of n stops, the stops of a text its runs of digits (up to 64) or, with
// columns, its two fields.
TEST(BatchLegs, CountedFromTheStopsOfEachRecord) {
  std::vector<BatchRecord> records;
  std::string seventy;
  for (int i = 0; i < 70; ++i) seventy += "1 ";
  // The runs of digits are 2, 3, 1, 0 and 70; in the second text the comma and the x merely
  // separate. The blank text is the edge case: n - 1 for no stops would wrap round to a huge
  // size_t, so it has to count as 0 legs.
  for (const std::string& text : {std::string("15201 19103 "), std::string("15201, 17101 x 19103 "),
                                  std::string("15201 "), std::string(" "), seventy}) {
    BatchRecord record;
    record.text = text;
    records.push_back(record);
  }
  BatchRecord list;
  list.is_text = false;
  list.stops = {"a", "b", "c", "d"};
  records.push_back(list);
  // 1 + 2 + 0 + 0 + 63 (the first 64 stops) + 3
  EXPECT_EQ(batch_legs(records, false), 69u);
  // With columns a text has its two fields, whatever it holds.
  records.pop_back();
  // Five texts remain once the list is removed. Each has two fields and so one leg, even the blank
  // text and the one with 70 runs.
  EXPECT_EQ(batch_legs(records, true), 5u);
}

TEST(BatchJson, Refusals) {
  struct Case {
    const char* body;
    int status;
    const char* message;
  };
  // Messages number the records from 1. An object is accepted as an element but not as the body
  // itself, and as an element it may hold nothing besides "stops". The last row has three sound
  // records and fails only on the limit of 2, hence its 413.
  const Case cases[] = {
      {"", 400, "Body is not JSON"},
      {"[\"15201\"", 400, "Body is not JSON"},
      {"{\"stops\": []}", 400, "Body is not a JSON Array of Records"},
      {"[1]", 400, "Record 1: Stops Must be a List of 1 to 64 Texts"},
      {"[\"1\", []]", 400, "Record 2: Stops Must be a List of 1 to 64 Texts"},
      {"[[\"15201\", 7]]", 400, "Record 1: Stops Must be a List of 1 to 64 Texts"},
      {"[{\"stops\": [\"15201\"], \"x\": 1}]", 400, "Record 1: an Object Holds Only \"stops\""},
      {"[{\"route\": [\"15201\"]}]", 400, "Record 1: an Object Holds Only \"stops\""},
      {"[\"1\", \"2\", \"3\"]", 413, "Too Many Records (at most 2)"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_batch_json(c.body, 2);
    ASSERT_TRUE(std::holds_alternative<RequestError>(parsed)) << c.body;
    EXPECT_EQ(std::get<RequestError>(parsed).status, c.status) << c.body;
    EXPECT_EQ(std::get<RequestError>(parsed).message, c.message) << c.body;
  }
  std::string many = "[[";
  // The comma goes before each text except the first, since JSON allows none after the last. 65
  // texts are one more than a record may hold; the closing brackets are added at the call.
  for (int i = 0; i < 65; ++i) many += std::string(i ? "," : "") + "\"15201\"";
  auto parsed = parse_batch_json(many + "]]", 2);
  ASSERT_TRUE(std::holds_alternative<RequestError>(parsed));
  EXPECT_EQ(std::get<RequestError>(parsed).message,
            "Record 1: Stops Must be a List of 1 to 64 Texts");
}

TEST(PlacesQuery, NeedsQ) {
  // The * comes through as it stands, although the same text is refused as a route stop by
  // check_stop_form.
  auto parsed = parse_places_request(decode_query("q=PITT*%20PA"));
  ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
  EXPECT_EQ(std::get<std::string>(parsed), "PITT* PA");
  EXPECT_TRUE(std::holds_alternative<RequestError>(parse_places_request(decode_query(""))));
  // An extra parameter is refused even beside a good q, so a misspelled name shows up instead of
  // being ignored.
  EXPECT_TRUE(std::holds_alternative<RequestError>(parse_places_request(decode_query("q=1&x=2"))));
}

// Settings from the command line and the environment.
std::variant<ServiceSettings, std::string> settings_of(
    const std::vector<std::string>& words, const std::map<std::string, std::string>& env = {}) {
  // The lookup behaves like getenv: null for a variable that is not set, otherwise a pointer to
  // its text. That pointer leads into the strings of env, which outlive the call to
  // parse_settings. The real environment is never read, so variables set on the test machine
  // cannot change a result.
  return parse_settings(words, [&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

TEST(Settings, DefaultsListenOnLoopbackOnly) {
  auto parsed = settings_of({});
  ASSERT_TRUE(std::holds_alternative<ServiceSettings>(parsed));
  const ServiceSettings& s = std::get<ServiceSettings>(parsed);
  EXPECT_EQ(s.host, "127.0.0.1");
  EXPECT_EQ(s.port, 8080);
  EXPECT_TRUE(s.data_dir.empty());
}

TEST(Settings, CommandLineWinsOverTheEnvironment) {
  auto parsed = settings_of({"--listen", "0.0.0.0:9000", "--threads=4"},
                            {{"WAYLINE_LISTEN", "127.0.0.1:7000"}, {"WAYLINE_THREADS", "2"},
                             {"WAYLINE_DATA", "/opt/wayline"}, {"WAYLINE_MAX_BODY", "2048"},
                             {"WAYLINE_MAX_RECORDS", "5"}, {"WAYLINE_MAX_QUERY", "512"},
                             {"WAYLINE_READ_TIMEOUT", "9"}});
  ASSERT_TRUE(std::holds_alternative<ServiceSettings>(parsed));
  const ServiceSettings& s = std::get<ServiceSettings>(parsed);
  EXPECT_EQ(s.host, "0.0.0.0");
  EXPECT_EQ(s.port, 9000);
  EXPECT_EQ(s.threads, 4);
  EXPECT_EQ(s.data_dir, "/opt/wayline");
  EXPECT_EQ(s.max_body, 2048u);
  EXPECT_EQ(s.max_records, 5u);
  EXPECT_EQ(s.max_query, 512u);
  EXPECT_EQ(s.read_timeout, 9);
  // The HTTP layer's limits and times, each by its option or its variable.
  auto limits = settings_of({"--deadline", "7", "--max-legs=500", "--reuse-port", "yes"},
                            {{"WAYLINE_BODY_TIMEOUT", "3"},
                             {"WAYLINE_IDLE_TIMEOUT", "4"},
                             {"WAYLINE_SEND_TIMEOUT", "5"},
                             {"WAYLINE_STOP_TIMEOUT", "6"},
                             {"WAYLINE_MAX_CONNECTIONS", "100"},
                             {"WAYLINE_MAX_QUEUE", "9"},
                             {"WAYLINE_BODY_MEMORY", "65536"},
                             {"WAYLINE_IO_THREADS", "3"},
                             {"WAYLINE_MAX_CELLS", "2500"},
                             {"WAYLINE_DEADLINE", "99"}});
  ASSERT_TRUE(std::holds_alternative<ServiceSettings>(limits));
  const ServiceSettings& l = std::get<ServiceSettings>(limits);
  // The deadline is 7 by option and 99 by variable, so the option wins in this group as well.
  EXPECT_EQ(l.deadline, 7);
  EXPECT_EQ(l.max_legs, 500u);
  EXPECT_TRUE(l.reuse_port);
  EXPECT_EQ(l.body_timeout, 3);
  EXPECT_EQ(l.idle_timeout, 4);
  EXPECT_EQ(l.send_timeout, 5);
  EXPECT_EQ(l.stop_timeout, 6);
  EXPECT_EQ(l.max_connections, 100u);
  EXPECT_EQ(l.max_queue, 9u);
  EXPECT_EQ(l.body_memory, 65536u);
  EXPECT_EQ(l.io_threads, 3);
  EXPECT_EQ(l.max_cells, 2500u);
  auto v6 = settings_of({"--listen", "[::1]:8081"});
  ASSERT_TRUE(std::holds_alternative<ServiceSettings>(v6));
  // The brackets keep the colons of an IPv6 address apart from the one before the port, and they
  // are dropped from the host.
  EXPECT_EQ(std::get<ServiceSettings>(v6).host, "::1");
}

TEST(Settings, BadWordsAndValuesAreNamed) {
  struct Case {
    std::vector<std::string> words;
    std::map<std::string, std::string> env;
    const char* says;
  };
  // A row's text need only occur in the message, so some rows fix the wording and others just the
  // option's name. Several values sit at an edge: 65536 is one past the highest port, and 0 and 65
  // lie on either side of the 1 to 64 threads. An origin needs http or https and no path, and a
  // trailing comma counts as an empty origin. A bad value from the environment names its variable.
  const Case cases[] = {
      {{"--listen", "8080"}, {}, "--listen: bad value \"8080\""},
      {{"--listen", "host:65536"}, {}, "--listen"},
      {{"--listen", ":80"}, {}, "--listen"},
      {{"--threads", "0"}, {}, "--threads: bad value"},
      {{"--threads", "65"}, {}, "--threads: bad value"},
      {{"--threads", "4x"}, {}, "--threads: bad value"},
      {{"--max-query", "10"}, {}, "--max-query"},
      {{"--deadline", "0"}, {}, "--deadline: bad value"},
      {{"--max-queue", "-1"}, {}, "--max-queue: bad value"},
      {{"--io-threads", "17"}, {}, "--io-threads: bad value"},
      {{"--reuse-port", "maybe"}, {}, "--reuse-port: bad value"},
      {{"--log", "verbose"}, {}, "--log: bad value"},
      {{"--cors", "dispatch.example.com"}, {}, "--cors: bad value"},
      {{"--cors", "https://a.example/path"}, {}, "--cors: bad value"},
      {{"--cors", "null"}, {}, "--cors: bad value"},
      {{"--cors", "https://a.example,"}, {}, "--cors: bad value"},
      {{"--cors", "ftp://a.example"}, {}, "--cors: bad value"},
      {{}, {{"WAYLINE_LOG", "loud"}}, "(from WAYLINE_LOG)"},
      {{"--threads"}, {}, "--threads needs a value"},
      {{"--port", "1"}, {}, "unknown option \"--port\""},
      {{}, {{"WAYLINE_THREADS", "many"}}, "WAYLINE_THREADS=\"many\" is not a number from 1 to 64"},
      {{},
       {{"WAYLINE_MAX_QUERY", "10"}},
       "WAYLINE_MAX_QUERY=\"10\" is not a number from 64 to 8192"},
      {{}, {{"WAYLINE_LISTEN", "8080"}}, "--listen: bad value \"8080\" (from WAYLINE_LISTEN)"},
  };
  for (const Case& c : cases) {
    auto parsed = settings_of(c.words, c.env);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.says;
    EXPECT_NE(std::get<std::string>(parsed).find(c.says), std::string::npos)
        << std::get<std::string>(parsed);
  }
}

TEST(Settings, CrossOriginsLogAndVersion) {
  // There is no assertion before std::get here: if the settings were refused, it would throw
  // std::bad_variant_access and the test would fail at this point.
  const ServiceSettings plain = std::get<ServiceSettings>(settings_of({}));
  EXPECT_FALSE(plain.cors.enabled());
  EXPECT_EQ(plain.log, LogFormat::text);
  EXPECT_FALSE(plain.version);
  // The origin list is split at the comma, the blank after it is dropped, and the host is put in
  // lower case, as browsers write it in an Origin header. --version stands last and takes no
  // value.
  auto parsed = settings_of(
      {"--cors", "https://Dispatch.Example.com, http://127.0.0.1:3000", "--version"},
      {{"WAYLINE_LOG", "json"}});
  ASSERT_TRUE(std::holds_alternative<ServiceSettings>(parsed));
  const ServiceSettings& s = std::get<ServiceSettings>(parsed);
  EXPECT_EQ(s.cors.origins,
            (std::vector<std::string>{"https://dispatch.example.com", "http://127.0.0.1:3000"}));
  EXPECT_FALSE(s.cors.any_origin);
  EXPECT_EQ(s.log, LogFormat::json);
  EXPECT_TRUE(s.version);
  // A lone * is accepted although it has neither scheme nor host, and it sets any_origin.
  const ServiceSettings any = std::get<ServiceSettings>(settings_of({"--cors=*", "--log", "off"}));
  EXPECT_TRUE(any.cors.any_origin);
  EXPECT_EQ(any.log, LogFormat::off);
}

TEST(Settings, HelpListsEveryOptionAndVariable) {
  const std::string help = settings_help();
  for (const char* word : {"--listen",
                           "WAYLINE_LISTEN",
                           "--threads",
                           "WAYLINE_THREADS",
                           "--data",
                           "WAYLINE_DATA",
                           "--max-body",
                           "WAYLINE_MAX_BODY",
                           "--max-records",
                           "WAYLINE_MAX_RECORDS",
                           "--max-query",
                           "WAYLINE_MAX_QUERY",
                           "--read-timeout",
                           "WAYLINE_READ_TIMEOUT",
                           "--deadline",
                           "--max-legs",
                           "--max-connections",
                           "--stop-timeout",
                           "127.0.0.1:8080",
                           "--cors",
                           "WAYLINE_CORS",
                           "--log",
                           "WAYLINE_LOG",
                           "--version",
                           "/v1/openapi.json"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

TEST(Metrics, CountsByEndpointMethodAndCodeAndCumulativeBuckets) {
  ServiceMetrics metrics;
  record_request(metrics, endpoint_of("/v1/route"), "GET", 200, 0.0007);
  record_request(metrics, endpoint_of("/v1/route"), "HEAD", 200, 0.02);
  record_request(metrics, endpoint_of("/v1/route"), "GET", 404, 0.0001);
  // A path and a method that the service does not know are both counted as "other", so invented
  // names do not create series of their own. The 7 seconds lie above the 5 second bound, so this
  // request shows in +Inf but not in le="5".
  record_request(metrics, endpoint_of("/made/up"), "BREW", 404, 7.0);
  // A path below /v1/problems/ counts under the one endpoint "problems", whichever problem it
  // names.
  record_request(metrics, endpoint_of("/v1/problems/zip-code-not-found"), "GET", 200, 0.0001);
  const std::string text = metrics_text(metrics);
  // Buckets are cumulative. Over both methods route took 0.0001, 0.0007 and 0.02 seconds, which
  // gives 1 at 0.0005, 2 at 0.001 and 3 at 0.025. The series with a method label keeps HEAD apart,
  // so GET alone has 2 at 0.001. The build_info line is joined from adjacent literals, so
  // WAYLINE_VERSION must be a string literal.
  for (const char* line :
       {"# TYPE wayline_http_requests_total counter\n",
        "wayline_http_requests_total{endpoint=\"route\",method=\"GET\",code=\"200\"} 1\n",
        "wayline_http_requests_total{endpoint=\"route\",method=\"HEAD\",code=\"200\"} 1\n",
        "wayline_http_requests_total{endpoint=\"route\",method=\"GET\",code=\"404\"} 1\n",
        "wayline_http_requests_total{endpoint=\"other\",method=\"other\",code=\"404\"} 1\n",
        "wayline_http_requests_total{endpoint=\"problems\",method=\"GET\",code=\"200\"} 1\n",
        "# TYPE wayline_http_request_duration_seconds histogram\n",
        "wayline_http_request_duration_seconds_bucket{endpoint=\"route\",method=\"GET\","
        "le=\"0.001\"} 2\n",
        "wayline_http_request_duration_seconds_count{endpoint=\"route\",method=\"HEAD\"} 1\n",
        // The first version's series: the same counts, summed over the methods.
        "wayline_requests_total{endpoint=\"route\",status=\"200\"} 2\n",
        "wayline_requests_total{endpoint=\"route\",status=\"404\"} 1\n",
        "wayline_requests_total{endpoint=\"other\",status=\"404\"} 1\n",
        "wayline_request_seconds_bucket{endpoint=\"route\",le=\"0.0005\"} 1\n",
        "wayline_request_seconds_bucket{endpoint=\"route\",le=\"0.001\"} 2\n",
        "wayline_request_seconds_bucket{endpoint=\"route\",le=\"0.025\"} 3\n",
        "wayline_request_seconds_bucket{endpoint=\"other\",le=\"5\"} 0\n",
        "wayline_request_seconds_bucket{endpoint=\"other\",le=\"+Inf\"} 1\n",
        "wayline_request_seconds_count{endpoint=\"route\"} 3\n",
        "wayline_build_info{version=\"" WAYLINE_VERSION "\"} 1\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // Every sample line is NAME{LABELS} VALUE or NAME VALUE, and every name has its TYPE.
  std::istringstream lines(text);
  // The names declared so far. The set is filled in the same pass that checks the samples, so a
  // TYPE line has to come before the first sample of its name.
  std::set<std::string> typed;
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 tests whether the line starts with "# TYPE ". The name begins at 7,
    // the length of that prefix, and runs to the next blank.
    if (line.rfind("# TYPE ", 0) == 0) typed.insert(line.substr(7, line.find(' ', 7) - 7));
    if (line.empty() || line[0] == '#') continue;
    std::string name = line.substr(0, line.find_first_of("{ "));
    // A histogram declares its base name only, so wayline_request_seconds_bucket must be cut to
    // wayline_request_seconds before it is looked up. A name that is already declared is left
    // whole, even if it ends in one of these suffixes. The size check keeps the unsigned
    // subtraction from wrapping on a short name.
    for (const char* suffix : {"_bucket", "_sum", "_count"})
      if (!typed.count(name) && name.size() > std::strlen(suffix) &&
          name.compare(name.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
        name.resize(name.size() - std::strlen(suffix));
    EXPECT_TRUE(typed.count(name)) << line;
    EXPECT_EQ(line.find("  "), std::string::npos) << line;
  }
}

// The process's own series, read from /proc: this test's process.
TEST(Metrics, ProcessSeries) {
  // 32u << 20 is 33,554,432 bytes, a little above the 32,000,000 asked for below. Filling them
  // with 1 writes to the memory, which makes it count as resident and not merely as reserved.
  std::vector<char> held(32u << 20, 1);   // 32 MB, touched
  const std::string text = process_metrics_text();
  // Finds a sample by its full name at the start of a line, which passes over comment lines and
  // longer names. The number starts name.size() + 2 after the match, past the line feed and the
  // blank. A series that is not found gives -1, which fails the lower bounds below.
  auto value = [&](const std::string& name) {
    const size_t at = text.find("\n" + name + " ");
    return at == std::string::npos ? -1.0
                                   : std::strtod(text.c_str() + at + name.size() + 2, nullptr);
  };
  EXPECT_GE(value("process_resident_memory_bytes"), 32e6);
  EXPECT_GE(value("process_virtual_memory_bytes"), value("process_resident_memory_bytes"));
  EXPECT_GE(value("process_open_fds"), 3);   // standard input, output and error at least
  EXPECT_GE(value("process_max_fds"), value("process_open_fds"));
  EXPECT_GE(value("process_cpu_seconds_total"), 0);
  // The boot time the kernel reports moves by a second or two with the clock.
  const double now = static_cast<double>(std::time(nullptr));
  EXPECT_LE(value("process_start_time_seconds"), now + 10);
  // Together with the line above, this puts the start between an hour ago and ten seconds ahead.
  // The lower bound also catches a missing series, whose -1 would pass the upper one.
  EXPECT_GT(value("process_start_time_seconds"), now - 3600);
  // Reads the block after the measurements, so that its contents are still in use while they are
  // taken.
  EXPECT_EQ(held[held.size() - 1], 1);
}

TEST(Metrics, CancelledAndShedRequestsAndConnections) {
  ServiceMetrics metrics;
  // The last argument is the reason as a number: 1 is written as client_gone and 2 as deadline.
  // The two batch calls must add up in one series, while route gets its own.
  record_cancelled(metrics, Endpoint::batch, 1);
  record_cancelled(metrics, Endpoint::batch, 1);
  record_cancelled(metrics, Endpoint::route, 2);
  record_shed(metrics);
  metrics.connections_open = 3;
  // The queue length is supplied by a function and not stored as a number, so it is asked for when
  // the text is written. size_t{4} gives the lambda the return type size_t.
  metrics.queued_requests = [] { return size_t{4}; };
  const std::string text = metrics_text(metrics);
  for (const char* line :
       {"wayline_requests_cancelled_total{endpoint=\"batch\",reason=\"client_gone\"} 2\n",
        "wayline_requests_cancelled_total{endpoint=\"route\",reason=\"deadline\"} 1\n",
        "wayline_requests_shed_total 1\n", "wayline_connections_open 3\n",
        "wayline_work_queue_length 4\n", "# TYPE wayline_connections_open gauge\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

}  // namespace
