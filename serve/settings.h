// Settings of wayline-serve: each from its command-line option or, when the
// option is not given, its environment variable, else its default.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "serve/access_log.h"
#include "serve/cors.h"

struct ServiceSettings {
  std::string host = "127.0.0.1";    // --listen / WAYLINE_LISTEN HOST:PORT
  int port = 8080;                   // 0: any free port (printed at start)
  int threads = 8;                   // --threads / WAYLINE_THREADS, 1-64
  int batch_threads = 4;             // --batch-threads / WAYLINE_BATCH_THREADS, 1-64, per batch
  std::string data_dir;              // --data / WAYLINE_DATA; empty: the program's directory
  std::string web_dir;               // --web / WAYLINE_WEB; empty: beside the program (web_files.h)
  size_t max_body = 1u << 20;        // --max-body / WAYLINE_MAX_BODY, bytes
  size_t max_records = 10000;        // --max-records / WAYLINE_MAX_RECORDS, per batch
  size_t max_query = 4096;           // --max-query / WAYLINE_MAX_QUERY, bytes of the request target
  int read_timeout = 5;    // --read-timeout / WAYLINE_READ_TIMEOUT, seconds for a request's head
  int body_timeout = 30;   // --body-timeout / WAYLINE_BODY_TIMEOUT, seconds for its body
  int idle_timeout = 30;   // --idle-timeout / WAYLINE_IDLE_TIMEOUT, seconds between requests
  int send_timeout =
      10;   // --send-timeout / WAYLINE_SEND_TIMEOUT, seconds a client may stall an answer
  int deadline = 30;   // --deadline / WAYLINE_DEADLINE, seconds of work for one request
  int stop_timeout =
      10;   // --stop-timeout / WAYLINE_STOP_TIMEOUT, seconds to finish on a stop signal
  size_t max_legs = 20000;         // --max-legs / WAYLINE_MAX_LEGS, legs of one batch
  size_t max_cells = 1000000;      // --max-cells / WAYLINE_MAX_CELLS, cells of one matrix
  size_t max_connections = 4096;   // --max-connections / WAYLINE_MAX_CONNECTIONS, open at once
  size_t max_queue = 128;          // --max-queue / WAYLINE_MAX_QUEUE, requests waiting for a worker
  size_t body_memory =
      16u << 20;        // --body-memory / WAYLINE_BODY_MEMORY, bytes of bodies held at once
  int io_threads = 2;   // --io-threads / WAYLINE_IO_THREADS, 1-16
  bool reuse_port =
      false;   // --reuse-port / WAYLINE_REUSE_PORT yes|no: share the port with other copies
  CorsPolicy cors;                   // --cors / WAYLINE_CORS ORIGINS: none by default
  LogFormat log = LogFormat::text;   // --log / WAYLINE_LOG off|text|json: the access log
  bool help = false;                 // --help: print the settings and end
  bool version = false;              // --version: print the version and end
};

// A lookup of an environment variable: its value or null.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The settings of the words after the program's name; a text that says what
// is wrong when a word or a value is not understood (for refuse_usage,
// platform/command_line.h).
std::variant<ServiceSettings, std::string> parse_settings(const std::vector<std::string>& words,
                                                          const EnvironmentLookup& environment);

// The --help text.
std::string settings_help();
