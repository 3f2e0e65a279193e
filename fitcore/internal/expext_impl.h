// The body of ExpExtended, inline (fitcore::expext::Exp), and ExpOfNegativeProduct, for the one
// loop of the decay model that computes many exponentials ahead: everyone else calls ExpExtended.
//
// x = (n/256)·ln 2 + r with |r| <= ln 2/512; e^x = 2^(n>>8) · 2^(j/256) · e^r, j = n & 255.
// 2^(j/256) comes from a table as head + tail (two doubles), e^r - 1 from a Taylor polynomial
// of degree 6 (truncation below 2^-79), and the sum is rounded once at the end:
//   y = head + (head·r + (tail·(1 + r) + head·(e^r - 1 - r)))
// The roundings before the last one add at most about 2^-9 units in the last place, so nearly
// every result is the correctly rounded one. All constants are doubles, which load faster
// than 80-bit values; the terms that need them carry only the low-order part of the result.
// Where 2^(n>>8) is a double, head and tail are scaled before the sum (exactly, and off the
// chain of dependent operations); elsewhere the sum is scaled by an extended power of two.
// The operations are grouped for a short chain: x87 additions and multiplications take about
// six cycles each, so the latency of a call is set by the longest chain of them.
#pragma once
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

// The x87 form of long double with its instructions; elsewhere the library's exponential.
#if defined(__x86_64__) && LDBL_MANT_DIG == 64
#define FPK_EXP_X87 1
#else
#define FPK_EXP_X87 0
#endif

namespace fitcore {
namespace expext {

struct TableEntry {
  double head;
  double tail;
};

#include "fitcore/internal/expext_table.inc"

// Beyond this magnitude the result is near overflow or near the subnormal range.
inline constexpr long double kRange = 11355.0L;
// Below this magnitude e^x rounds to the same value as 1 + x.
inline constexpr long double kTiny = 0x1p-66L;
// 2^e is a normal double for these e.
inline constexpr int kDoubleScale = 1022;

inline constexpr double kC3 = 1.0 / 6, kC4 = 1.0 / 24, kC5 = 1.0 / 120, kC6 = 1.0 / 720;

// 2^e, |e| <= kDoubleScale.
inline double DoubleScale(int32_t e) {
  const uint64_t bits = static_cast<uint64_t>(e + 1023) << 52;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// 2^e for any normal extended exponent; building it from two integer stores costs a failed
// store-to-load forwarding, hence only for the far ends of the range.
inline long double ExtendedScale(int32_t e) {
  struct {
    uint64_t mantissa;
    uint16_t exponent;
    uint16_t pad[3];
  } parts{uint64_t{1} << 63, static_cast<uint16_t>(e + 16383), {}};
  long double s;
  std::memcpy(&s, &parts, 10);
  return s;
}

// head + (head·r + tail·(1 + r) + head·rest), where rest = s·inner + s²·outer; the terms
// grouped so that the ones ready first are added first.
inline long double Sum(long double head, long double tail, long double r, long double s2,
                long double inner, long double outer) {
  const long double linear = head * r + (tail + tail * r);
  return head + (linear + (head * inner + (head * s2) * outer));
}

inline long double Exp(long double x) {
#if FPK_EXP_X87
  // Tiny arguments; NaN, infinities and the ends of the range (quiet comparisons: a NaN
  // raises nothing here).
  const long double ax = std::fabs(x);
  if (!std::isless(ax, kRange) || std::isless(ax, kTiny)) {
    return std::isless(ax, kTiny) ? 1.0L + x : std::exp(x);
  }

  // n = x·256/ln 2 rounded to an integer (one instruction, as fast as an addition); as an
  // integer below 2^23 it is stored exactly.
  long double n = x * kInvStep;
  asm("frndint" : "+t"(n));
  int32_t ni;
  asm("fistl %0" : "=m"(ni) : "t"(n));

  // r = x - n·ln 2/256; the first product and difference are exact, rErr is what r lost.
  const long double rHi = x - n * kStepHi;
  const long double nLo = n * kStepLo;
  const long double r = rHi - nLo;
  const long double rErr = (rHi - r) - nLo;

  // e^r - 1 - r + rErr, in two halves evaluated side by side.
  const long double s = r * r;
  const long double s2 = s * s;
  const long double inner = s * (0.5L + r * kC3) + rErr;
  const long double outer = (kC4 + r * kC5) + s * kC6;

  const TableEntry& te = kTable[ni & 255];
  const int32_t e = ni >> 8;
  if (e >= -kDoubleScale && e <= kDoubleScale) {
    const long double scale = DoubleScale(e);
    return Sum(te.head * scale, te.tail * scale, r, s2, inner, outer);
  }
  return Sum(te.head, te.tail, r, s2, inner, outer) * ExtendedScale(e);
#else
  return std::exp(x);
#endif
}

}  // namespace expext

}  // namespace fitcore
