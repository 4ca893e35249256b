/*
 * Holds the table of refusal kinds and turns it into two outputs: a JSON problem document for one
 * refusal, and HTML pages that explain the kinds. A RequestError finds its kind by an exact match
 * of its title, and the title reduced to a slug ends the document's type path. The page lookup
 * reduces each title in the same way and compares slugs, so the type a client receives leads back
 * to the right page. The table is built once and then only read, so pointers into it stay valid.
 */
#include "serve/problems.h"

#include <nlohmann/json.hpp>

#include "base/messages.h"
#include "serve/http_message.h"

namespace {

// Builds the table that problem_kinds() keeps. Titles here have to equal the titles given to
// refusal() and refusal_with() letter for letter: a kind whose title is changed on one side only
// is answered as about:blank and loses its link. A changed title also changes the slug, and with
// it the type that clients compare. ProblemKind holds bare pointers, so every text put here has to
// live as long as the table.
std::vector<ProblemKind> make_kinds() {
  return {
      // The place lookup's and the routing program's own messages.
      {message_text(kZipNotFound), 404,
       "No place has this zip code in the place files (a zip code of a post office box or of a "
       "single firm often has none: try the town's zip code or its name and state)."},
      {message_text(kCityNotFound), 404,
       "No place of this name lies in this state: check the spelling, or ask /v1/places with the "
       "first letters and a star (PITT* PA) for the names there are."},
      {message_text(kStateNotFound), 404,
       "The last two letters of the stop are no state abbreviation of the 48 contiguous states "
       "and DC."},
      {message_text(kNoMatchingNames), 404, "No place name of this state begins so."},
      {message_text(kNoMatchingZips), 404,
       "No zip code of the place files begins with these digits."},
      {message_text(kInvalidZip), 400, "The zip code is out of the range of zip codes."},
      {message_text(kLongerNeeded), 400,
       "The stop is too short: a zip code has at least two digits (five for a route), a city and "
       "its state at least four characters."},
      {message_text(kInvalidStopInList), 422,
       "The network reaches no road from this stop to the next: no route between them."},
      {message_text(kNoRoadReaches), 422,
       "The place is on an island or in a spot no road of the network reaches (Nantucket MA); "
       "route to the nearest place on the mainland."},
      {message_text(kNetworkNotAvailable), 403,
       "The installed configuration does not offer this route type."},
      {message_text(kImproperFormatFile), 400,
       "The columns are not four numbers as a .fmt file has them: origin start and length, "
       "destination start and length, each from 1 to 254."},
      // The service's own, of a request it reads.
      {"Not a Zip Code or CITY ST", 400,
       "A stop is a zip code (15201, or ZIP+4 15201-1234) or a city and its state (PITTSBURGH "
       "PA); stops are separated by \",\", \";\" or \"|\". A prefix with a star is for "
       "/v1/places."},
      {"No Stops Given", 400, "The route names no stop."},
      {"Too Many Stops", 400, "A route has at most 64 stops."},
      {"Unknown Route Type", 400, "The type is practical, shortest, p or s, in any case."},
      {"Unknown Geometry Format", 400, "The geometry is geojson or polyline6."},
      {"Unknown Overview", 400, "The overview of a geometry is full or simplified."},
      {"Overview Needs a Geometry", 400,
       "An overview is asked for with a geometry (geometry=geojson)."},
      {"Unknown Parameter", 400, "The endpoint takes no parameter of this name."},
      {"Parameter Given Twice", 400, "A parameter is given twice with different values."},
      {"No Place Given", 400, "The place lookup names no place (q=...)."},
      {"Body is not JSON", 400, "The body is not JSON text."},
      {"Body is not a JSON Array of Records", 400,
       "A JSON batch is an array of records: record texts, lists of stops, or objects with "
       "\"stops\"."},
      {"Stops Must be a List of 1 to 64 Texts", 400,
       "A record of a JSON batch is a text, or a list of 1 to 64 stops, each a text."},
      {"A Record Object Holds Only \"stops\"", 400,
       "A record object of a JSON batch has the one member \"stops\"."},
      {"Columns Apply to a text/plain Body Only", 400,
       "Fixed columns describe the lines of a job's text; a JSON batch names its stops itself."},
      {"Body Must be application/json or text/plain", 415,
       "A batch is JSON (application/json) or a job's input text (text/plain); the answer's "
       "Accept-Post names them."},
      {"Route Geometry Not Installed", 404,
       "The installed data tree has no node coordinates, so the route has no geometry."},
      {"Too Many Records", 413, "The batch has more records than the service takes at once."},
      {"Too Many Legs", 413,
       "The batch asks for more legs (a record of n stops has n - 1) than the service routes at "
       "once."},
      {"Unknown Avoid Value", 400, "A route avoids tolls (avoid=tolls), nothing else."},
      {"No Sources Given", 400, "The matrix names no source (sources=15201,19103)."},
      {"No Destinations Given", 400, "The matrix names no destination (destinations=10001)."},
      {"Body Must be an Object of \"sources\" and \"destinations\"", 400,
       "A matrix body is {\"sources\": [...], \"destinations\": [...]}."},
      {"Unknown Member", 400,
       "A matrix body has the members \"sources\" and \"destinations\" alone."},
      {"Sources and Destinations Must be Lists of Stop Texts", 400,
       "The sources and the destinations of a matrix are each a list of one or more stops, each "
       "a text."},
      {"Body Must be application/json", 415,
       "A matrix body is JSON (application/json); a GET names its lists in the query."},
      {"Too Many Cells", 413,
       "The matrix has more cells (sources times destinations) than the service routes at once."},
      {"Not Found", 404, "Nothing is at this path."},
      {"Web Page Not Installed", 404, "The web page's files are not installed beside the service."},
      {"Method Not Allowed", 405,
       "The path is not asked so; the answer's Allow names the methods."},
      // The HTTP layer's, of a request it frames.
      {"Malformed Request", 400, "The request is not HTTP/1.1 as the standard frames it."},
      {"Malformed Request Target", 400, "The request's target is not a path and a query."},
      {"Malformed Transfer-Encoding", 400,
       "Transfer-Encoding is chunked alone, and never beside a Content-Length."},
      {"Malformed Body", 400, "The body is not framed as its head says (chunks, length)."},
      {"Host Required", 400, "An HTTP/1.1 request names its Host."},
      {"Host Given Twice", 400, "A request names one Host."},
      {"Request Head Timed Out", 408, "The request's head did not come whole in time."},
      {"Request Body Timed Out", 408, "The request's body did not come whole in time."},
      {"Body Too Large", 413, "The body is larger than the service takes."},
      {"Request Too Long", 414,
       "The request's target (path and query) is longer than the service takes."},
      {"Compressed Bodies Not Accepted", 415,
       "A body is sent as it is, not compressed (no Content-Encoding)."},
      {"Expectation Not Supported", 417, "The only expectation taken is 100-continue."},
      {"Header Line Too Long", 431, "A header line is longer than the service takes."},
      {"Too Many Headers", 431, "The request has more header lines than the service takes."},
      {"Request Head Too Large", 431, "The request's head is larger than the service takes."},
      {"Internal Error", 500, "The service failed on this request; it goes on with the others."},
      {"Transfer-Encoding Not Supported", 501, "A body's only transfer coding is chunked."},
      {"HTTP Version Not Supported", 505, "The service speaks HTTP/1.0 and HTTP/1.1."},
      // Refusals of the moment: the same request may be answered later (Retry-After).
      {"Service Busy", 503,
       "Every worker is busy and the queue is full, or the bodies in hand "
       "fill their memory: try again after Retry-After."},
      {"Too Many Connections", 503, "The service holds as many connections as it takes."},
      {"Request Took Too Long", 503, "The request's work passed its deadline and was stopped."},
      {"Service Stopping", 503,
       "The service is stopping; another copy, or this one restarted, "
       "answers."},
      {"Out of Memory", 503, "The service had no memory for this request."},
  };
}

// The kind of a title, or null.
const ProblemKind* kind_of(std::string_view title) {
  // The match is exact, letter case included, and the first entry with the title wins. The address
  // returned points into the static table of problem_kinds(), not into a copy, so the caller may
  // keep it.
  for (const ProblemKind& kind : problem_kinds())
    if (title == kind.title) return &kind;
  return nullptr;
}

// Replaces the characters that HTML would read as markup, one input character at a time. Because
// the output is not scanned again, the & of an entity just written is not escaped a second time:
// a<b becomes a&lt;b. Bytes of UTF-8 text go through unchanged.
std::string escaped_html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Escapes the title but puts the body in as it stands, since the body is markup already. Callers
// have to escape the texts they place in the body before they hand it over.
std::string page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>" +
         escaped_html(title) + "</title></head>\n<body>\n" + body + "</body>\n</html>\n";
}

}   // namespace

const std::vector<ProblemKind>& problem_kinds() {
  // Made at the first call and kept to the end of the program. The language lets one thread alone
  // run the initialisation while others wait, and as the vector is const afterwards, readers need
  // no lock.
  static const std::vector<ProblemKind> kinds = make_kinds();
  return kinds;
}

std::string problem_name(std::string_view title) {
  std::string name;
  bool gap = false;
  for (char c : title) {
    // Only ASCII capitals are changed, 32 being the distance from A (65) to a (97). The name
    // therefore does not depend on the process's locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // The hyphen is written when the next letter or digit comes, not when the gap begins. So a
      // run of marks gives one hyphen, and marks at either end give none: a title ending in Only
      // "stops" ends in only-stops, with no hyphen after it.
      if (gap && !name.empty()) name += '-';
      name += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name;
}

// The status written is the one the error carries, not the one in the table, which this file shows
// on the HTML pages only. A kind whose status changes has to be changed in both places for the
// answer and its page to agree.
std::string problem_body(const RequestError& error) {
  // A refusal without a title of its own is looked up by its message. This lets an error that
  // carries just a table text as its message still get its type.
  const std::string& title = error.title.empty() ? error.message : error.title;
  const bool known = kind_of(title) != nullptr;
  // A known title such as Not Found gives the type /v1/problems/not-found and keeps its title. An
  // unknown one gives about:blank and the phrase of its status, while its own words still reach
  // the client in message, and in detail if no detail was set. The ordered JSON type keeps the
  // members in the order written here.
  nlohmann::ordered_json body = {
      {"type", known ? kProblemPath + problem_name(title) : std::string("about:blank")},
      {"title", known ? title : std::string(reason_phrase(error.status))},
      {"status", error.status},
      {"detail", error.detail.empty() ? error.message : error.detail},
      {"message", error.message}};
  // Zero stands for no code, so the member is left out rather than sent as 0.
  if (error.code != 0) body["code"] = error.code;
  // Stops are counted from 0 and the first one is a real position, so a negative number, not zero,
  // means that no stop is to blame.
  if (error.stop >= 0) body["stop"] = error.stop;
  // The indent of -1 gives compact JSON on one line. The replace handler matters because the texts
  // can quote a client's bytes, and a quotation cut after a fixed number of bytes can end inside a
  // UTF-8 character; with the default handler dump would throw on such bytes, here they become the
  // replacement character.
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// Writes to html only when it returns true; for an unknown name the caller's string is left as it
// was.
bool problem_page(std::string_view name, std::string* html) {
  if (name.empty()) {
    std::string list = "<h1>Problem types of wayline-serve</h1>\n<ul>\n";
    for (const ProblemKind& kind : problem_kinds()) {
      const std::string slug = problem_name(kind.title);
      // The slug is a relative link, which resolves to the kind's page when the index is served at
      // a path ending in a slash, as kProblemPath does. It needs no escaping, as problem_name
      // gives only small letters, digits and hyphens.
      list += "<li><a href=\"" + slug + "\">" + escaped_html(kind.title) + "</a> (" +
              std::to_string(kind.status) + ")</li>\n";
    }
    *html = page("Problem types of wayline-serve", list + "</ul>\n");
    return true;
  }
  for (const ProblemKind& kind : problem_kinds()) {
    // The names are made anew from the titles rather than stored, so they cannot drift from the
    // types in the documents. If two titles gave the same name, the page of the first would be
    // shown.
    if (problem_name(kind.title) != name) continue;
    *html = page(kind.title, "<h1>" + escaped_html(kind.title) + "</h1>\n<p>Status " +
                                 std::to_string(kind.status) + " " +
                                 escaped_html(reason_phrase(kind.status)) + ".</p>\n<p>" +
                                 escaped_html(kind.meaning) +
                                 "</p>\n<p><a href=\"./\">All problem types</a></p>\n");
    return true;
  }
  return false;
}
