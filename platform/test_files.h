// Small file helpers for tests: a fresh temporary directory, whole-file
// writes and reads, and a scoped change of directory or environment variable.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace test_files {

// A new empty directory under the system's temporary directory.
inline std::string make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "wayline-test-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  return made != nullptr ? std::string(made) : std::string();
}

// A fresh temporary directory, removed with everything in it at the end of
// the object's life.
struct TempDir {
  std::string path = make_temp_dir();
  TempDir() = default;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

inline void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Changes the current directory for the life of the object.
struct ScopedCwd {
  std::string saved;
  explicit ScopedCwd(const std::string& directory) : saved(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~ScopedCwd() { std::filesystem::current_path(saved); }
};

// Sets (or, with nullopt, removes) an environment variable for the life of the object.
struct ScopedEnv {
  std::string name;
  std::optional<std::string> saved;
  ScopedEnv(const std::string& variable, const std::optional<std::string>& value)
      : name(variable) {
    if (const char* old = std::getenv(name.c_str())) saved = old;
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  ~ScopedEnv() {
    if (saved) ::setenv(name.c_str(), saved->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
};

// Runs work in a child process and gives its result (0-255), or nullopt when
// it did not end within the time allowed (it is then killed): an operation
// that would block for ever fails the test instead of hanging it.
inline std::optional<int> result_within(std::chrono::milliseconds allowed,
                                        const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) _exit(work() & 0xFF);
  const auto deadline = std::chrono::steady_clock::now() + allowed;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace test_files
