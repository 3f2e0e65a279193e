// Techplot files: a heading, "BEGIN", time/value lines, "END". The data file holds the bin rates
// (name prefix + "^" + MR + ".dec"), the model file the continuous model ("_" instead of "^").
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "decayfit/decayview.h"

namespace decayfit {

// "123.dec" for MR 123.
std::string TechplotName(int16_t mrNr);
// The first 11 - length(name) characters of "XXXXXX", so prefix, marker and name make 12.
std::string DefaultTechplotPrefix(const std::string& name);
// Second line of the Techplot installation file, or fallback when the file or line is missing.
std::string TechplotDirFrom(const std::string& installFile, const std::string& fallback);

// Data file: bin centres and mean count rates times f, over all bins of the decay.
std::string TechplotDataFile(const DecayView& d, const std::string& heading, float f);

// Model file: points at t = 0, L, 2.1 L, ... (t := 1.1 t + L) until the model equals the
// background, the next time reaches tMax, or kMaxModelPoints are written.
inline constexpr int kMaxModelPoints = 10000;
std::string TechplotModelFile(const std::function<float(float)>& model, float background, float L, float tMax,
                              const std::string& heading, float f);

}  // namespace decayfit
