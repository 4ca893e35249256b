// The service's version, as --version, /v1/version and the metrics'
// wayline_build_info give it: the project's version from the build
// (serve/CMakeLists.txt).
#pragma once

#ifndef WAYLINE_VERSION
#define WAYLINE_VERSION "0"
#endif

constexpr const char* kServiceVersion = WAYLINE_VERSION;
