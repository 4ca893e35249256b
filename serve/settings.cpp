#include "serve/settings.h"

#include <charconv>

namespace {

struct Setting {
  const char* option;
  const char* variable;
  const char* value_name;
  const char* help;
};

constexpr Setting kSettings[] = {
    {"--listen", "WAYLINE_LISTEN", "HOST:PORT",
     "address to listen on (default 127.0.0.1:8080; port 0 picks a free port)"},
    {"--threads", "WAYLINE_THREADS", "N", "worker threads, 1-64 (default 8)"},
    {"--batch-threads", "WAYLINE_BATCH_THREADS", "N",
     "most threads one batch routes on, 1-64 (default 4; helpers beyond the request's\n"
     "      own thread come from a shared pool of the cores the worker threads leave)"},
    {"--data", "WAYLINE_DATA", "DIR",
     "the installed tree's program directory (default: where wayline-serve lies)"},
    {"--web", "WAYLINE_WEB", "DIR",
     "the web page's files, served at / (default: web/ beside wayline-serve, or\n"
     "      PREFIX/share/wayline/web for PREFIX/lib/wayline/wayline/wayline-serve)"},
    {"--max-body", "WAYLINE_MAX_BODY", "BYTES", "largest request body (default 1048576)"},
    {"--max-records", "WAYLINE_MAX_RECORDS", "N", "most records in one batch (default 10000)"},
    {"--max-query", "WAYLINE_MAX_QUERY", "BYTES", "longest request target (default 4096)"},
    {"--read-timeout", "WAYLINE_READ_TIMEOUT", "SECONDS",
     "time a client may take to send a request's head, from its first byte (default 5)"},
    {"--body-timeout", "WAYLINE_BODY_TIMEOUT", "SECONDS",
     "time a client may take to send a request's body (default 30)"},
    {"--idle-timeout", "WAYLINE_IDLE_TIMEOUT", "SECONDS",
     "time an open connection may wait for its next request (default 30)"},
    {"--send-timeout", "WAYLINE_SEND_TIMEOUT", "SECONDS",
     "time a client may leave an answer unread before it is dropped (default 10)"},
    {"--deadline", "WAYLINE_DEADLINE", "SECONDS", "most time of work for one request (default 30)"},
    {"--stop-timeout", "WAYLINE_STOP_TIMEOUT", "SECONDS",
     "time to finish the requests in hand on SIGTERM or SIGINT (default 10)"},
    {"--max-legs", "WAYLINE_MAX_LEGS", "N",
     "most legs in one batch, all its records' (default 20000)"},
    {"--max-connections", "WAYLINE_MAX_CONNECTIONS", "N",
     "most connections open at once (default 4096)"},
    {"--max-queue", "WAYLINE_MAX_QUEUE", "N",
     "most requests waiting for a worker; more are answered 503 (default 128)"},
    {"--body-memory", "WAYLINE_BODY_MEMORY", "BYTES",
     "most bytes of request bodies held at once, all connections' (default 16777216)"},
    {"--io-threads", "WAYLINE_IO_THREADS", "N",
     "threads that read and write the connections, 1-16 (default 2)"},
    {"--reuse-port", "WAYLINE_REUSE_PORT", "yes|no",
     "let other programs listen on the same port too (default no)"},
    {"--cors", "WAYLINE_CORS", "ORIGINS",
     "web pages of other origins that may call the service from a browser: origins\n"
     "      such as https://dispatch.example.com, separated by commas, or * for any\n"
     "      (default none)"},
    {"--log", "WAYLINE_LOG", "off|text|json",
     "the access log on standard error, a line a request (default text)"},
};

bool whole_number(const std::string& text, long long low, long long high, long long* out) {
  long long value = 0;
  auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (fault != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return false;
  *out = value;
  return true;
}

// "HOST:PORT", "[V6]:PORT".
bool parse_listen(const std::string& text, ServiceSettings* settings) {
  std::string host;
  std::string port;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find("]:");
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  long long number = 0;
  if (host.empty() || !whole_number(port, 0, 65535, &number)) return false;
  settings->host = host;
  settings->port = static_cast<int>(number);
  return true;
}

std::string apply(ServiceSettings* settings, const std::string& option, const std::string& value) {
  long long number = 0;
  const std::string fault = "wayline-serve: " + option + ": bad value \"" + value.substr(0, 80) + "\"";
  if (option == "--listen") return parse_listen(value, settings) ? "" : fault;
  if (option == "--data") {
    if (value.empty()) return fault;
    settings->data_dir = value;
    return "";
  }
  if (option == "--web") {
    if (value.empty()) return fault;
    settings->web_dir = value;
    return "";
  }
  if (option == "--threads") {
    if (!whole_number(value, 1, 64, &number)) return fault;
    settings->threads = static_cast<int>(number);
  } else if (option == "--batch-threads") {
    if (!whole_number(value, 1, 64, &number)) return fault;
    settings->batch_threads = static_cast<int>(number);
  } else if (option == "--max-body") {
    if (!whole_number(value, 1, 1ll << 30, &number)) return fault;
    settings->max_body = static_cast<size_t>(number);
  } else if (option == "--max-records") {
    if (!whole_number(value, 1, 10000000, &number)) return fault;
    settings->max_records = static_cast<size_t>(number);
  } else if (option == "--max-query") {
    if (!whole_number(value, 64, 8192, &number)) return fault;
    settings->max_query = static_cast<size_t>(number);
  } else if (option == "--reuse-port") {
    if (value != "yes" && value != "no") return fault;
    settings->reuse_port = value == "yes";
  } else if (option == "--cors") {
    std::optional<CorsPolicy> policy = parse_cors(value);
    if (!policy) return fault;
    settings->cors = std::move(*policy);
  } else if (option == "--log") {
    std::optional<LogFormat> format = parse_log_format(value);
    if (!format) return fault;
    settings->log = *format;
  } else if (option == "--io-threads") {
    if (!whole_number(value, 1, 16, &number)) return fault;
    settings->io_threads = static_cast<int>(number);
  } else {
    // The limits counted in whole numbers from 1 up.
    struct Count {
      const char* option;
      long long high;
      size_t* field;
    };
    const Count counts[] = {{"--max-legs", 100000000, &settings->max_legs},
                            {"--max-connections", 100000, &settings->max_connections},
                            {"--max-queue", 100000, &settings->max_queue},
                            {"--body-memory", 1ll << 34, &settings->body_memory}};
    for (const Count& count : counts) {
      if (option != count.option) continue;
      if (!whole_number(value, 1, count.high, &number)) return fault;
      *count.field = static_cast<size_t>(number);
      return "";
    }
    // The times, in seconds.
    struct Seconds {
      const char* option;
      int* field;
    };
    const Seconds times[] = {
        {"--read-timeout", &settings->read_timeout}, {"--body-timeout", &settings->body_timeout},
        {"--idle-timeout", &settings->idle_timeout}, {"--send-timeout", &settings->send_timeout},
        {"--deadline", &settings->deadline},         {"--stop-timeout", &settings->stop_timeout}};
    for (const Seconds& time : times) {
      if (option != time.option) continue;
      if (!whole_number(value, 1, 3600, &number)) return fault;
      *time.field = static_cast<int>(number);
    }
  }
  return "";
}

}  // namespace

std::variant<ServiceSettings, std::string> parse_settings(const std::vector<std::string>& words,
                                                          const EnvironmentLookup& environment) {
  ServiceSettings settings;
  // The environment first, so that the command line wins.
  for (const Setting& setting : kSettings) {
    const char* value = environment ? environment(setting.variable) : nullptr;
    if (value == nullptr || *value == '\0') continue;
    std::string fault = apply(&settings, setting.option, value);
    if (!fault.empty()) return fault + " (from " + setting.variable + ")";
  }
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--help" || word == "-h") {
      settings.help = true;
      continue;
    }
    if (word == "--version") {
      settings.version = true;
      continue;
    }
    std::string option = word;
    std::string value;
    bool has_value = false;
    const size_t equals = word.find('=');
    if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
      option = word.substr(0, equals);
      value = word.substr(equals + 1);
      has_value = true;
    }
    bool known = false;
    for (const Setting& setting : kSettings) known = known || option == setting.option;
    if (!known) return "wayline-serve: unknown option " + word.substr(0, 80) + " (see --help)";
    if (!has_value) {
      if (i + 1 == words.size()) return "wayline-serve: " + option + " needs a value";
      value = words[++i];
    }
    std::string fault = apply(&settings, option, value);
    if (!fault.empty()) return fault;
  }
  return settings;
}

std::string settings_help() {
  std::string text =
      "Usage: wayline-serve [OPTION VALUE]...\n"
      "The Wayline mileage service: routes, batches and place lookups over HTTP and JSON,\n"
      "on the installed data tree, with the batch job's engine.\n\n"
      "Each setting is an option or, when the option is not given, an environment variable:\n";
  for (const Setting& setting : kSettings) {
    std::string left = std::string("  ") + setting.option + " " + setting.value_name;
    left.resize(left.size() < 28 ? 28 : left.size() + 1, ' ');
    text += left + setting.variable + "\n      " + setting.help + "\n";
  }
  text +=
      "  -h, --help                this text\n"
      "  --version                 the version\n\n"
      "Endpoints: GET /v1/route, POST /v1/batch, GET /v1/places, GET /v1/version,\n"
      "GET /v1/openapi.json (their description), GET /healthz, GET /metrics; the web page at /.\n";
  return text;
}
