// x = (n/256)·ln 2 + r with |r| <= ln 2/512; e^x = 2^(n>>8) · 2^(j/256) · e^r, j = n & 255.
// 2^(j/256) comes from a table as head + tail (two doubles), e^r - 1 from a Taylor polynomial
// of degree 6 (truncation below 2^-79), and the sum is rounded once at the end:
//   y = head + (head·r + (tail·(1 + r) + head·(e^r - 1 - r)))
// The roundings before the last one add at most about 2^-9 units in the last place, so nearly
// every result is the correctly rounded one. All constants are doubles, which load faster
// than 80-bit values; the terms that need them carry only the low-order part of the result.
#include "fitcore/expext.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace fitcore {
namespace {

struct TableEntry {
  double head;
  double tail;
};

#include "fitcore/expext_table.inc"

// Adding this rounds a value below 2^62 in magnitude to an integer (64-bit significand).
constexpr double kShift = 0x1.8p63;
// Outside this range the result is near overflow or near the subnormal range.
constexpr long double kLowest = -11355.0L;
constexpr long double kHighest = 11356.0L;
// Below this magnitude e^x rounds to the same value as 1 + x.
constexpr long double kTiny = 0x1p-66L;
// 2^e as a double for these e; beyond them the scale is built as an extended real.
constexpr int kDoubleScale = 1022;

constexpr double kC3 = 1.0 / 6, kC4 = 1.0 / 24, kC5 = 1.0 / 120, kC6 = 1.0 / 720;

// 2^e for kLowest..kHighest: through a double where it fits, since building an 80-bit value
// from two integer stores costs a failed store-to-load forwarding.
long double Scale(int32_t e) {
  if (e >= -kDoubleScale && e <= kDoubleScale) {
    const uint64_t bits = static_cast<uint64_t>(e + 1023) << 52;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  struct {
    uint64_t mantissa;
    uint16_t exponent;
    uint16_t pad[3];
  } parts{uint64_t{1} << 63, static_cast<uint16_t>(e + 16383), {}};
  long double s;
  std::memcpy(&s, &parts, 10);
  return s;
}

}  // namespace

long double ExpExtended(long double x) {
  // NaN, infinities and the ends of the range (quiet comparisons: NaN raises nothing).
  if (!std::isgreater(x, kLowest) || !std::isless(x, kHighest)) return std::exp(x);
  if (std::isless(std::fabs(x), kTiny)) return 1.0L + x;

  const long double t = x * kInvStep + kShift;
  const long double n = t - kShift;
  uint64_t bits;
  std::memcpy(&bits, &t, sizeof bits);  // the significand of t: kShift + n
  const int32_t ni = static_cast<int32_t>(static_cast<int64_t>(bits - (uint64_t{3} << 62)));

  // r = x - n·ln 2/256; the first product and difference are exact.
  const long double rHi = x - n * kStepHi;
  const long double nLo = n * kStepLo;
  const long double r = rHi - nLo;
  const long double rErr = (rHi - r) - nLo;

  const long double s = r * r;
  const long double rest = s * ((0.5L + r * kC3) + s * ((kC4 + r * kC5) + s * kC6)) + rErr;

  const TableEntry& te = kTable[ni & 255];
  const long double head = te.head;
  const long double tail = te.tail;
  const long double y = head + (head * r + ((tail + tail * r) + head * rest));
  return y * Scale(ni >> 8);
}

}  // namespace fitcore
