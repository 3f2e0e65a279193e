#include "fitcore/expext.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace fitcore {
namespace {

__extension__ typedef __float128 Quad;
__extension__ typedef unsigned __int128 Wide;

constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;

// Position of a non-negative extended real on the line of all of them, so two values are
// that many representable steps apart (also across binades and into the subnormals).
Wide Rank(long double v) {
  uint64_t mantissa;
  uint16_t exponent;
  std::memcpy(&mantissa, &v, sizeof mantissa);
  std::memcpy(&exponent, reinterpret_cast<const char*>(&v) + 8, sizeof exponent);
  const uint64_t fraction = exponent == 0 ? mantissa : mantissa - (uint64_t{1} << 63);
  return (Wide{exponent} << 63) + fraction;
}

uint64_t Steps(long double a, long double b) {
  const Wide ra = Rank(a), rb = Rank(b);
  return static_cast<uint64_t>(ra > rb ? ra - rb : rb - ra);
}

// Distance of v from the precise value in units of the last place of the result's binade.
double UlpError(long double v, Quad precise) {
  int e;
  frexpq(precise, &e);
  const Quad ulp = ldexpq(Quad(1), e - 64 < -16444 ? -16445 : e - 64);
  return static_cast<double>(fabsq(Quad(v) - precise) / ulp);
}

enum class Spread { kUniform, kEitherSign, kMagnitudes };

struct Sweep {
  const char* name;
  long double lo, hi;
  Spread spread;  // x in [lo, hi]; |x| in [lo, hi] with either sign; |x| in [2^lo, 2^hi]
  int count;
};

// Random arguments over the range of normal results, densely where the decay model lives, and
// around the places where the computation changes its path.
const Sweep kSweeps[] = {
    {"model range", -60, 1, Spread::kUniform, 2'000'000},
    {"full range", -11355, 11355, Spread::kUniform, 1'000'000},
    {"all magnitudes", -80, 13.47L, Spread::kMagnitudes, 1'000'000},
    {"near zero", 0, 1e-3L, Spread::kEitherSign, 200'000},
    {"double scale ends", 704, 712, Spread::kEitherSign, 200'000},
    {"lower end", -11355, -11350, Spread::kUniform, 100'000},
    {"upper end", 11350, 11355, Spread::kUniform, 100'000},
};

TEST(ExpExtended, AgreesWithTheLibraryAndIsAlmostAlwaysCorrectlyRounded) {
  std::mt19937_64 gen(2024);
  for (const Sweep& s : kSweeps) {
    std::uniform_real_distribution<long double> dist(s.lo, s.hi);
    std::bernoulli_distribution negative(0.5);
    uint64_t maxSteps = 0;
    double maxUlp = 0;
    int rounded = 0;
    int faults = 0;
    for (int i = 0; i < s.count; ++i) {
      const long double u = dist(gen);
      const long double sign = s.spread == Spread::kUniform || !negative(gen) ? 1 : -1;
      const long double x = sign * (s.spread == Spread::kMagnitudes ? std::exp2(u) : u);
      std::feclearexcept(FE_ALL_EXCEPT);
      const long double got = ExpExtended(x);
      const int raised = std::fetestexcept(kFaults);
      const long double lib = std::exp(x);
      const Quad precise = expq(Quad(x));
      if (std::isnormal(got) && raised != 0) {
        ++faults;
        ADD_FAILURE() << s.name << ": x = " << x << " raised " << raised;
      }
      maxSteps = std::max(maxSteps, Steps(got, lib));
      if (std::isfinite(got)) maxUlp = std::max(maxUlp, UlpError(got, precise));
      rounded += got == static_cast<long double>(precise);
      if (faults > 5) break;
    }
    const double share = 100.0 * rounded / s.count;
    std::printf("%-18s max %llu step from std::exp, max %.4f ulp, %.3f %% correctly rounded\n",
                s.name, static_cast<unsigned long long>(maxSteps), maxUlp, share);
    EXPECT_LE(maxSteps, 1u) << s.name;
    EXPECT_LT(maxUlp, 0.51) << s.name;
    EXPECT_GE(share, 99.9) << s.name;
  }
}

TEST(ExpExtended, SpecialValuesAndTheirFlags) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  struct Case {
    long double x;
    long double want;  // NaN: a NaN
    int flags;         // of kFaults
  };
  const Case cases[] = {
      {0.0L, 1.0L, 0},
      {-0.0L, 1.0L, 0},
      {0x1p-16445L, 1.0L, 0},  // smallest subnormal argument
      {-0x1p-70L, 1.0L, 0},
      {inf, inf, 0},
      {-inf, 0.0L, 0},
      {nan, nan, 0},
      {11357.0L, inf, FE_OVERFLOW},
      {LDBL_MAX, inf, FE_OVERFLOW},
      {-LDBL_MAX, 0.0L, FE_UNDERFLOW},
      {-20000.0L, 0.0L, FE_UNDERFLOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "x " << c.x);
    std::feclearexcept(FE_ALL_EXCEPT);
    const long double got = ExpExtended(c.x);
    const int raised = std::fetestexcept(kFaults);
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(got)) << c.x;
    } else {
      EXPECT_EQ(got, c.want) << c.x;
    }
    EXPECT_EQ(raised, c.flags) << c.x;
  }
}

// Subnormal results come from the library function, flags included, so a caller that tests
// for underflow sees it exactly where the result has lost precision.
TEST(ExpExtended, SubnormalResultsRaiseUnderflowLikeTheLibrary) {
  for (long double x = -11399.5L; x < -11355.0L; x += 0.25L) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const long double got = ExpExtended(x);
    const int raised = std::fetestexcept(kFaults);
    std::feclearexcept(FE_ALL_EXCEPT);
    const long double lib = std::exp(x);
    EXPECT_EQ(got, lib) << x;
    EXPECT_EQ(raised, std::fetestexcept(kFaults)) << x;
    if (!std::isnormal(got)) {
      EXPECT_NE(raised & FE_UNDERFLOW, 0) << x;
    }
  }
}

// The fit runs with exceptions held (flags cleared, traps off); the results are the same.
TEST(ExpExtended, SameResultsUnderTheHeldEnvironment) {
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<long double> dist(-11350, 11350);
  long double xs[1000], plain[1000];
  for (int i = 0; i < 1000; ++i) {
    xs[i] = dist(gen);
    plain[i] = ExpExtended(xs[i]);
  }
  std::fenv_t saved;
  std::feholdexcept(&saved);
  int mismatches = 0;
  for (int i = 0; i < 1000; ++i) mismatches += ExpExtended(xs[i]) != plain[i];
  const int raised = std::fetestexcept(kFaults);
  std::fesetenv(&saved);
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(raised, 0);
}

}  // namespace
}  // namespace fitcore
