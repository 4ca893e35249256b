// wayline-serve: the mileage service over HTTP and JSON.
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "serve/http_server.h"
#include "serve/lane_engine.h"
#include "serve/service.h"

namespace {

// The directory of the running program (the installed tree's program directory).
std::string own_directory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string text(path, static_cast<size_t>(length));
  const size_t slash = text.find_last_of('/');
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

// As many descriptors as the system lets the process have: each connection
// holds one. The connection cap stays below them.
size_t raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  getrlimit(RLIMIT_NOFILE, &limit);
  return static_cast<size_t>(limit.rlim_cur);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  platform::set_program_name("wayline-serve");
  auto parsed = parse_settings(words, [](const char* name) { return std::getenv(name); });
  if (auto* fault = std::get_if<std::string>(&parsed)) platform::refuse_usage(*fault);
  ServiceState state;
  state.settings = std::get<ServiceSettings>(parsed);
  if (state.settings.help) {
    std::fputs(settings_help().c_str(), stdout);
    return 0;
  }
  if (state.settings.version) {
    std::printf("wayline-serve %s\n", platform::kProductVersion);
    return 0;
  }
  // A reader of standard error that has gone (the log's pipe closed) is no
  // reason to end: its writes fail instead.
  std::signal(SIGPIPE, SIG_IGN);
  if (state.settings.data_dir.empty()) state.settings.data_dir = own_directory();

  open_lane_engine(state.settings.data_dir);   // a damaged tree ends here with its fatal error
  read_route_shapes(state.settings.data_dir, *lane_network(RouteType::practical),
                    lane_engine_nodes(), &state.shapes);
  state.web = load_web_files(state.settings.web_dir.empty() ? default_web_dir(own_directory())
                                                            : state.settings.web_dir);
  if (!state.web.problem.empty())
    std::fprintf(stderr, "wayline-serve: %s\n", state.web.problem.c_str());

  HttpServerConfig config;
  http_config_of(state.settings, &config);
  // Room for the data files, the listening socket and the workers' files.
  const size_t descriptors = raise_descriptor_limit();
  if (descriptors > 64 && config.max_connections > descriptors - 64)
    config.max_connections = descriptors - 64;
  Router router;
  configure_service(router, state);
  AccessLog log(state.settings.log, STDERR_FILENO, &state.metrics.log_lines_dropped);
  router.add_done_hook([&log](const HttpRequest& request, const ExchangeRecord& exchange) {
    log.record(request, exchange);
  });
  HttpServer server(config, router, state.metrics);
  const std::string fault = server.listen();
  if (!fault.empty()) {
    std::fprintf(stderr, "wayline-serve: cannot listen on %s:%d: %s\n", state.settings.host.c_str(),
                 state.settings.port, fault.c_str());
    return 1;
  }
  std::printf("wayline-serve: listening on %s:%d\n", state.settings.host.c_str(), server.port());
  std::fflush(stdout);
  server.run();
  return 0;
}
