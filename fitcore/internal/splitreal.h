// An extended real held exactly as the sum of two doubles (53 + 11 significant bits), which
// this processor loads and stores much faster than the 80-bit form. Exact while the value lies
// in the normal range of doubles (and rounding is to nearest); outside it the conversion raises
// overflow, underflow or, for infinities, invalid, so callers test those flags and start over.
// Only where long double is the x87 format (kSplitReals); elsewhere the engine keeps extended
// values as they are.
#pragma once
#include <cfloat>

namespace fitcore {

#if defined(__x86_64__) && LDBL_MANT_DIG == 64
inline constexpr bool kSplitReals = true;
#else
inline constexpr bool kSplitReals = false;
#endif

inline void SplitStore(long double x, double& hi, double& lo) {
#if defined(__x86_64__) && LDBL_MANT_DIG == 64
  // hi = x rounded, lo = x - hi rounded, straight into their places (the compiler's code takes
  // hi through a temporary on the stack).
  asm("fstl %0\n\tfsubl %0\n\tfstpl %1" : "=m"(hi), "=m"(lo) : "t"(x) : "st");
#else
  const double h = static_cast<double>(x);
  hi = h;
  lo = static_cast<double>(x - static_cast<long double>(h));
#endif
}

inline long double SplitLoad(double hi, double lo) {
  return static_cast<long double>(hi) + static_cast<long double>(lo);
}

}  // namespace fitcore
