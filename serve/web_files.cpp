#include "serve/web_files.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxPathLength = 256;

// The page may load only what the service itself serves: its own scripts,
// styles and map, and the service's API; nothing inline, nothing from
// elsewhere, not framed.
constexpr const char* kPagePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'self'; "
    "frame-ancestors 'none'";

struct ContentType {
  std::string_view extension;
  const char* type;
};
constexpr ContentType kContentTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".txt", "text/plain; charset=utf-8"},
    {".md", "text/plain; charset=utf-8"},
};

std::string content_type_of(std::string_view path) {
  for (const ContentType& known : kContentTypes)
    if (path.size() > known.extension.size() &&
        path.substr(path.size() - known.extension.size()) == known.extension)
      return known.type;
  return "application/octet-stream";
}

bool html(std::string_view content_type) { return content_type.rfind("text/html", 0) == 0; }

// One part of a servable path.
bool servable_part(std::string_view part) {
  if (part.empty() || part.front() == '.') return false;
  for (char c : part) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool servable(std::string_view path) {
  if (path.size() < 2 || path.size() > kMaxPathLength || path.front() != '/') return false;
  size_t begin = 1;
  while (true) {
    const size_t slash = path.find('/', begin);
    if (!servable_part(path.substr(begin, slash == std::string_view::npos ? slash : slash - begin)))
      return false;
    if (slash == std::string_view::npos) return true;
    begin = slash + 1;
  }
}

// FNV-1a, 64 bits: the same content gives the same tag in every build.
std::string etag_of(std::string_view body) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (char c : body) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  char text[24];
  std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
  return text;
}

// Whether an If-None-Match list (tags, weak or strong, or "*") names etag.
bool matches(std::string_view list, std::string_view etag) {
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(',', at);
    if (end == std::string_view::npos) end = list.size();
    std::string_view tag = list.substr(at, end - at);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    if (tag.rfind("W/", 0) == 0) tag.remove_prefix(2);
    if (tag == "*" || tag == etag) return true;
    at = end + 1;
  }
  return false;
}

}   // namespace

WebFiles load_web_files(const std::string& dir) {
  WebFiles web;
  web.dir = dir;
  std::error_code failure;
  if (!fs::is_directory(dir, failure)) {
    web.problem = "no web page in " + dir;
    return web;
  }
  size_t bytes = 0;
  fs::recursive_directory_iterator it(dir, fs::directory_options::none, failure);
  for (; !failure && it != fs::recursive_directory_iterator(); it.increment(failure)) {
    const fs::directory_entry& entry = *it;
    const std::string relative = fs::path(entry.path()).lexically_relative(dir).generic_string();
    const std::string path = "/" + relative;
    // A hidden folder is not entered; a link is neither followed nor served.
    if (entry.is_symlink(failure) || !servable(path)) {
      if (entry.is_directory(failure) && !entry.is_symlink(failure)) it.disable_recursion_pending();
      continue;
    }
    if (!entry.is_regular_file(failure)) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
      web.problem = "cannot read " + entry.path().string();
      continue;
    }
    if (web.files.size() == kMaxWebFiles || bytes + body.size() > kMaxWebBytes) {
      web.problem = "more than " + std::to_string(kMaxWebFiles) + " files or " +
                    std::to_string(kMaxWebBytes >> 20) + " MB in " + dir + ": the rest left out";
      break;
    }
    bytes += body.size();
    WebFile served;
    served.content_type = content_type_of(path);
    served.etag = etag_of(body);
    served.body = std::move(body);
    web.files.emplace(path, std::move(served));
  }
  if (failure && web.problem.empty()) web.problem = "cannot read " + dir + ": " + failure.message();
  if (web.files.find("/index.html") == web.files.end() && web.problem.empty())
    web.problem = "no index.html in " + dir;
  return web;
}

bool web_path_known(const WebFiles& files, std::string_view path) {
  if (path == "/") path = "/index.html";
  return servable(path) && files.files.count(std::string(path)) != 0;
}

WebAnswer answer_web_request(const WebFiles& files, std::string_view method, std::string_view path,
                             std::string_view if_none_match) {
  WebAnswer answer;
  if (path == "/") path = "/index.html";
  const auto it = servable(path) ? files.files.find(std::string(path)) : files.files.end();
  if (it == files.files.end()) {
    answer.message = path == "/index.html" && files.files.empty() ? "Web Page Not Installed"
                                                                  : "Not Found";
    return answer;
  }
  if (method != "GET" && method != "HEAD") {
    answer.status = 405;
    answer.message = "Method Not Allowed";
    answer.headers.emplace_back("Allow", "GET, HEAD");
    return answer;
  }
  const WebFile& file = it->second;
  answer.headers.emplace_back("Cache-Control", "no-cache");
  answer.headers.emplace_back("ETag", file.etag);
  if (!if_none_match.empty() && matches(if_none_match, file.etag)) {
    answer.status = 304;
    return answer;
  }
  answer.status = 200;
  answer.body = file.body;
  answer.content_type = file.content_type;
  answer.headers.emplace_back("X-Content-Type-Options", "nosniff");
  if (html(file.content_type)) {
    answer.headers.emplace_back("Content-Security-Policy", kPagePolicy);
    answer.headers.emplace_back("Referrer-Policy", "no-referrer");
  }
  return answer;
}

std::string default_web_dir(const std::string& program_dir) {
  const fs::path own = fs::path(program_dir) / "web";
  const fs::path shared = (fs::path(program_dir) / "../../../share/wayline/web").lexically_normal();
  std::error_code failure;
  if (!fs::is_directory(own, failure) && fs::is_directory(shared, failure)) return shared.string();
  return own.string();
}
