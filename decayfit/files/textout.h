// Number output of the result tables beyond common/format.h.
#pragma once
#include <string>

#include "common/format.h"

namespace decayfit {

using common::FormatReal;
std::string Int(long long v, int width);      // right-aligned in at least width characters
std::string Sci(long double v, int width);    // scientific, 4 mantissa decimals, right-aligned
inline constexpr const char* kCrLf = "\r\n";

}  // namespace decayfit
