// Environment variables for the time of a test: set (or unset) on construction, the previous
// value back on destruction. The test main reports a test that leaves the environment changed.
//
//   fpk::ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
//   fpk::ScopedEnv noIni("FPK_TECHPLOT_INI", nullptr);   // unset while it lives
#pragma once
#include <cstdlib>
#include <optional>
#include <string>

namespace fpk {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void Set(const char* value) {
    if (value != nullptr) setenv(name_.c_str(), value, 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace fpk
