// What every program of the product does with its command line and its
// settings before its own work: --help, --version, an option it does not
// know, and numeric environment variables, all the same way.
#pragma once
#include <string>

#ifndef WAYLINE_VERSION
#define WAYLINE_VERSION "0"
#endif

namespace platform {

// The product's version, one number for every program, the package and the
// manual pages (the build's project version).
constexpr const char* kProductVersion = WAYLINE_VERSION;

// Exit statuses that every program gives the same meaning.
constexpr int kExitUsage = 2;        // a word of the command line or a setting not understood
constexpr int kExitNoTerminal = 3;   // no terminal or keyboard to go on with

// What a program says for --help: its name and the text printed under
// "Usage: " (its synopsis and what follows, ending in a line feed).
struct ProgramUsage {
  const char* name;
  const char* text;
};

// The name the refusals of the settings begin with ("wayline: ...").
void set_program_name(const char* name);
const char* program_name();

// Whether a command-line word is an option: "-" followed by a letter, or
// "--" and more. "-" alone, "-1" and every other word are not.
bool is_option(const char* word);

// Looks at the first word after the program's name: -h or --help prints the
// usage on standard output and ends with 0, --version prints "NAME VERSION"
// and ends with 0, any other option ends with refuse_usage. Returns when the
// first word is no option (or there is none); later words are the program's.
void take_standard_options(int argc, const char* const* argv, const ProgramUsage& usage);

// One line saying what is wrong and the hint to --help on standard error,
// then the end of the program with kExitUsage.
[[noreturn]] void refuse_usage(const std::string& problem);

// The numeric environment variables of the product, with what they must be.
struct NumericVariable {
  const char* name;
  long low;
  long high;
  int base;   // 10, or 0 for C notation (0x30)
};
constexpr NumericVariable kThreadsVariable{"WAYLINE_THREADS", 1, 64, 10};
constexpr NumericVariable kEquipmentVariable{"WAYLINE_EQUIPMENT", 0, 0xFFFF, 0};

// A numeric environment variable: fallback when it is unset or empty;
// otherwise it must be a whole number from low to high (base 10, or with
// base 0 also 0x... and 0... as in C), or the program ends as refuse_usage
// does, naming the variable, its value and what it must be.
long numeric_setting(const char* variable, long low, long high, long fallback, int base = 10);
long numeric_setting(const NumericVariable& variable, long fallback);
// The text of that refusal, or "" when the value is good (the test of
// numeric_setting without ending the program).
std::string numeric_setting_fault(const char* variable, const char* value, long low, long high,
                                  int base = 10);

}   // namespace platform
