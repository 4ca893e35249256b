// --help, --version, unknown options and numeric settings, the same for
// every program.
#include "platform/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"

namespace platform {

namespace {

std::string name_of_program = "wayline";

// At most this much of a word or a value is repeated in a refusal.
constexpr size_t kQuoted = 60;

std::string quoted(const char* text) {
  std::string shown(text, strnlen(text, kQuoted));
  if (std::strlen(text) > kQuoted) shown += "...";
  return "\"" + shown + "\"";
}

}   // namespace

void set_program_name(const char* name) { name_of_program = name != nullptr ? name : ""; }

const char* program_name() { return name_of_program.c_str(); }

bool is_option(const char* word) {
  if (word == nullptr || word[0] != '-') return false;
  const char next = word[1];
  return next == '-' ? word[2] != '\0'
                     : (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
}

void take_standard_options(int argc, const char* const* argv, const ProgramUsage& usage) {
  set_program_name(usage.name);
  if (argc < 2 || !is_option(argv[1])) return;
  const std::string word = argv[1];
  if (word == "-h" || word == "--help") {
    std::fputs("Usage: ", stdout);
    std::fputs(usage.text, stdout);
    platform_exit(0);
  }
  if (word == "--version") {
    std::printf("%s %s\n", usage.name, kProductVersion);
    platform_exit(0);
  }
  refuse_usage("unknown option " + quoted(argv[1]));
}

void refuse_usage(const std::string& problem) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program_name(),
               problem.c_str(), program_name());
  std::fflush(stderr);
  platform_exit(kExitUsage);
}

std::string numeric_setting_fault(const char* variable, const char* value, long low, long high,
                                  int base) {
  if (value == nullptr || *value == '\0') return "";
  errno = 0;
  char* end = nullptr;
  const long number = std::strtol(value, &end, base);
  const bool whole = end != value && *end == '\0' && errno == 0 && value[0] != ' ' &&
                     value[0] != '\t' && value[0] != '+';
  if (whole && number >= low && number <= high) return "";
  return std::string(variable) + "=" + quoted(value) + " is not a number from " +
         std::to_string(low) + " to " + std::to_string(high);
}

long numeric_setting(const char* variable, long low, long high, long fallback, int base) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return fallback;
  const std::string fault = numeric_setting_fault(variable, value, low, high, base);
  if (!fault.empty()) refuse_usage(fault);
  return std::strtol(value, nullptr, base);
}

long numeric_setting(const NumericVariable& variable, long fallback) {
  return numeric_setting(variable.name, variable.low, variable.high, fallback, variable.base);
}

}   // namespace platform
