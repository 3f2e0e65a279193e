// Settings of the suite: environment variables with the common prefix FPK_.
#pragma once
#include <cstdlib>
#include <string>

namespace kit {

inline constexpr const char* kSettingPrefix = "FPK_";

// Value of FPK_<name>, or def when it is unset or empty.
inline std::string setting(const std::string& name, const std::string& def = {}) {
  const char* v = std::getenv((kSettingPrefix + name).c_str());
  return (v != nullptr && *v != '\0') ? std::string(v) : def;
}

}  // namespace kit
