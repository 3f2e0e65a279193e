// Techplot files, the text files of the outside plotting program, as both fit programs write
// them: an optional heading line, "BEGIN", one line per point (time in seconds, then the value,
// each by FormatValueError: the time to the resolution of one raw channel L), "END"; CR LF ends.
//
//   std::string text = common::TechplotDataFile(std::nullopt, layout, rec, scale);
//   common::WriteFileAtomic(name, text, &err);
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/decfile.h"

namespace common {

// One point line: "  t  v" and CR LF.
std::string TechplotPoint(float t, float L, float v);

// Data file: the bin centres (T[i] + T[i-1]) L / 2 and mean count rates y[i] / ((T[i] - T[i-1]) L),
// times f, of the bins first..last (T[first-1..last] raw channel ends, y[first..last] counts per sweep).
std::string TechplotDataFile(const std::optional<std::string>& heading, const int16_t* T, const float* y, float L,
                             int first, int last, float f);
// The same for every bin of a decay.
inline std::string TechplotDataFile(const std::optional<std::string>& heading, const ChannelLayout& l,
                                    const DecayRecord& r, float f) {
  return TechplotDataFile(heading, l.chanEnd.data(), r.signal.data(), r.dwellTime, l.firstChan, l.lastChan, f);
}

// Model file: the points (t, f model(t)) at t = 0, L, 2.1 L, ... (t := 1.1 t + L, in single
// precision) until the model equals stop, the next time reaches tMax, or kMaxModelPoints are written.
inline constexpr int kMaxModelPoints = 10000;
std::string TechplotModelFile(const std::optional<std::string>& heading, const std::function<float(float)>& model,
                              float stop, float L, float tMax, float f);

}  // namespace common
