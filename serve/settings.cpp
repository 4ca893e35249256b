/*
 * Builds a ServiceSettings from environment variables and command-line words, with one table that
 * names the settings, bounds the numbers and supplies the help text. parse_settings goes through
 * the table for the environment, then through the words, and hands each value to apply, which
 * checks it and stores it in the matching field. Both passes write into the same object, so the
 * order of the passes decides which source wins. The first fault ends the parse and comes back as
 * text in place of the settings.
 */
#include "serve/settings.h"

#include <charconv>

#include "platform/command_line.h"

namespace {

struct Setting {
  const char* option;
  const char* variable;
  const char* value_name;
  const char* help;
  // An entry that leaves high at 0 is a text setting: parse_settings then skips the numeric check,
  // and apply must have a branch of its own for the option.
  long long low = 0;   // a number from low to high, when high > 0
  long long high = 0;
};

// The order here is the order of the help text and of the environment pass, so it also decides
// which of two bad variables is reported. The defaults named in the help are plain text and have
// to be kept equal to the initialisers in ServiceSettings, such as 1048576 for 1u << 20. A new
// numeric entry also needs a place in apply, or its value is checked and then dropped.
constexpr Setting kSettings[] = {
    {"--listen", "WAYLINE_LISTEN", "HOST:PORT",
     "address to listen on (default 127.0.0.1:8080; port 0 picks a free port)"},
    {"--threads", "WAYLINE_THREADS", "N", "worker threads, 1-64 (default 8)", 1, 64},
    {"--batch-threads", "WAYLINE_BATCH_THREADS", "N",
     "most threads one batch routes on, 1-64 (default 4; helpers beyond the request's\n"
     "      own thread come from a shared pool of the cores the worker threads leave)",
     1, 64},
    {"--data", "WAYLINE_DATA", "DIR",
     "the installed tree's program directory (default: where wayline-serve lies)"},
    {"--web", "WAYLINE_WEB", "DIR",
     "the web page's files, served at / (default: web/ beside wayline-serve, or\n"
     "      PREFIX/share/wayline/web for PREFIX/lib/wayline/wayline/wayline-serve)"},
    {"--max-body", "WAYLINE_MAX_BODY", "BYTES", "largest request body (default 1048576)", 1,
     1ll << 30},
    {"--max-records", "WAYLINE_MAX_RECORDS", "N", "most records in one batch (default 10000)", 1,
     10000000},
    {"--max-query", "WAYLINE_MAX_QUERY", "BYTES", "longest request target (default 4096)", 64,
     8192},
    {"--read-timeout", "WAYLINE_READ_TIMEOUT", "SECONDS",
     "time a client may take to send a request's head, from its first byte (default 5)", 1, 3600},
    {"--body-timeout", "WAYLINE_BODY_TIMEOUT", "SECONDS",
     "time a client may take to send a request's body (default 30)", 1, 3600},
    {"--idle-timeout", "WAYLINE_IDLE_TIMEOUT", "SECONDS",
     "time an open connection may wait for its next request (default 30)", 1, 3600},
    {"--send-timeout", "WAYLINE_SEND_TIMEOUT", "SECONDS",
     "time a client may leave an answer unread before it is dropped (default 10)", 1, 3600},
    {"--deadline", "WAYLINE_DEADLINE", "SECONDS", "most time of work for one request (default 30)",
     1, 3600},
    {"--stop-timeout", "WAYLINE_STOP_TIMEOUT", "SECONDS",
     "time to finish the requests in hand on SIGTERM or SIGINT (default 10)", 1, 3600},
    {"--max-legs", "WAYLINE_MAX_LEGS", "N",
     "most legs in one batch, all its records' (default 20000)", 1, 100000000},
    {"--max-cells", "WAYLINE_MAX_CELLS", "N",
     "most cells of one matrix, sources x destinations (default 1000000)", 1, 100000000},
    {"--max-connections", "WAYLINE_MAX_CONNECTIONS", "N",
     "most connections open at once (default 4096)", 1, 100000},
    {"--max-queue", "WAYLINE_MAX_QUEUE", "N",
     "most requests waiting for a worker; more are answered 503 (default 128)", 1, 100000},
    {"--body-memory", "WAYLINE_BODY_MEMORY", "BYTES",
     "most bytes of request bodies held at once, all connections' (default 16777216)", 1,
     1ll << 34},
    {"--io-threads", "WAYLINE_IO_THREADS", "N",
     "threads that read and write the connections, 1-16 (default 2)", 1, 16},
    {"--reuse-port", "WAYLINE_REUSE_PORT", "yes|no",
     "let other programs listen on the same port too (default no)"},
    {"--cors", "WAYLINE_CORS", "ORIGINS",
     "web pages of other origins that may call the service from a browser: origins\n"
     "      such as https://dispatch.example.com, separated by commas, or * for any\n"
     "      (default none)"},
    {"--log", "WAYLINE_LOG", "off|text|json",
     "the access log on standard error, a line a request (default text)"},
};

// Accepts the text when all of it is one decimal number within the bounds, both included.
// from_chars takes no leading space or plus sign and reports overflow as a fault, and the test of
// end refuses a tail, so "8k" and "" both fail. On failure *out keeps its old value.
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
    // The brackets keep the colons of the address apart from the one before the port. For
    // "[::1]:8080" close is 4, so the host is "::1", without brackets, and the port text starts at
    // 6.
    const size_t close = text.find("]:");
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    // The last colon splits the text, so whatever stands before it, further colons included,
    // becomes the host.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  long long number = 0;
  // Port 0 passes, as a request for any free port. The fields are written after both halves have
  // passed, so a refused value leaves the settings as they were.
  if (host.empty() || !whole_number(port, 0, 65535, &number)) return false;
  settings->host = host;
  settings->port = static_cast<int>(number);
  return true;
}

// Stores one value in the field its option names and returns an empty string, or returns the fault
// text and leaves the field alone. Environment and command line both come through here, so they
// share these checks.
std::string apply(ServiceSettings* settings, const Setting& setting, const std::string& value) {
  const std::string option = setting.option;
  // The value is cut to 80 bytes so that a huge one can't flood the message.
  const std::string fault = option + ": bad value \"" + value.substr(0, 80) + "\"";
  if (option == "--listen") return parse_listen(value, settings) ? "" : fault;
  if (option == "--data") {
    // An empty value is refused here because an empty data_dir already means that nothing was
    // chosen. It can come from the command line, as "--data=", but not from the environment, where
    // empty variables are skipped.
    if (value.empty()) return fault;
    settings->data_dir = value;
    return "";
  }
  if (option == "--web") {
    if (value.empty()) return fault;
    settings->web_dir = value;
    return "";
  }
  if (option == "--reuse-port") {
    if (value != "yes" && value != "no") return fault;
    settings->reuse_port = value == "yes";
    return "";
  }
  if (option == "--cors") {
    std::optional<CorsPolicy> policy = parse_cors(value);
    if (!policy) return fault;
    settings->cors = std::move(*policy);
    return "";
  }
  if (option == "--log") {
    std::optional<LogFormat> format = parse_log_format(value);
    if (!format) return fault;
    settings->log = *format;
    return "";
  }
  // Every other setting is a whole number in the range of its table entry.
  long long number = 0;
  // The table's bounds also make the casts below fit: the values stored as int go no higher than
  // 3600.
  if (!whole_number(value, setting.low, setting.high, &number)) return fault;
  if (option == "--threads") {
    settings->threads = static_cast<int>(number);
  } else if (option == "--batch-threads") {
    settings->batch_threads = static_cast<int>(number);
  } else if (option == "--max-body") {
    settings->max_body = static_cast<size_t>(number);
  } else if (option == "--max-records") {
    settings->max_records = static_cast<size_t>(number);
  } else if (option == "--max-query") {
    settings->max_query = static_cast<size_t>(number);
  } else if (option == "--io-threads") {
    settings->io_threads = static_cast<int>(number);
  } else {
    // The limits counted in whole numbers from 1 up.
    struct Count {
      const char* option;
      size_t* field;
    };
    // The entries point into *settings, so a match writes straight to the caller's object. The
    // options differ from one another, so at most one entry matches, and an option of the other
    // group passes through this loop without effect.
    const Count counts[] = {{"--max-legs", &settings->max_legs},
                            {"--max-cells", &settings->max_cells},
                            {"--max-connections", &settings->max_connections},
                            {"--max-queue", &settings->max_queue},
                            {"--body-memory", &settings->body_memory}};
    for (const Count& count : counts)
      if (option == count.option) *count.field = static_cast<size_t>(number);
    // The times, in seconds.
    struct Seconds {
      const char* option;
      int* field;
    };
    const Seconds times[] = {
        {"--read-timeout", &settings->read_timeout}, {"--body-timeout", &settings->body_timeout},
        {"--idle-timeout", &settings->idle_timeout}, {"--send-timeout", &settings->send_timeout},
        {"--deadline", &settings->deadline},         {"--stop-timeout", &settings->stop_timeout}};
    for (const Seconds& time : times)
      if (option == time.option) *time.field = static_cast<int>(number);
  }
  return "";
}

}  // namespace

// Returns the settings, or the text of the first fault, in which case the half-filled settings are
// dropped. An option given twice keeps its last value, since each apply overwrites the field. The
// environment is checked even where the command line sets the same option, so a bad variable is
// still a fault.
std::variant<ServiceSettings, std::string> parse_settings(const std::vector<std::string>& words,
                                                          const EnvironmentLookup& environment) {
  ServiceSettings settings;
  // The environment first, so that the command line wins.
  for (const Setting& setting : kSettings) {
    // An empty function is allowed and means that no variable is set.
    const char* value = environment ? environment(setting.variable) : nullptr;
    // A variable set to nothing counts as not set, so the default stays.
    if (value == nullptr || *value == '\0') continue;
    if (setting.high > 0) {
      // A numeric variable is refused as every program of the product refuses one.
      const std::string fault = platform::numeric_setting_fault(
          setting.variable, value, static_cast<long>(setting.low), static_cast<long>(setting.high));
      // This text goes back as it is, while a fault from apply names the option and so needs the
      // variable added.
      if (!fault.empty()) return fault;
    }
    const std::string fault = apply(&settings, setting, value);
    if (!fault.empty()) return fault + " (from " + setting.variable + ")";
  }
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--help" || word == "-h") {
      // The parse goes on after --help and --version, so a bad word later in the line is still
      // reported.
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
    // The first equals sign splits the word, so "--data=/a=b" gives the option "--data" and the
    // value "/a=b". Words without the two dashes are left whole and end as unknown options.
    if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
      option = word.substr(0, equals);
      value = word.substr(equals + 1);
      has_value = true;
    }
    const Setting* known = nullptr;
    for (const Setting& setting : kSettings)
      if (option == setting.option) known = &setting;
    if (known == nullptr) return "unknown option \"" + word.substr(0, 80) + "\"";
    // has_value, not an empty value, decides whether the next word is used: "--cors=" passes an
    // empty text to apply and leaves the next word alone.
    if (!has_value) {
      if (i + 1 == words.size()) return option + " needs a value";
      // Moving i here keeps the loop from reading the value as an option. The word is taken
      // whatever it looks like, even with leading dashes.
      value = words[++i];
    }
    std::string fault = apply(&settings, *known, value);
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
    // Pads the left part to 28 columns, or adds one space when it is already that long, so the
    // variable's name stays apart. "  --listen HOST:PORT" has 20 characters and gets 8 spaces.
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
