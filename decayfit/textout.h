// Number output of the result files: right-aligned in a minimum width, a longer text stays whole.
#pragma once
#include <string>

namespace decayfit {

std::string Fixed(long double v, int width, int decimals);  // "%*.*Lf"
std::string Int(long v, int width);                         // "%*ld"
std::string Sci(long double v, int width);                  // scientific, 4 mantissa decimals
inline constexpr const char* kCrLf = "\r\n";

}  // namespace decayfit
