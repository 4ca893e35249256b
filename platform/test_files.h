// Small file helpers for tests: a fresh temporary directory, whole-file
// writes and reads, and a scoped change of directory or environment variable.
#pragma once
#include <unistd.h>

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

}  // namespace test_files
