#include "decayfit/model/decaymodel.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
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

// The fast ways against plain references, over many random and degenerate decays: every
// evaluation gives the bits of ModellBin summed bin by bin, and a fit whose trial points take
// chi-square first (TrialChi2, then AssembleTrial once accepted) steps exactly as one that
// evaluates everything at every point.
namespace decayfit {
namespace {

// The reference engine's evaluator: the whole evaluation at every point.
class WholeEvaluation : public DecayModel {
 public:
  using DecayModel::DecayModel;
  bool TrialChi2(const fitcore::FitState&, const long double*, long double&) override { return false; }
  bool TrialChi2Always() const override { return false; }
};

// Equal bits, NaN equal to NaN of any payload (the engines compare NaN to nothing either way).
bool SameBits(long double a, long double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, 10) == 0;
}

struct RandomDecay {
  std::string name;
  common::ChannelLayout layout;
  common::DecayRecord rec;
  int16_t firstBin = 1, lastBin = 1;
  long double start[8] = {};
  uint8_t flags[8] = {};
};

// Random decays of one to three components with random start points and free parameters, and
// among them the degenerate ones: flat, all zeros, huge and tiny counts, lifetimes far below a
// channel, zero weights, zero amplitudes, fixed parameters, narrow windows.
std::vector<RandomDecay> MakeDecays(int count) {
  std::mt19937_64 rng(24);
  std::uniform_real_distribution<double> u(0, 1);
  const auto logUniform = [&](double lo, double hi) {
    return static_cast<long double>(std::exp(std::log(lo) + (std::log(hi) - std::log(lo)) * u(rng)));
  };
  std::vector<RandomDecay> out;
  for (int n = 0; n < count; ++n) {
    RandomDecay d;
    d.layout.rawChannels = static_cast<int16_t>(n % 5 == 0 ? 4000 : 4096);
    common::ComputeChannelLayout(d.layout);
    common::sim::SimParams sim;
    sim.dwellTime = n % 7 == 0 ? 1e-6f : 0.001f;
    const int components = 1 + static_cast<int>(u(rng) * 3);
    for (int c = 0; c < components; ++c) {
      sim.truth[2 * c + 1] = logUniform(1e2, 1e7) * (u(rng) < 0.1 ? -0.2L : 1);
      sim.truth[2 * c + 2] = logUniform(0.3, 3e3) / (sim.dwellTime / 0.001f);
    }
    sim.truth[7] = logUniform(1, 3e3);
    common::sim::SimulateDecay(sim, d.layout, static_cast<uint32_t>(n + 1), d.rec);
    const int kind = n % 12;
    d.name = "decay " + std::to_string(n) + " kind " + std::to_string(kind);
    const int last = d.layout.lastChan;
    for (int i = 1; i <= last; ++i) {
      float& y = d.rec.signal[i];
      float& w = d.rec.weight[i];
      switch (kind) {
        case 1: y = 50; w = 2; break;                   // flat
        case 2: y = 0; w = 1; break;                    // all zeros
        case 3: y *= 1e30f; w *= 1e-30f; break;         // huge counts
        case 4: y *= 1e-30f; w *= 1e30f; break;         // tiny counts
        case 5: if (i % 3 == 0) w = 0; break;           // bins without weight
        default: break;
      }
    }
    for (int j = 1; j <= 7; ++j) {
      const long double t = sim.truth[j];
      d.start[j] = t * static_cast<long double>(0.4 + 2.2 * u(rng));
      d.flags[j] = j == 7 || t != 0 ? (u(rng) < 0.85 ? 1 : 0) : 0;
    }
    switch (kind) {
      case 6:  // lifetimes far below a channel: every component cut at the first bins
        for (int c = 0; c < 3; ++c) d.start[2 * c + 2] = logUniform(1e5, 1e9) / sim.dwellTime * 1e-3L;
        break;
      case 7:  // a free zero amplitude
        d.start[3] = 0;
        d.flags[3] = 1;
        d.start[4] = 5;
        d.flags[4] = 1;
        break;
      case 8:  // huge amplitudes: derivatives beyond the range of doubles
        d.start[1] = 1e310L;
        break;
      case 9:  // rates near the cut at the end of the window, a growing component
        d.start[2] = -0.01L;
        break;
      default: break;
    }
    if (d.flags[1] + d.flags[2] + d.flags[3] + d.flags[4] + d.flags[5] + d.flags[6] + d.flags[7] == 0) d.flags[7] = 1;
    d.firstBin = static_cast<int16_t>(kind == 10 ? 20 : 1 + static_cast<int>(u(rng) * 4));
    d.lastBin = static_cast<int16_t>(kind == 11 ? d.firstBin + 1 : last - static_cast<int>(u(rng) * 4));
    out.push_back(d);
  }
  return out;
}

TEST(DecayModelRandom, EvaluationsGiveTheBitsOfModellBin) {
  int compared = 0;
  for (const RandomDecay& d : MakeDecays(240)) {
    SCOPED_TRACE(d.name);
    DecayModel model(d.layout, d.rec);
    model.firstBin = d.firstBin;
    model.lastBin = d.lastBin;
    fitcore::FitState s(kParams);
    for (int j = 1; j <= kParams; ++j) s.freigabe[j] = d.flags[j];
    fitcore::BuildOrder(s, kParams);
    std::feclearexcept(FE_ALL_EXCEPT);
    long double chi2 = 0;
    model.FillNormalEquations(s, d.start, s.curvature, s.gradient.data(), chi2);
    const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    std::feclearexcept(FE_ALL_EXCEPT);
    const BinByBin ref(model, d.rec, s, d.start);
    const int refRaised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(raised, refRaised);
    ASSERT_TRUE(SameBits(chi2, ref.want)) << static_cast<double>(chi2) << " " << static_cast<double>(ref.want);
    for (int j = 1; j <= s.nFree; ++j) {
      ASSERT_TRUE(SameBits(s.gradient[j], ref.grad[j])) << j;
      for (int k = 1; k <= j; ++k) {
        ASSERT_TRUE(SameBits(s.curvature(j, k), ref.curv[j][k])) << j << "," << k;
        ASSERT_TRUE(SameBits(s.curvature(k, j), ref.curv[j][k])) << j << "," << k;
      }
    }
    ++compared;
  }
  EXPECT_EQ(compared, 240);
}

// One fit's record: after each step its outcome (rejected and failed alike: they leave the same
// state), chi-square, lambda, parameters, gradient, curvature and the flags left to the caller.
struct FitRecord {
  std::vector<int> outcomes;
  std::vector<long double> values;
  int evaluations = 0;
};

template <class Model>
FitRecord RunFit(const RandomDecay& d) {
  Model model(d.layout, d.rec);
  model.firstBin = d.firstBin;
  model.lastBin = d.lastBin;
  fitcore::Fitter fit(kParams, model);
  fitcore::FitState& s = fit.state();
  for (int j = 1; j <= kParams; ++j) {
    s.params[j] = d.start[j];
    s.freigabe[j] = d.flags[j];
  }
  fitcore::BuildOrder(s, kParams);
  FitRecord r;
  std::feclearexcept(FE_ALL_EXCEPT);
  s.lambda = -1;
  for (int step = 0; step < 40 && s.lambda <= 1e20; ++step) {
    fit.LmStep();
    const fitcore::StepOutcome o = fit.lastStep();
    r.outcomes.push_back(static_cast<int>(o == fitcore::StepOutcome::Failed ? fitcore::StepOutcome::Rejected : o));
    if (o == fitcore::StepOutcome::StartFailed) break;
    r.values.insert(r.values.end(), {s.chi2, s.chi2Accepted, static_cast<long double>(s.lambda)});
    r.values.insert(r.values.end(), s.params.begin(), s.params.end());
    for (int j = 1; j <= s.nFree; ++j) {
      r.values.push_back(s.gradient[j]);
      for (int k = 1; k <= s.nFree; ++k) r.values.push_back(s.curvature(j, k));
    }
    r.values.push_back(std::fetestexcept(FE_ALL_EXCEPT & ~FE_INEXACT));
  }
  r.evaluations = fit.summary().evaluations;
  std::feclearexcept(FE_ALL_EXCEPT);
  return r;
}

TEST(DecayModelRandom, TrialPointsTakingChiSquareFirstStepAsWholeEvaluations) {
  int rejected = 0;
  for (const RandomDecay& d : MakeDecays(240)) {
    SCOPED_TRACE(d.name);
    const FitRecord fast = RunFit<DecayModel>(d);
    const FitRecord whole = RunFit<WholeEvaluation>(d);
    ASSERT_EQ(fast.outcomes, whole.outcomes);
    ASSERT_EQ(fast.values.size(), whole.values.size());
    for (size_t i = 0; i < fast.values.size(); ++i) ASSERT_TRUE(SameBits(fast.values[i], whole.values[i])) << i;
    for (int o : fast.outcomes) rejected += o == static_cast<int>(fitcore::StepOutcome::Rejected);
  }
  EXPECT_GT(rejected, 100);  // the chi-square alone decided many points
}

}  // namespace
}  // namespace decayfit
