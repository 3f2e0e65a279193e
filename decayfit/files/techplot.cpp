#include "decayfit/files/techplot.h"

#include "common/format.h"

namespace decayfit {

namespace {
constexpr std::size_t kInstallFileMaxBytes = 1 << 20;
}  // namespace

std::string TechplotName(int16_t mrNr) { return std::to_string(mrNr) + ".dec"; }

std::string DefaultTechplotPrefix(const std::string& name) {
  const std::string x = "XXXXXX";
  return name.size() >= 11 ? std::string() : x.substr(0, 11 - name.size());
}

std::string TechplotDirFrom(const std::string& installFile, const std::string& fallback) {
  // A FIFO or device is never waited on; a file too large for an installation file is none.
  std::string text;
  if (common::ReadRegularFile(installFile, text, nullptr, kInstallFileMaxBytes) != common::ReadStatus::ok)
    return fallback;
  const std::size_t first = text.find('\n');
  if (first == std::string::npos || first + 1 == text.size()) return fallback;  // no second line
  const std::size_t end = text.find('\n', first + 1);
  std::string line = text.substr(first + 1, end == std::string::npos ? std::string::npos : end - first - 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > 255) line.resize(255);
  return line;
}

}  // namespace decayfit
