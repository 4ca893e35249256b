// The API's conventions on their own: problem documents, cross-origin rules
// and the access log's lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "base/messages.h"
#include "serve/access_log.h"
#include "serve/cors.h"
#include "serve/problems.h"

namespace {

using nlohmann::json;

// Gathers the name made from each kind's title in a set, so two titles that shorten to the same
// name would fail at the insert. The same set then shows that the messages of the lookup and route
// codes have kinds of their own.
TEST(Problems, EveryKindHasItsOwnTypeAndPage) {
  std::set<std::string> names;
  for (const ProblemKind& kind : problem_kinds()) {
    const std::string name = problem_name(kind.title);
    EXPECT_TRUE(names.insert(name).second) << kind.title;
    // Kinds describe refusals, so a status below 400 would mean a success or a redirect had got
    // into the table.
    EXPECT_GE(kind.status, 400) << kind.title;
    std::string html;
    ASSERT_TRUE(problem_page(name, &html)) << name;
    EXPECT_NE(html.find("<h1>"), std::string::npos);
  }
  // These two fix how a title becomes a name: small letters, with each run of other characters
  // turned into one hyphen. In the second title the blank, bracket, blank and dot before FMT give
  // a single hyphen, not four.
  EXPECT_EQ(problem_name("Longer Name/Zip is Needed"), "longer-name-zip-is-needed");
  EXPECT_EQ(problem_name("Format ( .FMT ) File has Improper Format"),
            "format-fmt-file-has-improper-format");
  // Every message a lookup or a route refuses with is a kind of its own.
  for (int16_t code : {kCityNotFound, kNoMatchingNames, kStateNotFound, kInvalidZip,
                       kNoMatchingZips, kZipNotFound, kLongerNeeded, kInvalidStopInList,
                       kNetworkNotAvailable, kImproperFormatFile, kNoRoadReaches})
    EXPECT_TRUE(names.count(problem_name(message_text(code)))) << message_text(code);
  std::string index;
  // The empty name asks for the index, whose links are bare names, so a browser resolves them
  // relative to the index's own address.
  ASSERT_TRUE(problem_page("", &index));
  EXPECT_NE(index.find("href=\"zip-code-not-found\""), std::string::npos);
  // An unknown name is reported by the return value, so the caller must look at it before using
  // the string.
  EXPECT_FALSE(problem_page("no-such-kind", &index));
}

// Parses the built body back and looks at its members, so their order and spacing in the text do
// not matter.
TEST(Problems, ABodyHasTheStandardMembersAndTheOldOnes) {
  // The title picks the type, while message and detail travel separately. Giving the three
  // different texts here shows that none is copied into another's member.
  RequestError error = refusal_with(400, "Unknown Parameter", "Unknown Parameter: from",
                                    "No parameter \"from\" here.");
  json body = json::parse(problem_body(error));
  EXPECT_EQ(body["type"], "/v1/problems/unknown-parameter");
  EXPECT_EQ(body["title"], "Unknown Parameter");
  EXPECT_EQ(body["status"], 400);
  EXPECT_EQ(body["detail"], "No parameter \"from\" here.");
  EXPECT_EQ(body["message"], "Unknown Parameter: from");
  // Neither code nor stop was set on this error, and members that were not set must be left out,
  // not written as null or zero.
  EXPECT_FALSE(body.contains("code"));
  EXPECT_FALSE(body.contains("stop"));
  // A kind the table does not know is about:blank, titled by its status.
  body = json::parse(problem_body(refusal(409, "Something Else")));
  // With no kind to name, the text given to refusal still reaches the client as the detail. Status
  // 409 has no title of its own here and gets "Unknown", while 503 below gets its usual phrase.
  EXPECT_EQ(body["type"], "about:blank");
  EXPECT_EQ(body["title"], "Unknown");
  EXPECT_EQ(body["detail"], "Something Else");
  body = json::parse(problem_body(refusal(503, "Odd")));
  EXPECT_EQ(body["title"], "Service Unavailable");
  // A client's bytes that are not UTF-8 do not break the document.
  error = refusal(400, "Not a Zip Code or CITY ST", "Stop 1, \"\xff\xfe\"");
  // Zero is a real stop index, the first stop, so it must be written out. A test for nonzero in
  // problem_body would lose it, and the check below would fail.
  error.stop = 0;
  // Parsing without exceptions gives a discarded value for bad text, which the next line can
  // assert on. On the writing side, nlohmann's dump throws on bytes that are not UTF-8 unless told
  // to replace or ignore them.
  body = json::parse(problem_body(error), nullptr, false);
  ASSERT_FALSE(body.is_discarded());
  EXPECT_EQ(body["stop"], 0);
}

// The path is the same for every case, as the cross-origin rules look at the method and the
// headers alone.
HttpRequest request_of(const std::string& method, HeaderList headers) {
  HttpRequest request;
  request.method = method;
  request.path = "/v1/batch";
  request.headers = std::move(headers);
  return request;
}

// Returns the first header of that exact spelling, or "(none)", so that a case can expect a
// missing header with the same string comparison it uses for a value.
std::string header_of(const AnswerHead& head, const std::string& name) {
  for (const auto& [key, value] : head.headers)
    if (key == name) return value;
  return "(none)";
}

// Runs add_cors_headers over a table of requests under three policies, then gives parse_cors
// values it must refuse.
TEST(CrossOrigin, AnswersAndPreflights) {
  const CorsPolicy listed = *parse_cors("https://dispatch.example.com,http://localhost:3000");
  const CorsPolicy any = *parse_cors("*");
  // A default policy has neither the star nor an origin, so enabled() is false and the answer must
  // come back untouched.
  const CorsPolicy none;
  const HeaderList preflight_headers = {{"Origin", "https://dispatch.example.com"},
                                        {"Access-Control-Request-Method", "POST"},
                                        {"Access-Control-Request-Headers", "content-type"}};
  // The first five fields are the input, status being what the answer already has before the rules
  // are applied; the other six are the headers expected afterwards, "(none)" for one that must be
  // missing.
  struct Case {
    const char* name;
    const CorsPolicy* policy;
    std::string method;
    HeaderList request_headers;
    int status;
    const char* allow_origin;
    const char* vary;
    const char* allow_methods;
    const char* allow_headers;
    const char* max_age;
    const char* expose;
  };
  const Case cases[] = {
      {"no rules: nothing added",
       &none,
       "GET",
       {{"Origin", "https://dispatch.example.com"}},
       200,
       "(none)",
       "(none)",
       "(none)",
       "(none)",
       "(none)",
       "(none)"},
      {"a listed origin",
       &listed,
       "GET",
       {{"Origin", "https://dispatch.example.com"}},
       200,
       "https://dispatch.example.com",
       "Origin",
       "(none)",
       "(none)",
       "(none)",
       "Retry-After, Allow"},
      {"a listed origin in other letters",
       &listed,
       "GET",
       {{"Origin", "HTTP://LOCALHOST:3000"}},
       404,
       "HTTP://LOCALHOST:3000",
       "Origin",
       "(none)",
       "(none)",
       "(none)",
       "Retry-After, Allow"},
      {"an origin not listed",
       &listed,
       "GET",
       {{"Origin", "https://evil.example"}},
       200,
       "(none)",
       "Origin",
       "(none)",
       "(none)",
       "(none)",
       "(none)"},
      {"a port not listed",
       &listed,
       "GET",
       {{"Origin", "https://dispatch.example.com:8443"}},
       200,
       "(none)",
       "Origin",
       "(none)",
       "(none)",
       "(none)",
       "(none)"},
      {"no Origin: the answer still varies by it",
       &listed,
       "GET",
       {},
       200,
       "(none)",
       "Origin",
       "(none)",
       "(none)",
       "(none)",
       "(none)"},
      {"any origin",
       &any,
       "POST",
       {{"Origin", "https://evil.example"}},
       200,
       "*",
       "(none)",
       "(none)",
       "(none)",
       "(none)",
       "Retry-After, Allow"},
      {"a preflight", &listed, "OPTIONS", preflight_headers, 204, "https://dispatch.example.com",
       "Origin, Access-Control-Request-Method, Access-Control-Request-Headers", "POST, OPTIONS",
       "content-type", "7200", "(none)"},
      {"a preflight of any origin", &any, "OPTIONS", preflight_headers, 204, "*",
       "Origin, Access-Control-Request-Method, Access-Control-Request-Headers", "POST, OPTIONS",
       "content-type", "7200", "(none)"},
      {"a preflight of an origin not listed",
       &listed,
       "OPTIONS",
       {{"Origin", "https://evil.example"}, {"Access-Control-Request-Method", "POST"}},
       204,
       "(none)",
       "Origin, Access-Control-Request-Method, Access-Control-Request-Headers",
       "(none)",
       "(none)",
       "(none)",
       "(none)"},
      {"a preflight asking to send odd header names",
       &listed,
       "OPTIONS",
       {{"Origin", "https://dispatch.example.com"},
        {"Access-Control-Request-Method", "POST"},
        {"Access-Control-Request-Headers", "x-a\r\nSet-Cookie: a"}},
       204,
       "https://dispatch.example.com",
       "Origin, Access-Control-Request-Method, Access-Control-Request-Headers",
       "POST, OPTIONS",
       "(none)",
       "7200",
       "(none)"},
      {"OPTIONS that is no preflight",
       &listed,
       "OPTIONS",
       {{"Origin", "https://dispatch.example.com"}},
       204,
       "https://dispatch.example.com",
       "Origin",
       "(none)",
       "(none)",
       "(none)",
       "Retry-After, Allow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnswerHead head;
    head.status = c.status;
    // The allowed methods are copied from the answer's own Allow header, so it has to be there
    // before the call. In this table the 204 cases are the OPTIONS ones.
    if (c.status == 204) head.headers.emplace_back("Allow", "POST, OPTIONS");
    add_cors_headers(*c.policy, request_of(c.method, c.request_headers), head);
    EXPECT_EQ(header_of(head, "Access-Control-Allow-Origin"), c.allow_origin);
    EXPECT_EQ(header_of(head, "Vary"), c.vary);
    EXPECT_EQ(header_of(head, "Access-Control-Allow-Methods"), c.allow_methods);
    EXPECT_EQ(header_of(head, "Access-Control-Allow-Headers"), c.allow_headers);
    EXPECT_EQ(header_of(head, "Access-Control-Max-Age"), c.max_age);
    EXPECT_EQ(header_of(head, "Access-Control-Expose-Headers"), c.expose);
    // Checked for each case, since no combination of policy and request may allow credentials.
    EXPECT_EQ(header_of(head, "Access-Control-Allow-Credentials"), "(none)");
  }
  // Each value breaks one rule: no part at all, no scheme, no host, a path, a blank inside the
  // host, the word null, a port above 65535, and an empty part after the star.
  for (const char* bad : {"", "dispatch.example.com", "https://", "https://a.example/",
                          "https://a b.example", "null", "https://a.example:99999", "*,"})
    EXPECT_FALSE(parse_cors(bad).has_value()) << bad;
  // The colons inside the brackets belong to the address; the one after the closing bracket starts
  // the port.
  EXPECT_TRUE(parse_cors("http://[::1]:8080")->origins ==
              std::vector<std::string>{"http://[::1]:8080"});
}

// Passes the time in as an argument, so whole lines can be compared byte by byte.
TEST(AccessLog, OneLineARequestAsTextOrJson) {
  HttpRequest request;
  request.method = "GET";
  request.target = "/v1/route?stops=15201,19103";
  request.client = "127.0.0.1";
  ExchangeRecord record;
  record.status = 200;
  record.body_bytes = 977;
  record.seconds = 0.00187;
  // 2026-05-04T14:03:07.211Z
  const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1777903387211));
  // The same 0.00187 seconds is padded to six decimals in text, but stays a plain number in JSON.
  EXPECT_EQ(access_log_line(LogFormat::text, request, record, at),
            "2026-05-04T14:03:07.211Z 127.0.0.1 \"GET /v1/route?stops=15201,19103\" 200 977 "
            "0.001870\n");
  EXPECT_EQ(access_log_line(LogFormat::json, request, record, at),
            "{\"time\":\"2026-05-04T14:03:07.211Z\",\"client\":\"127.0.0.1\",\"method\":\"GET\","
            "\"target\":\"/v1/route?stops=15201,19103\",\"status\":200,\"bytes\":977,"
            "\"seconds\":0.00187}\n");
  // A client's odd bytes stay on their line; an exchange with no answer says why.
  request.target = "/a\"b\\c\r\nd\xff";
  // An empty method is written as "-" in text, which keeps the number of fields on the line. The
  // quote and backslash in the target become \x22 and \x5C, so the quoted field still ends where
  // it should.
  request.method.clear();
  record = ExchangeRecord{};
  record.cancelled = CancelReason::client_gone;
  EXPECT_EQ(access_log_line(LogFormat::text, request, record, at),
            "2026-05-04T14:03:07.211Z 127.0.0.1 \"- /a\\x22b\\x5Cc\\x0D\\x0Ad\\xFF\" - 0 0.000000 "
            "cancelled=client_gone\n");
  const std::string line = access_log_line(LogFormat::json, request, record, at);
  // The first line feed must be the last byte: the one inside the target has to be escaped, or the
  // request would take two lines.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  const json parsed = json::parse(line, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded());
  // Without an answer there is no status, which JSON shows as null where the text line has "-".
  EXPECT_TRUE(parsed["status"].is_null());
  EXPECT_EQ(parsed["cancelled"], "client_gone");
  // A long target is cut.
  request.target = "/" + std::string(10000, 'a');
  // The target alone is 10001 bytes, so a line under 4200 bytes can come only from cutting it.
  EXPECT_LT(access_log_line(LogFormat::text, request, record, at).size(), 4200u);
}

// The writer never holds the caller: with nobody reading the pipe the lines
// beyond the queue are dropped and counted, and the rest written once the
// reader comes.
TEST(AccessLog, ASlowReaderCostsLinesNotWaits) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The log keeps a pointer to this counter, so it is declared outside the block and outlives the
  // log.
  std::atomic<uint64_t> dropped{0};
  HttpRequest request;
  request.method = "GET";
  request.target = "/healthz";
  ExchangeRecord record;
  record.status = 200;
  // A line here takes at least 49 bytes (24 of time, 14 of quoted request, 3 of status, 8 of
  // seconds), so all of them come to over 980,000 bytes, against the 65,536 a Linux pipe holds by
  // default.
  constexpr int kLines = 20000;   // far more than a pipe holds
  // Declared outside the block because it must go on reading while the log's destructor runs at
  // the block's end, and is joined after that.
  std::thread reader;
  {
    // A queue of 100 lines fills soon after the pipe does, as the writer is then stuck in its
    // write.
    AccessLog log(LogFormat::text, ends[1], &dropped, 100);
    for (int i = 0; i < kLines; ++i) log.record(request, record);
    // Must be checked before the reader starts: the loop above has finished with nobody reading,
    // which shows that record did not wait.
    EXPECT_GT(dropped.load(), 0u);
    // The reader comes; the log ends when what waits is written.
    reader = std::thread([&] {
      char buffer[65536];
      while (read(ends[0], buffer, sizeof buffer) > 0) {
      }
    });
  }
  // Closing the write end makes read return 0 and ends the reader's loop; joining first would wait
  // forever. It comes after the block, since the log writes to this descriptor until its
  // destructor is done.
  close(ends[1]);
  reader.join();
  close(ends[0]);
  // Some lines must have got through: a log that dropped all 20000 would pass the earlier check
  // but fail here.
  EXPECT_LT(dropped.load(), static_cast<uint64_t>(kLines));
}

}   // namespace
