// Report lines of the data set builder: printf-style text.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>

std::string printf_text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string printf_text(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}
