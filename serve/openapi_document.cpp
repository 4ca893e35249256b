#include "serve/openapi_document.h"

namespace {

// The description's bytes, made by the build from serve/openapi.json with
// the project's version in it (serve/CMakeLists.txt), in the build's folder.
constexpr unsigned char kDocument[] = {
#include <serve/openapi_bytes.inc>
};

}   // namespace

std::string_view openapi_document() {
  return {reinterpret_cast<const char*>(kDocument), sizeof kDocument};
}
