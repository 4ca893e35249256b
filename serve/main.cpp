// wayline-serve: the mileage service over HTTP and JSON.
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line.h"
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
  if (state.settings.data_dir.empty()) state.settings.data_dir = own_directory();

  open_lane_engine(state.settings.data_dir);   // a damaged tree ends here with its fatal error
  read_node_points(state.settings.data_dir, lane_engine_nodes(), &state.points);
  state.web = load_web_files(state.settings.web_dir.empty() ? default_web_dir(own_directory())
                                                            : state.settings.web_dir);
  if (!state.web.problem.empty())
    std::fprintf(stderr, "wayline-serve: %s\n", state.web.problem.c_str());

  // SIGTERM or SIGINT stops taking connections and ends the program once the
  // requests being answered are done. Blocked here, before any thread starts,
  // so that only the waiting thread receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  httplib::Server server;
  configure_service(server, state);
  int port = state.settings.port;
  if (port == 0) {
    port = server.bind_to_any_port(state.settings.host);
  } else if (!server.bind_to_port(state.settings.host, port)) {
    port = -1;
  }
  if (port < 0) {
    std::fprintf(stderr, "wayline-serve: cannot listen on %s:%d\n", state.settings.host.c_str(),
                 state.settings.port);
    return 1;
  }
  std::printf("wayline-serve: listening on %s:%d\n", state.settings.host.c_str(), port);
  std::fflush(stdout);
  std::thread stopper([&server, &stop_signals] {
    int received = 0;
    sigwait(&stop_signals, &received);
    server.stop();
  });
  stopper.detach();
  return server.listen_after_bind() ? 0 : 1;
}
