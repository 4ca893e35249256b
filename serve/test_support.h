// Helpers of the service tests: real processes (the service, the batch job,
// HAProxy) on loopback, and the batch job's answers for a set of lanes.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/fixture_tree.h"   // read_whole_file, write_whole_file

// A child process, stopped (SIGTERM, then waited for) when destroyed. Its
// standard error goes to a file: the service's access log lines stay there
// (child_errors reads them), every other line (a sanitizer's report, a
// fatal error) is copied to the test's standard error when it is stopped.
struct ChildProcess {
  pid_t pid = -1;
  int output = -1;   // read end of its standard output
  std::string errors_path;
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();
};

// Starts program with args; its standard output comes to child->output.
bool start_child(const std::string& program, const std::vector<std::string>& args,
                 ChildProcess* child);
// Reads a line of the child's output within timeout_ms; false on timeout or end.
bool read_child_line(ChildProcess& child, int timeout_ms, std::string* line);
void stop_child(ChildProcess& child);
// What the child has written to standard error so far.
std::string child_errors(const ChildProcess& child);
// Whether a line is one of the access log's (text or JSON).
bool is_access_log_line(const std::string& line);

// Starts wayline-serve on a free loopback port with the extra words; its port.
int start_service(ChildProcess* child, const std::vector<std::string>& words = {});

// A port nobody listens on now.
int free_port();

// A fresh empty directory under the system's temporary directory.
std::string make_temp_dir(const std::string& stem);
void remove_tree(const std::string& dir);

// The batch job's answer for one record: its total and its state lines.
struct JobRecord {
  bool good = false;
  int32_t miles = 0;                           // tenths
  std::map<std::string, std::array<int32_t, 3>> states;   // "PA": total, toll, free
};

// Runs "wayline TYPE JOB" on records (lines of zip codes) in a fresh
// directory and reads .out and .sta back, record by record.
std::vector<JobRecord> run_batch_job(char type, const std::vector<std::vector<std::string>>& lanes);

// The zip code of every place of the installed tree, in place order.
std::vector<std::string> installed_zips();

// Tenths from a JSON miles figure (one decimal).
int32_t tenths(double miles);

// A raw client socket on loopback: what a hostile or broken client sends.
int connect_loopback(int port);
bool send_bytes(int socket, const std::string& bytes);
// Everything the server sends until it closes, or until timeout_ms of silence.
std::string read_until_closed(int socket, int timeout_ms, bool* closed = nullptr);
// The status codes of the answers in a stream of HTTP answers, in order
// (bodies skipped by their Content-Length or chunks).
std::vector<int> answer_statuses(const std::string& stream);
// The peak resident memory of a process so far, in kB (VmHWM).
long peak_resident_kb(pid_t pid);
// One metric's value in the service's /metrics text (the whole sample name
// with its labels), 0 when absent.
double metric_value(const std::string& metrics, const std::string& sample);
