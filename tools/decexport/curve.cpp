#include "tools/decexport/curve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace decexport {

float decades(float x) {
  if (!(x > 1e-9f)) return -99.0f;
  return static_cast<float>(std::log(static_cast<double>(x)) / 2.3);
}

float curveOffset(const Geometry& g, int16_t index) {
  return static_cast<float>(g.decaysPerPlot - index) * g.spacing + g.clipDecades;
}

int16_t decaysFor(const Geometry& g, float spacing) {
  const double n = std::round(static_cast<double>(g.plotDecades - g.clipDecades) / spacing + 1.0);
  if (!(n > std::numeric_limits<int16_t>::min())) return std::numeric_limits<int16_t>::min();
  if (!(n < std::numeric_limits<int16_t>::max())) return std::numeric_limits<int16_t>::max();
  return static_cast<int16_t>(n);
}

std::vector<Row> clipCurve(std::span<const Channel> channels, float clipDecades) {
  std::vector<Row> rows;
  if (channels.empty()) return rows;
  float m = channels.front().v;
  for (const Channel& ch : channels.subspan(1)) {
    if (ch.v > m) m = ch.v;
  }
  // Without any channel above the -99 floor every level relative to the maximum would be 0,
  // a flat line at the top of the curve's band; such a decay has nothing to draw.
  if (!(m > 1e-9f)) return rows;
  const float top = decades(m);
  const float c = -clipDecades;
  // The first channel is compared with itself, so no crossing is computed before it.
  float tp = channels.front().t;
  float yp = decades(channels.front().v) - top;
  for (const Channel& ch : channels) {
    float y = decades(ch.v) - top;
    const float t = ch.t;
    const bool wasAbove = yp > c;
    const bool isAbove = y > c;
    if (wasAbove != isAbove) {
      y = std::max(y, -6.0f);
      const float x = tp + (t - tp) * (c - yp) / (y - yp);
      rows.push_back({false, x, c});
      rows.push_back(isAbove ? Row{false, t, y} : Row{true, 0.0f, 0.0f});
    } else if (isAbove) {
      rows.push_back({false, t, y});
    }
    tp = t;
    yp = y;
  }
  if (yp > c) rows.push_back({true, 0.0f, 0.0f});
  return rows;
}

}  // namespace decexport
