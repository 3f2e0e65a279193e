// The two questions every program answers before it does anything else.
//
//   if (auto rc = common::AnswerInfo(args, "decsum", UsageText(), std::cout)) return *rc;
//
// --help (or -h) anywhere among the arguments prints the usage text; --version prints the
// program's name and the suite's version; both end the program with exit code 0.
#pragma once
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace common {

inline constexpr const char* kSuiteVersion = "1.0";

inline std::optional<int> AnswerInfo(const std::vector<std::string>& args, const std::string& program,
                                     const std::string& usage, std::ostream& out) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      out << usage;
      return 0;
    }
  }
  for (const std::string& a : args) {
    if (a == "--version") {
      out << program << " " << kSuiteVersion << "\n";
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace common
