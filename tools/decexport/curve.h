// The stacked, clipped logarithmic curves of decexport: plot geometry, the decade scale and
// the rule that cuts each curve at a fixed depth below its maximum.
//   Geometry g;                                  // 9 decades, clipped at 3, 13 curves, 0.5 apart
//   auto rows = clipCurve(channels, g.clipDecades);
//   float off = curveOffset(g, index);           // add to every point's y when writing
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace decexport {

struct Geometry {
  float plotDecades = 9.0f;    // height of the whole plot in decades
  float clipDecades = 3.0f;    // depth below each curve's maximum at which it is cut
  float spacing = 0.5f;        // decades between neighbouring curves
  int16_t decaysPerPlot = 13;  // curves per output file
};

// ln(x) / 2.3 for x > 1e-9, else -99 (an empty channel lies below every clip level).
float decades(float x);

// Vertical offset of the curve at position index (1..decaysPerPlot) of a file.
float curveOffset(const Geometry& g, int16_t index);

// round((plotDecades - clipDecades) / spacing + 1), kept inside the int16 range.
int16_t decaysFor(const Geometry& g, float spacing);

struct Channel {
  float t;  // mid time of the channel in seconds
  float v;  // mean counts per raw channel and sweep
};

// One output line of a curve: a point (t, y) with y in decades relative to the curve's
// maximum, or a gap that separates segments.
struct Row {
  bool gap = false;
  float t = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Row&, const Row&) = default;
};

// The rows of one curve: points above -clipDecades, crossing points exactly on the clip level
// where the curve passes it, a gap after every segment; none when no channel has counts.
std::vector<Row> clipCurve(std::span<const Channel> channels, float clipDecades);

}  // namespace decexport
