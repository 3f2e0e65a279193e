/*
 * Builds the whole file text in memory and returns it, so storing it is left to the caller. Both
 * builders frame their TechplotPoint lines with Begin and "END".
 */
#include "common/techplot.h"

#include "common/format.h"

namespace common {

namespace {

constexpr const char* kCrLf = "\r\n";

std::string Begin(const std::optional<std::string>& heading) {
  return (heading ? *heading + kCrLf : std::string()) + "BEGIN" + kCrLf;
}

}  // namespace

std::string TechplotPoint(float t, float L, float v) {
  return FormatValueError(t, -static_cast<long double>(L)) + FormatValueError(v, 0) + kCrLf;
}

std::string TechplotDataFile(const std::optional<std::string>& heading, const int16_t* T, const float* y, float L,
                             int first, int last, float f) {
  std::string out = Begin(heading);
  // Reads T[i - 1], so first must be at least 1; first > last gives a text without points.
  for (int i = first; i <= last; ++i) {
    const float t = static_cast<float>(T[i] + T[i - 1]) * L / 2.0f;
    const float rate = y[i] / (static_cast<float>(T[i] - T[i - 1]) * L);
    out += TechplotPoint(t, L, f * rate);
  }
  return out + "END" + kCrLf;
}

std::string TechplotModelFile(const std::optional<std::string>& heading, const std::function<float(float)>& model,
                              float stop, float L, float tMax, float f) {
  std::string out = Begin(heading);
  float t = 0;
  for (int n = 0; n < kMaxModelPoints; ++n) {
    const float v = model(t);
    out += TechplotPoint(t, L, f * v);
    t = static_cast<float>(1.1L * t + L);
    // Tested after the point is added, so even a constant model yields one line; the negated
    // comparison also ends the loop on a NaN time.
    if (v == stop || !(t < tMax)) break;
  }
  return out + "END" + kCrLf;
}

}  // namespace common
