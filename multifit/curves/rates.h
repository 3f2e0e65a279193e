// The seven rate parameters of the kinetic model as the start-value screen shows them: label
// and the range of values the screen accepts (indices 1..7, 0 unused). The start-point file is
// held to the same ranges, and the kFit's test of determined parameters uses their widths.
#pragma once
#include <array>

namespace multifit {

inline constexpr std::array<const char*, 8> kRateLabels = {"", "a0", "k1", "aS", "K23", "k3", "dS", "dR"};
// Long doubles, as the parameters are: -1e-12 typed or read is then exactly the bound.
inline constexpr std::array<long double, 8> kRateLow = {0, -99, -1e-12L, -1e-12L, 0, 0, -1e-12L, -1e-12L};
inline constexpr std::array<long double, 8> kRateHigh = {0, 999, 1e-9L, 1e-9L, 1e-6L, 33333, 1e-9L, 1e-9L};

}  // namespace multifit
