// The service's OpenAPI 3.1 description, kept as serve/openapi.json and
// built into the program with its version filled in (serve/CMakeLists.txt),
// served at /v1/openapi.json.
#pragma once
#include <string_view>

std::string_view openapi_document();
