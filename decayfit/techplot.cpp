#include "decayfit/techplot.h"

#include <fstream>

#include "common/format.h"
#include "decayfit/textout.h"

namespace decayfit {

std::string TechplotName(int16_t mrNr) { return std::to_string(mrNr) + ".dec"; }

std::string DefaultTechplotPrefix(const std::string& name) {
  const std::string x = "XXXXXX";
  return name.size() >= 11 ? std::string() : x.substr(0, 11 - name.size());
}

std::string TechplotDirFrom(const std::string& installFile, const std::string& fallback) {
  std::ifstream in(installFile, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || !std::getline(in, line)) return fallback;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > 255) line.resize(255);
  return line;
}

namespace {

std::string PointLine(float t, float L, float v) {
  return common::FormatValueError(t, -static_cast<long double>(L)) + common::FormatValueError(v, 0) + kCrLf;
}

}  // namespace

std::string TechplotDataFile(const DecayView& d, const std::string& heading, float f) {
  std::string out = heading + kCrLf + "BEGIN" + kCrLf;
  for (int i = d.firstChan; i <= d.lastChan; ++i) {
    float t = static_cast<float>(d.T[i] + d.T[i - 1]) * d.L / 2.0f;
    out += PointLine(t, d.L, f * BinRate(d, i));
  }
  return out + "END" + kCrLf;
}

std::string TechplotModelFile(const std::function<float(float)>& model, float background, float L, float tMax,
                              const std::string& heading, float f) {
  std::string out = heading + kCrLf + "BEGIN" + kCrLf;
  float t = 0;
  for (int n = 0; n < kMaxModelPoints; ++n) {
    float v = model(t);
    out += PointLine(t, L, f * v);
    t = static_cast<float>(1.1L * t + L);
    if (v == background || !(t < tMax)) break;
  }
  return out + "END" + kCrLf;
}

}  // namespace decayfit
