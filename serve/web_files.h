// The web page's files as wayline-serve serves them, apart from any HTTP
// library: the server hands over a request's method, path (without its
// query) and If-None-Match, and writes the answer it gets back.
//
// The files are read once, at start, from the web directory into memory; a
// request can only name a file of that set, so no path outside the directory
// (a "..", an encoded one, a link) is ever served, and a request costs no
// file system call. "/" is index.html. Every answer may be cached but is
// revalidated on each use (Cache-Control: no-cache, with an ETag of the
// content), since the files keep their names from one version to the next.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct WebFile {
  std::string body;
  std::string content_type;
  std::string etag;   // "\"<16 hex digits>\"": a hash of the body
};

struct WebFiles {
  std::string dir;                        // the directory they were read from
  std::map<std::string, WebFile> files;   // by request path: "/index.html", "/js/trip.js"
  std::string problem;                    // why there are none or not all, else empty
};

// Limits of the set read: files, and bytes in all.
constexpr size_t kMaxWebFiles = 2000;
constexpr size_t kMaxWebBytes = size_t{64} << 20;

// Reads every regular file below dir whose path is servable (see
// answer_web_request); links, other files and hidden names are left out. A
// missing or unreadable directory gives no files and says so in problem.
WebFiles load_web_files(const std::string& dir);

struct WebAnswer {
  int status = 404;           // 200, 304, 404 or 405
  std::string_view body;      // the file's bytes (200), into the WebFiles
  std::string content_type;   // of the body (200)
  std::vector<std::pair<std::string, std::string>> headers;   // besides Content-Type
  std::string message;                                        // the refusal's text (404, 405)
};

// The answer to a request for path. Only GET and HEAD are answered (the HTTP
// layer leaves the body out for HEAD); another method on a file is 405. A
// path is servable when each of its parts is made of letters, digits, '.',
// '_' and '-' and does not begin with '.'; anything else, and a path not in
// the set, is 404.
WebAnswer answer_web_request(const WebFiles& files, std::string_view method, std::string_view path,
                             std::string_view if_none_match);

// Whether path names a file of the set ("/" is index.html).
bool web_path_known(const WebFiles& files, std::string_view path);

// Where the page lies for a program in program_dir: its web/ folder in a
// build's installed tree (<build>/drive/wayline/web), else PREFIX/share/
// wayline/web for a program in PREFIX/lib/wayline/wayline (cmake --install,
// the Debian package). The first when neither exists.
std::string default_web_dir(const std::string& program_dir);
