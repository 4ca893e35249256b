// What a step of the data set builder hands back: done (with its value), or
// the reason it failed, which the builder reports and stops on.
//
//   BuildResult<std::vector<JoinedJunction>> junctions = parse_junctions(text);
//   if (!junctions) return junctions.status();
//   use(*junctions);
#pragma once
#include <optional>
#include <string>
#include <utility>

class [[nodiscard]] BuildStatus {
 public:
  BuildStatus() = default;   // done
  static BuildStatus failure(std::string why) {
    BuildStatus status;
    status.failed_ = true;
    status.error_ = std::move(why);
    return status;
  }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }   // "" when done

 private:
  bool failed_ = false;
  std::string error_;
};

inline BuildStatus build_failure(std::string why) { return BuildStatus::failure(std::move(why)); }

template <typename T>
class [[nodiscard]] BuildResult {
 public:
  BuildResult(T value) : value_(std::move(value)) {}                // NOLINT: implicit on purpose
  BuildResult(BuildStatus failure) : status_(std::move(failure)) {  // NOLINT: implicit on purpose
    if (status_.ok()) status_ = BuildStatus::failure("a step failed without a reason");
  }

  bool ok() const { return status_.ok(); }
  explicit operator bool() const { return ok(); }
  const BuildStatus& status() const { return status_; }
  const std::string& error() const { return status_.error(); }

  // The value; only of a result that is ok.
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T&& operator*() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  BuildStatus status_;
  std::optional<T> value_;
};
