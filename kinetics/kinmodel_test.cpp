#include "kinetics/kinmodel.h"

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "common/decfile.h"

namespace kinetics {
namespace {

struct Case {
  std::string name;
  std::array<long double, 8> p;  // 1..7
  long double x, R, S;
  bool twoExp;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

// Typical values: R and S in molecules/cm^3, rates of some hundred per second.
const std::array<long double, 8> kTypical{0, 40, 2e-11L, 1e-14L, 2e-13L, 300, 2e-14L, 1e-13L};

std::array<long double, 8> With(std::array<long double, 8> p, int k, long double v) {
  p[static_cast<size_t>(k)] = v;
  return p;
}

const Case kCases[] = {
    {"typical", kTypical, 2e5L, 1e13L, 1e15L, true},
    {"adduct slower than OH", With(kTypical, 5, 30), 2e5L, 2e13L, 0, true},
    {"no scavenger", kTypical, 1e5L, 5e12L, 0, true},
    {"K23 zero", With(kTypical, 4, 0), 2e5L, 1e13L, 1e15L, false},
    {"no reactant", kTypical, 2e5L, 0, 1e15L, false},
    {"k3 zero", With(kTypical, 5, 0), 2e5L, 1e13L, 1e15L, false},
};

common::ChannelLayout Layout() {
  common::ChannelLayout l;
  l.rawChannels = 4096;
  common::ComputeChannelLayout(l);
  return l;
}

constexpr float kDwell = 2e-6f;

// Model values and derivatives of channels first..61 of a curve.
struct Curve {
  std::vector<long double> y;
  std::vector<std::array<long double, 10>> d;
  Exponentials e;
};

Curve Evaluate(const std::array<long double, 8>& p, long double x, long double R, long double S, int first = 1,
               uint16_t wanted = 0x1FE) {
  const common::ChannelLayout l = Layout();
  CurveModel m;
  m.Prepare(p.data(), x, R, S, kDwell, l.chanEnd.data(), first, wanted);
  Curve c;
  c.e = m.exponentials();
  for (int i = first; i <= l.lastChan; ++i) {
    std::array<long double, 10> d{};
    c.y.push_back(m.Channel(i, d.data()));
    c.d.push_back(d);
  }
  return c;
}

class KineticModel : public ::testing::TestWithParam<Case> {};

TEST_P(KineticModel, ExponentialsSolveTheRateEquations) {
  const Case& c = GetParam();
  const Exponentials e = CurveExponentials(c.p.data(), c.x, c.R, c.S);
  const auto& p = c.p;
  const long double a = p[1] + p[2] * c.R + p[3] * c.S + p[4] * c.R * p[5];
  EXPECT_FALSE(e.fault);
  EXPECT_NEAR(static_cast<double>(e.a), static_cast<double>(a), 1e-12 * static_cast<double>(a));
  EXPECT_NEAR(static_cast<double>(e.A1 + e.A2), static_cast<double>(c.x), 1e-9);
  EXPECT_NEAR(static_cast<double>(SignalAt(e, 0)), static_cast<double>(c.x), 1e-9);
  if (!c.twoExp) {
    EXPECT_EQ(e.L1, e.a);
    EXPECT_EQ(e.A1, c.x);
    EXPECT_EQ(e.A2, 0);
    EXPECT_EQ(e.L2, 0);
    EXPECT_EQ(e.d, 0);
    return;
  }
  // OH' = -a OH + k3 X, X' = K23 k3 R OH - d X with OH(0) = x, X(0) = 0: the rates are the
  // eigenvalues (sum a + d, product a d - f) and OH'(0) = -a x.
  const double tol = 1e-12;
  EXPECT_NEAR(static_cast<double>((e.L1 + e.L2) / (e.a + e.d)), 1.0, tol);
  EXPECT_NEAR(static_cast<double>(e.L1 * e.L2 / (e.a * e.d - e.bc)), 1.0, tol);
  EXPECT_NEAR(static_cast<double>((e.A1 * e.L1 + e.A2 * e.L2) / (e.a * c.x)), 1.0, tol);
  EXPECT_GT(e.L1, e.L2);
}

TEST_P(KineticModel, ChannelsAreIntegralsOfTheSignal) {
  const Case& c = GetParam();
  const common::ChannelLayout l = Layout();
  const Curve cv = Evaluate(c.p, c.x, c.R, c.S);
  for (int i = 1; i <= l.lastChan; ++i) {
    const long double t0 = static_cast<long double>(kDwell) * l.chanEnd[i - 1];
    const long double t1 = static_cast<long double>(kDwell) * l.chanEnd[i];
    long double want = 0;
    for (auto [A, L] : {std::pair{cv.e.A1, cv.e.L1}, std::pair{cv.e.A2, cv.e.L2}}) {
      if (A != 0 && std::exp(-L * t0) >= 1e-4L) want += A / L * (std::exp(-L * t0) - std::exp(-L * t1));
    }
    EXPECT_NEAR(static_cast<double>(cv.y[static_cast<size_t>(i - 1)]), static_cast<double>(want),
                1e-13 * static_cast<double>(cv.y[0])) << "channel " << i;
    if (std::exp(-cv.e.L1 * t0) >= 1e-4L) {
      EXPECT_NEAR(static_cast<double>(SignalIntegral(cv.e, t0, t1)), static_cast<double>(want),
                  1e-13 * static_cast<double>(cv.y[0])) << "channel " << i;
    }
    EXPECT_EQ(cv.d[static_cast<size_t>(i - 1)][kBackground], (l.chanEnd[i] - l.chanEnd[i - 1]) * static_cast<long double>(kDwell));
  }
}

// Central differences of the channel values against the analytic derivatives, relative to the
// largest derivative of each parameter over the curve.
TEST_P(KineticModel, DerivativesMatchFiniteDifferences) {
  const Case& c = GetParam();
  const Curve cv = Evaluate(c.p, c.x, c.R, c.S);
  for (int k = 1; k <= kAmplitude; ++k) {
    // The one-exponential case has derivatives by a0, k1, aS and the amplitude only.
    const bool defined = c.twoExp || k <= 3 || k == kAmplitude;
    if (!defined) {
      for (const auto& d : cv.d) EXPECT_EQ(d[static_cast<size_t>(k)], 0) << "parameter " << k;
      continue;
    }
    const long double v = k == kAmplitude ? c.x : c.p[static_cast<size_t>(k)];
    if (v == 0) continue;
    const long double h = 1e-6L * std::fabs(v);
    auto at = [&](long double shift) {
      if (k == kAmplitude) return Evaluate(c.p, c.x + shift, c.R, c.S);
      return Evaluate(With(c.p, k, v + shift), c.x, c.R, c.S);
    };
    const Curve up = at(h), down = at(-h);
    long double scale = 0;
    for (const auto& d : cv.d) scale = std::max(scale, std::fabs(d[static_cast<size_t>(k)]));
    for (size_t i = 0; i < cv.y.size(); ++i) {
      if (up.y[i] == 0 || down.y[i] == 0) continue;  // a component cut off on one side only
      const long double fd = (up.y[i] - down.y[i]) / (2 * h);
      EXPECT_NEAR(static_cast<double>(cv.d[i][static_cast<size_t>(k)]), static_cast<double>(fd), 1e-7 * static_cast<double>(scale))
          << "parameter " << k << " channel " << i + 1;
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  std::string n = param.param.name;
  for (char& ch : n) {
    if (ch == ' ') ch = '_';
  }
  return n;
}

INSTANTIATE_TEST_SUITE_P(Cases, KineticModel, ::testing::ValuesIn(kCases), CaseName);

// Only the wanted derivatives are formed in the two-exponential case.
TEST(KineticModelChannel, LeavesUnwantedDerivativesZero) {
  const uint16_t wanted = (1u << 1) | (1u << 5) | (1u << kAmplitude);
  const Curve all = Evaluate(kTypical, 2e5L, 1e13L, 1e15L);
  const Curve some = Evaluate(kTypical, 2e5L, 1e13L, 1e15L, 1, wanted);
  for (size_t i = 0; i < all.y.size(); ++i) {
    EXPECT_EQ(some.y[i], all.y[i]);
    for (int k = 1; k <= kAmplitude; ++k) {
      EXPECT_EQ(some.d[i][static_cast<size_t>(k)], (wanted >> k & 1) != 0 ? all.d[i][static_cast<size_t>(k)] : 0.0L);
    }
  }
}

// The pass over all channels gives the values of Channel and, through the components' tables,
// its derivatives; a late start and a cut component included.
TEST(KineticModelChannel, PassAgreesWithChannel) {
  const common::ChannelLayout l = Layout();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int first : {1, 20}) {
      for (const auto& p : {c.p, With(With(c.p, 1, 5000), 4, 0)}) {
        CurveModel a, b;
        a.Prepare(p.data(), c.x, c.R, c.S, kDwell, l.chanEnd.data(), first, 0x1FE);
        b.Prepare(p.data(), c.x, c.R, c.S, kDwell, l.chanEnd.data(), first, 0x1FE);
        long double y[kMaxChannels];
        PassColumns cols;
        b.Pass(l.lastChan, y, cols);
        for (int i = first; i <= l.lastChan; ++i) {
          const size_t at = static_cast<size_t>(i - first);
          long double d[10];
          EXPECT_EQ(a.Channel(i, d), y[at]) << c.name << " channel " << i;
          for (int k = 1; k <= kAmplitude; ++k) {
            const long double terms[4] = {cols.dyL[0][at] * b.rateDerivative(0, k), cols.dyA[0][at] * b.amplitudeDerivative(0, k),
                                          cols.dyL[1][at] * b.rateDerivative(1, k), cols.dyA[1][at] * b.amplitudeDerivative(1, k)};
            // The two components' terms may cancel: rounding is relative to their size.
            const long double size = std::fabs(terms[0]) + std::fabs(terms[1]) + std::fabs(terms[2]) + std::fabs(terms[3]);
            EXPECT_NEAR(static_cast<double>((terms[0] + terms[1]) + (terms[2] + terms[3])), static_cast<double>(d[k]),
                        1e-17 * static_cast<double>(size))
                << c.name << " channel " << i << " parameter " << k;
          }
        }
      }
    }
  }
}

// A start later in the curve gives the same channels; a component whose exponential has fallen
// below 1e-4 at a channel start gives nothing from there on, and a zero amplitude gives nothing.
TEST(KineticModelChannel, StartCutAndZeroAmplitude) {
  const Curve whole = Evaluate(kTypical, 2e5L, 1e13L, 1e15L);
  const Curve late = Evaluate(kTypical, 2e5L, 1e13L, 1e15L, 20);
  for (size_t i = 0; i < late.y.size(); ++i) EXPECT_NEAR(static_cast<double>(late.y[i]), static_cast<double>(whole.y[i + 19]), 1e-12 * static_cast<double>(whole.y[19]));

  // One fast exponential: e^(-L t) < 1e-4 from t = 9.2/L on.
  const auto fast = With(With(kTypical, 4, 0), 1, 5000);
  const Curve cut = Evaluate(fast, 2e5L, 1e13L, 1e15L);
  const common::ChannelLayout l = Layout();
  const long double L = cut.e.L1;
  for (int i = 1; i <= l.lastChan; ++i) {
    const bool gone = std::exp(-L * static_cast<long double>(kDwell) * l.chanEnd[i - 1]) < 1e-4L;
    const auto& d = cut.d[static_cast<size_t>(i - 1)];
    if (gone) {
      EXPECT_EQ(cut.y[static_cast<size_t>(i - 1)], 0) << i;
      EXPECT_EQ(d[1], 0);
      EXPECT_EQ(d[kAmplitude], 0);
    } else {
      EXPECT_GT(cut.y[static_cast<size_t>(i - 1)], 0) << i;
    }
  }
  const Curve none = Evaluate(kTypical, 0, 1e13L, 1e15L);
  for (size_t i = 0; i < none.y.size(); ++i) EXPECT_EQ(none.y[i], 0);
}

// A small negative K23 makes the argument of the root negative: the curve's model is 0 with no derivative,
// and the fault leaves no flag behind; flags raised before are kept.
TEST(KineticModelFault, NegativeRootGivesZeroModelAndClearsItsFlags) {
  const auto bad = With(kTypical, 4, -1e-14L);  // f = -9000, ((a - d)/2)^2 about 3400
  std::feclearexcept(FE_ALL_EXCEPT);
  const Curve cv = Evaluate(bad, 2e5L, 1e13L, 1e15L);
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
  EXPECT_TRUE(cv.e.fault);
  EXPECT_EQ(cv.e.A1, 0);
  EXPECT_EQ(cv.e.A2, 0);
  for (size_t i = 0; i < cv.y.size(); ++i) {
    EXPECT_EQ(cv.y[i], 0);
    for (int k = 1; k <= kAmplitude; ++k) EXPECT_EQ(cv.d[i][static_cast<size_t>(k)], 0);
  }
  EXPECT_TRUE(CurveExponentials(bad.data(), 2e5L, 1e13L, 1e15L).fault);

  std::feraiseexcept(FE_DIVBYZERO);
  EXPECT_TRUE(CurveExponentials(bad.data(), 2e5L, 1e13L, 1e15L).fault);
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), FE_DIVBYZERO);
  // Also when the fault's own flag was raised before: the result is not finite.
  std::feraiseexcept(FE_INVALID);
  EXPECT_TRUE(CurveExponentials(bad.data(), 2e5L, 1e13L, 1e15L).fault);
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), FE_DIVBYZERO | FE_INVALID);
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
}  // namespace kinetics
