#include "decayfit/model/decaymodel.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "testsupport/decaysim.h"
#include "fitcore/paths.h"

namespace decayfit {
namespace {

struct Fixture {
  Fixture() {
    layout.rawChannels = 4096;
    common::ComputeChannelLayout(layout);
    rec.dwellTime = 0.001f;
  }
  // Model value and derivatives of bin i in a pass that starts at bin first.
  long double bin(const long double* p, int first, int i, long double* d) {
    model.ModellBinStart(p, static_cast<int16_t>(first));
    long double y = 0;
    for (int b = first; b <= i; ++b) y = model.ModellBin(p, static_cast<int16_t>(b), d);
    return y;
  }
  common::ChannelLayout layout;
  common::DecayRecord rec;
  DecayModel model{layout, rec};
};

TEST(ModellBin, AnalyticDerivativesMatchCentralDifferences) {
  Fixture f;
  // Component 3 rises (negative amplitude); its rate puts bin 30's start just above the cut.
  const long double w3 = (std::log(1e4L) - 1e-3L) / (static_cast<long double>(0.001f) * f.layout.chanEnd[29]);
  const long double p[8] = {0, 2e5L, 40, 3e4L, 5, -5e4L, w3, 300};
  for (int i : {1, 5, 12, 20, 30, 45, 61}) {
    long double d[8];
    f.bin(p, 1, i, d);
    for (int j = 1; j <= 7; ++j) {
      long double q[8];
      std::copy(p, p + 8, q);
      const long double h = std::fabs(p[j]) * 1e-6L;
      long double dummy[8];
      q[j] = p[j] + h;
      const long double up = f.bin(q, 1, i, dummy);
      q[j] = p[j] - h;
      const long double down = f.bin(q, 1, i, dummy);
      const long double fd = (up - down) / (2 * h);
      EXPECT_NEAR(static_cast<double>(fd), static_cast<double>(d[j]), 1e-6 * std::fabs(static_cast<double>(d[j])))
          << "bin " << i << " parameter " << j;
      if (i == 30 && (j == 5 || j == 6)) {
        EXPECT_NE(d[j], 0.0L) << "bin 30 still holds component 3";
      }
    }
  }
}

TEST(ModellBin, ComponentExclusion) {
  Fixture f;
  const long double t = static_cast<long double>(0.001f) * f.layout.chanEnd[29];  // start of bin 30
  struct Case {
    const char* name;
    long double w1;
    long double i2;
    int firstOff;  // first bin where component 1 contributes nothing (0: never)
  };
  const Case cases[] = {
      {"start of bin 30 just below the cut", (std::log(1e4L) + 1e-6L) / t, 1000, 30},
      {"start of bin 30 just above the cut", (std::log(1e4L) - 1e-6L) / t, 1000, 31},
      {"slow component stays", 1, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long double p[8] = {0, 1e5L, c.w1, c.i2, 0.5L, 0, 7, 10};
    f.model.ModellBinStart(p, 1);
    for (int i = 1; i <= 61; ++i) {
      long double d[8];
      f.model.ModellBin(p, static_cast<int16_t>(i), d);
      const bool off = c.firstOff != 0 && i >= c.firstOff;
      EXPECT_EQ(d[1] == 0 && d[2] == 0, off) << c.name << ", bin " << i;
      EXPECT_EQ(d[5], 0.0L) << "amplitude 0 excludes component 3";
      EXPECT_EQ(d[6], 0.0L);
      EXPECT_NE(d[3], 0.0L);
    }
  }
}

TEST(BinExponentials, AgreeWithDirectExponentialsToAFewUnitsInTheLastPlace) {
  Fixture f;
  const long double dwell = 0.001f;
  const long double ulp = std::ldexp(1.0L, -63);
  long double worst = 0;
  for (const long double k : {0.37L, 2.0L, 6.0L, 55.5L, -0.8L}) {
    for (int first : {1, 3, 12, 20}) {
      BinExponentials e;
      e.Start(k, dwell, f.layout.chanEnd[first - 1]);
      for (int i = first; i <= 61; ++i) {
        const long double got = e.Next(f.layout.chanEnd[i - 1], f.layout.chanEnd[i]);
        const long double direct = std::exp(-k * (dwell * f.layout.chanEnd[i]));
        worst = std::max(worst, std::fabs(got / direct - 1));
      }
    }
  }
  EXPECT_LT(worst, 4 * ulp) << worst / ulp << " units";
}

TEST(ModellFkt, TermsCutAtExponentMinus20) {
  const long double p[8] = {0, 1000, 10, 500, 1, 0, 3, 7};
  struct Case {
    float t;
    long double want;
  };
  const Case cases[] = {
      {0.0f, 7 + 1000 + 500},
      {1.9f, 7 + 1000 * std::exp(-19.0L) + 500 * std::exp(-1.9L)},
      {2.0f, 7 + 500 * std::exp(-2.0L)},  // exponent exactly -20: no longer added
      {21.0f, 7},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ModellFkt(p, c.t), static_cast<float>(c.want)) << c.t;
  }
}

}  // namespace
}  // namespace decayfit

namespace decayfit {
namespace {

// Chi-square, gradient and normal equations of the window summed from ModellBin bin by bin.
struct BinByBin {
  BinByBin(DecayModel& model, const common::DecayRecord& rec, const fitcore::FitState& s, const long double* p) {
    long double d[8];
    model.ModellBinStart(p, model.firstBin);
    for (int16_t i = model.firstBin; i <= model.lastBin; ++i) {
      const long double r = rec.signal[i] - model.ModellBin(p, i, d);
      want += r * rec.weight[i] * r;
      for (int j = 1; j <= s.nFree; ++j) {
        grad[j] += r * rec.weight[i] * d[s.order[j]];
        for (int k = 1; k <= j; ++k) curv[j][k] += d[s.order[j]] * rec.weight[i] * d[s.order[k]];
      }
    }
  }
  long double want = 0, grad[8] = {}, curv[8][8] = {};
};

// The evaluator computes the model a component at a time, its exponentials ahead of the bins;
// its chi-square and gradient must be those of ModellBin bin by bin, to the last bit.
TEST(DecayModel, EvaluatorAgreesWithModellBin) {
  struct Case {
    const char* name;
    int16_t rawChannels;
    int16_t firstBin, lastBin;  // lastBin 0: the layout's last bin
    long double p[8];
    uint8_t flags[8];
  };
  // Component 1 of the last case falls below the cut exactly at the end of the first bin of the
  // run of width 8 (bins 24..29, channels 48..96); its value at the start of that run is above.
  const long double wCut = (std::log(1e4L) + 1e-9L) / (static_cast<long double>(0.001f) * 56);
  const Case cases[] = {
      {"three components, window 4..58", 4096, 4, 58, {0, 2e5L, 60, 3e4L, 6, -2e4L, 150, 300}, {0, 1, 1, 0, 1, 1, 1, 1}},
      {"a growing component, a free zero amplitude, a last run of one bin", 4000, 1, 0,
       {0, 5e4L, -0.3L, 2e5L, 40, 0, 3, 200}, {0, 1, 1, 1, 1, 1, 1, 1}},
      {"cut at the first bin of a run", 4096, 1, 0, {0, 2e5L, wCut, 3e4L, 6, 0, 0, 300}, {0, 1, 1, 1, 1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common::ChannelLayout layout;
    layout.rawChannels = c.rawChannels;
    common::ComputeChannelLayout(layout);
    common::DecayRecord rec;
    common::sim::SimParams sim;
    const long double truth[8] = {0, 2e5L, 60, 3e4L, 6, -2e4L, 150, 300};
    std::copy(truth, truth + 8, sim.truth);
    common::sim::SimulateDecay(sim, layout, 3, rec);
    ASSERT_EQ(rec.dwellTime, 0.001f);
    DecayModel model(layout, rec);
    model.firstBin = c.firstBin;
    model.lastBin = c.lastBin != 0 ? c.lastBin : static_cast<int16_t>(layout.lastChan);
    fitcore::FitState s(kParams);
    for (int j = 1; j <= 7; ++j) s.freigabe[j] = c.flags[j];
    fitcore::BuildOrder(s, kParams);
    long double chi2 = 0;
    fitcore::pathCounts() = {};
    model.FillNormalEquations(s, c.p, s.curvature, s.gradient.data(), chi2);
    // The split columns, the fast way, are the ones compared.
    EXPECT_EQ(fitcore::pathCounts().splitColumns, fitcore::kSplitReals ? 1u : 0u) << c.name;

    const BinByBin ref(model, rec, s, c.p);
    EXPECT_EQ(chi2, ref.want) << c.name;
    for (int j = 1; j <= s.nFree; ++j) {
      EXPECT_EQ(s.gradient[j], ref.grad[j]) << c.name << " " << j;
      for (int k = 1; k <= j; ++k) {
        EXPECT_EQ(s.curvature(j, k), ref.curv[j][k]) << c.name << " " << j << "," << k;
        EXPECT_EQ(s.curvature(k, j), ref.curv[j][k]) << c.name << " " << j << "," << k;
      }
    }
  }
}

}  // namespace
}  // namespace decayfit

namespace decayfit {
namespace {

// The evaluator keeps its columns as pairs of doubles while the values fit; values outside the
// range of doubles, or exception flags already raised, take the extended columns. Each way gives
// the bits of ModellBin and leaves no flag the model itself does not raise.
TEST(DecayModel, EvaluatorColumnsOutsideTheRangeOfDoubles) {
  common::ChannelLayout layout;
  layout.rawChannels = 4096;
  common::ComputeChannelLayout(layout);
  common::DecayRecord rec;
  common::sim::SimParams sim;
  sim.truth[1] = 2e5L;
  sim.truth[2] = 60;
  sim.truth[7] = 300;
  common::sim::SimulateDecay(sim, layout, 5, rec);
  struct Case {
    const char* name;
    long double p[8];
    bool overflowBefore;
    bool extended;  // the columns end up extended
  };
  const Case cases[] = {
      {"values within doubles", {0, 2e5L, 60, 3e4L, 6, 0, 0, 300}, false, false},
      {"rate derivative beyond doubles", {0, 1e320L, 60, 3e4L, 6, 0, 0, 300}, false, true},
      {"rate derivative below doubles", {0, 1e-320L, 60, 3e4L, 6, 0, 0, 300}, false, true},
      {"overflow flag raised before", {0, 2e5L, 60, 3e4L, 6, 0, 0, 300}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecayModel model(layout, rec);
    model.firstBin = 1;
    model.lastBin = static_cast<int16_t>(layout.lastChan);
    fitcore::FitState s(kParams);
    for (int j : {1, 2, 3, 4, 7}) s.freigabe[j] = 1;
    fitcore::BuildOrder(s, kParams);

    const BinByBin ref(model, rec, s, c.p);
    std::feclearexcept(FE_ALL_EXCEPT);
    if (c.overflowBefore) std::feraiseexcept(FE_OVERFLOW);
    long double chi2 = 0;
    fitcore::pathCounts() = {};
    model.FillNormalEquations(s, c.p, s.curvature, s.gradient.data(), chi2);
    EXPECT_EQ(fitcore::pathCounts().splitColumns, fitcore::kSplitReals && !c.overflowBefore ? 1u : 0u) << c.name;
    EXPECT_EQ(fitcore::pathCounts().extendedColumns, c.extended || !fitcore::kSplitReals ? 1u : 0u) << c.name;
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW | FE_INVALID) != 0, c.overflowBefore) << c.name;
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(chi2, ref.want) << c.name;
    for (int j = 1; j <= s.nFree; ++j) {
      EXPECT_EQ(s.gradient[j], ref.grad[j]) << c.name << " " << j;
      for (int k = 1; k <= j; ++k) EXPECT_EQ(s.curvature(j, k), ref.curv[j][k]) << c.name << " " << j << "," << k;
    }
  }
}

}  // namespace
}  // namespace decayfit
