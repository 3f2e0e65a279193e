/*
 * Forms the parts of a plot file's name and finds its directory, with a fallback when the
 * installation file gives none.
 */
#include "decayfit/techplot.h"

#include <fstream>

#include "common/format.h"

namespace decayfit {

std::string TechplotName(int16_t mrNr) { return std::to_string(mrNr) + ".dec"; }

std::string DefaultTechplotPrefix(const std::string& name) {
  const std::string x = "XXXXXX";
  // The size test comes first because the unsigned difference would wrap round; "123.dec" has 7
  // characters and gets 4 X.
  return name.size() >= 11 ? std::string() : x.substr(0, 11 - name.size());
}

std::string TechplotDirFrom(const std::string& installFile, const std::string& fallback) {
  if (!common::FileExists(installFile)) return fallback;  // also a FIFO or device: never waited on
  std::ifstream in(installFile, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || !std::getline(in, line)) return fallback;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > 255) line.resize(255);
  return line;
}

}  // namespace decayfit
