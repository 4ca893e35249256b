#include "serve/test_support.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

ChildProcess::~ChildProcess() { stop_child(*this); }

bool start_child(const std::string& program, const std::vector<std::string>& args,
                 ChildProcess* child) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return false;
  std::string errors = (std::filesystem::temp_directory_path() / "wayline-child.XXXXXX").string();
  const int errors_fd = mkstemp(errors.data());
  if (errors_fd < 0) return false;
  child->errors_path = errors;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    dup2(errors_fd, STDERR_FILENO);
    close(errors_fd);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  close(errors_fd);
  child->pid = pid;
  child->output = pipe_ends[0];
  return true;
}

bool read_child_line(ChildProcess& child, int timeout_ms, std::string* line) {
  line->clear();
  while (true) {
    pollfd ready{child.output, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0) return false;
    char c;
    if (read(child.output, &c, 1) != 1) return false;
    if (c == '\n') return true;
    line->push_back(c);
  }
}

void stop_child(ChildProcess& child) {
  if (child.pid > 0) {
    kill(child.pid, SIGTERM);
    int status = 0;
    waitpid(child.pid, &status, 0);
    child.pid = -1;
  }
  if (child.output >= 0) {
    close(child.output);
    child.output = -1;
  }
  if (!child.errors_path.empty()) {
    std::istringstream lines(child_errors(child));
    for (std::string line; std::getline(lines, line);)
      if (!is_access_log_line(line)) std::cerr << line << "\n";
    std::remove(child.errors_path.c_str());
    child.errors_path.clear();
  }
}

std::string child_errors(const ChildProcess& child) {
  return child.errors_path.empty() ? std::string() : read_whole_file(child.errors_path);
}

bool is_access_log_line(const std::string& line) {
  // 2026-05-04T14:03:07.211Z ..., or {"time":"2026-...
  const bool text = line.size() > 24 && line[4] == '-' && line[10] == 'T' && line[23] == 'Z';
  return text || line.rfind("{\"time\":", 0) == 0;
}

int start_service(ChildProcess* child, const std::vector<std::string>& words) {
  std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--data", WAYLINE_DATA_DIR};
  args.insert(args.end(), words.begin(), words.end());
  if (!start_child(WAYLINE_SERVE_PROGRAM, args, child)) return -1;
  std::string line;
  // Loading both networks and checking the place files takes a moment.
  if (!read_child_line(*child, 60000, &line)) return -1;
  const size_t colon = line.rfind(':');
  if (line.find("listening on") == std::string::npos || colon == std::string::npos) return -1;
  return std::atoi(line.c_str() + colon + 1);
}

int free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

std::string make_temp_dir(const std::string& stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + ".XXXXXX")).string();
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

void remove_tree(const std::string& dir) {
  std::error_code ignored;
  if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
}

namespace {

std::vector<std::string> lines_without_ends(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  return lines;
}

// "  1234.5" -> 12345
int32_t tenths_of(const std::string& field) {
  std::string digits;
  for (char c : field)
    if (c != '.' && c != ' ') digits.push_back(c);
  return digits.empty() ? 0 : std::atoi(digits.c_str());
}

}  // namespace

std::vector<JobRecord> run_batch_job(char type,
                                     const std::vector<std::vector<std::string>>& lanes) {
  const std::string dir = make_temp_dir("wayline-job");
  std::string input;
  for (const auto& lane : lanes) {
    for (size_t i = 0; i < lane.size(); ++i) input += (i ? " " : "") + lane[i];
    input += "\n";
  }
  write_whole_file(dir + "/lanes.in", input);
  const std::string command = "cd '" + dir + "' && '" + WAYLINE_PROGRAM + "' " + type +
                              " lanes > /dev/null 2>&1";
  std::vector<JobRecord> records;
  if (std::system(command.c_str()) != 0) {
    remove_tree(dir);
    return records;
  }
  const std::vector<std::string> out = lines_without_ends(read_whole_file(dir + "/lanes.out"));
  const std::vector<std::string> sta = lines_without_ends(read_whole_file(dir + "/lanes.sta"));
  remove_tree(dir);
  size_t at = 0;
  for (size_t r = 0; r < out.size() && r < lanes.size(); ++r) {
    JobRecord record;
    const std::string& line = out[r];
    record.good = line.find("<BAD RECORD>") == std::string::npos;
    if (record.good && line.size() >= 10) {
      record.miles = tenths_of(line.substr(line.size() - 10));
      const size_t stops = lanes[r].size();
      at += stops - 1 + (stops > 2 ? 1 : 0);   // leg lines and the summary line
      while (at < sta.size() && !sta[at].empty() && sta[at][0] >= 'A' && sta[at][0] <= 'Z') {
        const std::string& state_line = sta[at++];
        if (state_line.size() < 30) continue;
        record.states[state_line.substr(0, 2)] = {tenths_of(state_line.substr(3, 9)),
                                                  tenths_of(state_line.substr(12, 9)),
                                                  tenths_of(state_line.substr(21, 9))};
      }
    }
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<std::string> installed_zips() {
  const std::string labels = read_whole_file(std::string(WAYLINE_DATA_DIR) + "/geocode.alp");
  std::vector<std::string> zips;
  for (size_t at = 0; at + 22 <= labels.size(); at += 22) zips.push_back(labels.substr(at, 5));
  return zips;
}

int32_t tenths(double miles) { return static_cast<int32_t>(std::lround(miles * 10)); }

int connect_loopback(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(s);
    return -1;
  }
  return s;
}

bool send_bytes(int socket, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = send(socket, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

std::string read_until_closed(int socket, int timeout_ms, bool* closed) {
  std::string text;
  if (closed != nullptr) *closed = false;
  char buffer[65536];
  while (true) {
    pollfd ready{socket, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0) return text;
    const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
    if (n <= 0) {
      if (closed != nullptr) *closed = true;
      return text;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
}

std::vector<int> answer_statuses(const std::string& stream) {
  std::vector<int> statuses;
  size_t at = 0;
  while (at < stream.size() && stream.compare(at, 5, "HTTP/") == 0) {
    const size_t end = stream.find("\r\n\r\n", at);
    if (end == std::string::npos) break;
    const std::string head = stream.substr(at, end - at);
    const int status = std::atoi(head.c_str() + 9);
    at = end + 4;
    if (status != 100) statuses.push_back(status);
    const size_t length = head.find("Content-Length: ");
    if (length != std::string::npos) {
      at += static_cast<size_t>(std::atol(head.c_str() + length + 16));
    } else if (head.find("Transfer-Encoding: chunked") != std::string::npos) {
      while (at < stream.size()) {
        const size_t size = std::strtoul(stream.c_str() + at, nullptr, 16);
        at = stream.find("\r\n", at) + 2 + size + 2;
        if (size == 0) break;
      }
    }
  }
  return statuses;
}

long peak_resident_kb(pid_t pid) {
  const std::string status = read_whole_file("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("VmHWM:");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

double metric_value(const std::string& metrics, const std::string& sample) {
  const size_t at = metrics.find("\n" + sample + " ");
  return at == std::string::npos ? 0.0 : std::atof(metrics.c_str() + at + sample.size() + 2);
}
