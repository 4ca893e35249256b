#include "serve/web_files.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "serve/test_support.h"

namespace fs = std::filesystem;

namespace {

// A web directory with the page, a module, a style sheet, and what must not
// be served: a hidden file, a hidden folder, a link to a file outside, a
// file whose name needs encoding; a secret beside the directory.
class WebFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = make_temp_dir("web_files");
    dir_ = root_ + "/web";
    fs::create_directories(dir_ + "/js");
    fs::create_directories(dir_ + "/.git");
    write_whole_file(dir_ + "/index.html", "<!doctype html><title>t</title>");
    write_whole_file(dir_ + "/js/trip.js", "export const a = 1;\n");
    write_whole_file(dir_ + "/app.css", "body{}");
    write_whole_file(dir_ + "/states.json", "{}");
    write_whole_file(dir_ + "/.env", "hidden");
    write_whole_file(dir_ + "/.git/config", "hidden");
    write_whole_file(dir_ + "/two words.txt", "odd name");
    write_whole_file(root_ + "/secret.txt", "secret");
    fs::create_symlink(root_ + "/secret.txt", dir_ + "/linked.txt");
    fs::create_directory_symlink(root_, dir_ + "/up");
  }
  void TearDown() override { remove_tree(root_); }
  std::string root_;
  std::string dir_;
};

TEST_F(WebFilesTest, ServesTheFilesOfTheDirectoryAndNothingElse) {
  const WebFiles web = load_web_files(dir_);
  EXPECT_EQ(web.problem, "");
  std::vector<std::string> paths;
  for (const auto& [path, file] : web.files) paths.push_back(path);
  EXPECT_EQ(paths,
            (std::vector<std::string>{"/app.css", "/index.html", "/js/trip.js", "/states.json"}));

  const struct {
    const char* path;
    int status;
    const char* type;
  } cases[] = {
      {"/", 200, "text/html; charset=utf-8"},
      {"/index.html", 200, "text/html; charset=utf-8"},
      {"/js/trip.js", 200, "text/javascript; charset=utf-8"},
      {"/app.css", 200, "text/css; charset=utf-8"},
      {"/states.json", 200, "application/json"},
      {"/../secret.txt", 404, ""},
      {"/js/../index.html", 404, ""},
      {"/./index.html", 404, ""},
      {"//index.html", 404, ""},
      {"/index.html/", 404, ""},
      {"/js/", 404, ""},
      {"/js", 404, ""},
      {"/%2e%2e/secret.txt", 404, ""},
      {"/..%2fsecret.txt", 404, ""},
      {"/linked.txt", 404, ""},
      {"/up/secret.txt", 404, ""},
      {"/.env", 404, ""},
      {"/.git/config", 404, ""},
      {"/two words.txt", 404, ""},
      {"/two%20words.txt", 404, ""},
      {"/index.html\\..\\x", 404, ""},
      {"index.html", 404, ""},
      {"", 404, ""},
      {"/v1/nothing", 404, ""},
  };
  for (const auto& c : cases) {
    const WebAnswer answer = answer_web_request(web, "GET", c.path, "");
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_EQ(answer.content_type, c.type) << c.path;
    if (c.status == 404) {
      EXPECT_EQ(answer.message, "Not Found") << c.path;
    }
  }
  EXPECT_EQ(answer_web_request(web, "GET", "/js/trip.js", "").body, "export const a = 1;\n");
  EXPECT_EQ(answer_web_request(web, "HEAD", "/", "").status, 200);
  EXPECT_EQ(answer_web_request(web, "GET", "/" + std::string(300, 'a'), "").status, 404);
}

TEST_F(WebFilesTest, CachedCopiesAreRevalidatedByTheirTag) {
  const WebFiles web = load_web_files(dir_);
  const WebAnswer page = answer_web_request(web, "GET", "/", "");
  std::map<std::string, std::string> headers(page.headers.begin(), page.headers.end());
  EXPECT_EQ(headers["Cache-Control"], "no-cache");
  EXPECT_EQ(headers["X-Content-Type-Options"], "nosniff");
  EXPECT_NE(headers["Content-Security-Policy"].find("default-src 'self'"), std::string::npos);
  const std::string etag = headers["ETag"];
  ASSERT_EQ(etag.size(), 18u);
  // A script carries no page policy; a different file has a different tag.
  const WebAnswer script = answer_web_request(web, "GET", "/js/trip.js", "");
  std::map<std::string, std::string> script_headers(script.headers.begin(), script.headers.end());
  EXPECT_EQ(script_headers.count("Content-Security-Policy"), 0u);
  EXPECT_NE(script_headers["ETag"], etag);

  for (const std::string& asked : {etag, "W/" + etag, "\"x\", " + etag, std::string("*")}) {
    const WebAnswer answer = answer_web_request(web, "GET", "/index.html", asked);
    EXPECT_EQ(answer.status, 304) << asked;
    EXPECT_TRUE(answer.body.empty());
  }
  EXPECT_EQ(answer_web_request(web, "GET", "/index.html", "\"0000000000000000\"").status, 200);
  // The tag is the content's: the same bytes elsewhere give the same tag.
  const std::string other = root_ + "/copy";
  fs::create_directory(other);
  write_whole_file(other + "/index.html", "<!doctype html><title>t</title>");
  EXPECT_EQ(answer_web_request(load_web_files(other), "GET", "/", etag).status, 304);
}

TEST_F(WebFilesTest, OtherMethodsAndAMissingPage) {
  const WebFiles web = load_web_files(dir_);
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    const WebAnswer answer = answer_web_request(web, method, "/", "");
    EXPECT_EQ(answer.status, 405) << method;
    ASSERT_EQ(answer.headers.size(), 1u);
    EXPECT_EQ(answer.headers[0], (std::pair<std::string, std::string>("Allow", "GET, HEAD")));
  }
  EXPECT_EQ(answer_web_request(web, "POST", "/nothing", "").status, 404);

  const WebFiles none = load_web_files(root_ + "/nowhere");
  EXPECT_TRUE(none.files.empty());
  EXPECT_EQ(none.problem, "no web page in " + root_ + "/nowhere");
  const WebAnswer answer = answer_web_request(none, "GET", "/", "");
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.message, "Web Page Not Installed");
  EXPECT_EQ(answer_web_request(none, "GET", "/app.css", "").message, "Not Found");
  // A directory without its page says so, and serves what it has.
  fs::remove(dir_ + "/index.html");
  const WebFiles partial = load_web_files(dir_);
  EXPECT_EQ(partial.problem, "no index.html in " + dir_);
  EXPECT_EQ(answer_web_request(partial, "GET", "/app.css", "").status, 200);
}

TEST_F(WebFilesTest, TheDefaultDirectoryFollowsTheLayoutOfTheInstallation) {
  // A build's installed tree: the page beside the program.
  fs::create_directories(root_ + "/build/drive/wayline/web");
  EXPECT_EQ(default_web_dir(root_ + "/build/drive/wayline"), root_ + "/build/drive/wayline/web");
  // cmake --install and the package: PREFIX/share/wayline/web.
  fs::create_directories(root_ + "/usr/lib/wayline/wayline");
  fs::create_directories(root_ + "/usr/share/wayline/web");
  EXPECT_EQ(default_web_dir(root_ + "/usr/lib/wayline/wayline"), root_ + "/usr/share/wayline/web");
  // Neither: the first, for the message.
  fs::create_directories(root_ + "/bare");
  EXPECT_EQ(default_web_dir(root_ + "/bare"), root_ + "/bare/web");
}

// The real service on the build's installed tree: the page at /, the API
// beside it, a refusal in the API's shape.
TEST(WebPageServed, TheServiceServesThePageBesideItsApi) {
  ChildProcess server;
  const int port = start_service(&server);
  ASSERT_GT(port, 0);
  httplib::Client client("127.0.0.1", port);
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("<html"), std::string::npos);
  EXPECT_EQ(page->body, read_whole_file(std::string(WAYLINE_DATA_DIR) + "/web/index.html"));
  auto again = client.Get("/", {{"If-None-Match", page->get_header_value("ETag")}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_TRUE(again->body.empty());
  auto head = client.Head("/states.json");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());
  // Sent as it is, whatever the client would accept.
  const std::string map = read_whole_file(std::string(WAYLINE_DATA_DIR) + "/web/states.json");
  auto plain = client.Get("/states.json", {{"Accept-Encoding", "gzip, deflate, br"}});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->get_header_value("Content-Encoding"), "");
  EXPECT_EQ(plain->body, map);
  // A range: the part asked for (206) or the whole file (200), never a part
  // passed off as the whole; one past the end: 416 or the whole file.
  const struct {
    const char* range;
    size_t first, length;
  } ranges[] = {{"bytes=0-10", 0, 11},
                {"bytes=-100", map.size() - 100, 100},
                {"bytes=100-", 100, map.size() - 100},
                {"bytes=99999999-", 0, 0}};
  for (const auto& r : ranges) {
    httplib::Client ranged("127.0.0.1", port);
    auto part = ranged.Get("/states.json", {{"Range", r.range}});
    ASSERT_TRUE(part) << r.range;
    if (part->status == 206)
      EXPECT_EQ(part->body, map.substr(r.first, r.length)) << r.range;
    else if (part->status == 416)
      EXPECT_EQ(r.length, 0u) << r.range;
    else
      EXPECT_EQ(part->status == 200 ? part->body : "no answer", map) << r.range;
  }
  auto route = client.Get("/v1/route?stops=15201,15601");
  ASSERT_TRUE(route);
  EXPECT_EQ(route->status, 200);
  auto missing = client.Get("/../../wayline.cfg");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  auto posted = client.Post("/index.html", "x", "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 405);
  EXPECT_EQ(posted->get_header_value("Allow"), "GET, HEAD, OPTIONS");
  const auto body = nlohmann::json::parse(posted->body, nullptr, false);
  EXPECT_EQ(body.value("message", ""), "Method Not Allowed");

  // Pointed at a directory with no page, / is a clean 404.
  ChildProcess bare;
  const std::string empty = make_temp_dir("no_web");
  const int bare_port = start_service(&bare, {"--web", empty + "/none"});
  ASSERT_GT(bare_port, 0);
  auto none = httplib::Client("127.0.0.1", bare_port).Get("/");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 404);
  EXPECT_EQ(nlohmann::json::parse(none->body, nullptr, false).value("message", ""),
            "Web Page Not Installed");
  remove_tree(empty);
}

}   // namespace
