// The named keys of base/keys.h as the scripted keyboard takes them
// (platform::script_keys): a plain key is its byte, an extended key a zero
// and its scan code.
#pragma once
#include <string>

#include "base/keys.h"
#include "platform/test_doubles.h"

namespace scripted_keys {

inline const std::string kEnter(1, static_cast<char>(keys::kEnter));
inline const std::string kEsc(1, static_cast<char>(keys::kEsc));
inline const std::string kBackspace(1, static_cast<char>(keys::kBackspace));
inline const std::string kTab(1, static_cast<char>(keys::kTab));

inline const std::string kF1 = platform::extended_key(keys::kF1);
inline const std::string kF2 = platform::extended_key(keys::kF2);
inline const std::string kF3 = platform::extended_key(keys::kF3);
inline const std::string kF4 = platform::extended_key(keys::kF4);
inline const std::string kF5 = platform::extended_key(keys::kF5);
inline const std::string kF6 = platform::extended_key(keys::kF6);
inline const std::string kF7 = platform::extended_key(keys::kF7);
inline const std::string kF8 = platform::extended_key(keys::kF8);
inline const std::string kF9 = platform::extended_key(keys::kF9);
inline const std::string kF10 = platform::extended_key(keys::kF10);
inline const std::string kHome = platform::extended_key(keys::kHome);
inline const std::string kUp = platform::extended_key(keys::kUp);
inline const std::string kPgUp = platform::extended_key(keys::kPgUp);
inline const std::string kLeft = platform::extended_key(keys::kLeft);
inline const std::string kRight = platform::extended_key(keys::kRight);
inline const std::string kEnd = platform::extended_key(keys::kEnd);
inline const std::string kDown = platform::extended_key(keys::kDown);
inline const std::string kPgDn = platform::extended_key(keys::kPgDn);
inline const std::string kIns = platform::extended_key(keys::kIns);
inline const std::string kDel = platform::extended_key(keys::kDel);

}  // namespace scripted_keys
