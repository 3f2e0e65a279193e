// Names and directory of decayfit's Techplot files (the file texts: common/techplot.h). The data
// file holds the bin rates (prefix + "^" + MR + ".dec"), the model file the continuous model
// ("_" instead of "^").
#pragma once
#include <cstdint>
#include <string>

namespace decayfit {

// "123.dec" for MR 123.
std::string TechplotName(int16_t mrNr);
// The first 11 - length(name) characters of "XXXXXX", so prefix, marker and name make 12.
std::string DefaultTechplotPrefix(const std::string& name);
// Second line of the Techplot installation file, or fallback when the file or line is missing.
std::string TechplotDirFrom(const std::string& installFile, const std::string& fallback);

}  // namespace decayfit
