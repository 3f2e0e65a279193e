// The kFit with a background per curve: the evaluator's blocks and derivatives, the fit of
// classes whose background was estimated from the last channel as acquire does, and its texts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fitcore/arrow.h"
#include "testsupport/kfitrun.h"

namespace multifit {
namespace {

// acquire's background: the last channel's value, spread over the channels by width, is
// subtracted from every channel, so the last one becomes 0 and every curve keeps the error of
// that estimate. Weights as the decay reader forms them.
void SubtractLastChannel(CurveMemory& mem, const common::ChannelLayout& l) {
  const int last = l.lastChan;
  const auto width = [&](int i) { return l.chanEnd[static_cast<size_t>(i)] - l.chanEnd[static_cast<size_t>(i - 1)]; };
  for (int c = 1; c <= mem.curveCount; ++c) {
    common::DecayRecord& d = mem.curve(c).decay;
    const float perRaw = d.signal[static_cast<size_t>(last)] / static_cast<float>(width(last));
    for (int i = l.firstChan; i <= last; ++i) {
      float& s = d.signal[static_cast<size_t>(i)];
      s = i == last ? 0.0f : s - static_cast<float>(width(i)) * perRaw;
      d.weight[static_cast<size_t>(i)] =
          static_cast<float>(d.sweeps / (width(i) * d.dwellTime * d.bgRate + s));
    }
  }
}

// Decays that have fallen into the background by the last channel, as in the lab.
constexpr std::array<long double, 8> kFast{0, 300, 2.5e-11L, 0, 3e-14L, 1000, 2e-14L, 0};

// A class of kFast with acquire's background, fitted from the truth.
struct BgRun : sim::ClassRun {
  explicit BgRun(int curves, uint32_t seed = 1, bool perCurve = true, long double amp = 1e6L, float bg = 2000)
      : ClassRun(curves, seed, kFast, kFast, amp, bg) {
    SubtractLastChannel(mem, layout);
    driver.bgPerCurve = perCurve;
  }
};

// The normal equations are an arrow of 2x2 blocks (amplitude, background of a curve); the
// gradient is that of chi-square (with the constraint of the curves whose window ends early),
// and the background's rows are exact (the model is linear in it).
TEST(KFitBackground, EvaluatorGivesPairsAndTheDerivativesOfChiSquare) {
  BgRun t(4);
  t.mem.curve(2).fitTo = static_cast<int8_t>(t.layout.lastChan - 5);  // the constraint stands alone
  t.mem.curve(3).fitFrom = 3;
  t.ps.ToKFit();
  fitcore::FitState s(kBgParamCount);
  std::copy(t.ps.params.begin(), t.ps.params.end(), s.params.begin());
  FitLists lists;
  ASSERT_TRUE(BuildLists(kModeKFit, t.ps.active, t.mem, s, lists, true));
  ASSERT_EQ(s.nFree, 4 + 2 * 4);
  EXPECT_EQ(s.arrowHead, 4);
  EXPECT_EQ(s.arrowBlock, 2);
  EXPECT_EQ(s.order[5], AmplitudeEntry(1));
  EXPECT_EQ(s.order[6], BackgroundEntry(1));
  EXPECT_EQ(s.order[12], BackgroundEntry(4));
  for (int c = 1; c <= 4; ++c) s.params[static_cast<size_t>(BackgroundEntry(c))] = 30.0L * (c - 2);
  KineticEvaluator ev(lists);
  ev.mem = &t.mem;
  ev.layout = &t.layout;
  ev.fitMode = kModeKFit;
  ev.bgPerCurve = true;
  long double chi2 = 0;
  ev.FillNormalEquations(s, s.params.data(), s.curvature, s.gradient.data(), chi2);
  long double sum = 0;
  for (int c = 1; c <= 4; ++c) sum += t.mem.curve(c).globalChi2;
  EXPECT_EQ(chi2, sum);
  for (int j = 5; j <= s.nFree; ++j) {
    for (int k = 5; k <= s.nFree; ++k) {
      if ((j - 5) / 2 != (k - 5) / 2) {
        EXPECT_EQ(s.curvature(j, k), 0) << j << "," << k;
      }
    }
    EXPECT_GT(s.curvature(j, j), 0);
  }
  const auto grad = s.gradient;
  fitcore::FitState scratch(kBgParamCount);
  scratch.nFree = s.nFree;
  scratch.order = s.order;
  auto at = [&](int pos, long double h, long double& c2) {
    std::vector<long double> p(s.params.begin(), s.params.end());
    p[static_cast<size_t>(s.order[pos])] += h;
    ev.FillNormalEquations(scratch, p.data(), scratch.curvature, scratch.gradient.data(), c2);
    return scratch.gradient;
  };
  for (int pos = 1; pos <= s.nFree; ++pos) {
    const bool bg = s.order[pos] > kParamCount;
    const long double h = bg ? 1.0L : 1e-6L * std::fabs(s.params[static_cast<size_t>(s.order[pos])]);
    long double up = 0, down = 0;
    const std::vector<long double> gUp = at(pos, h, up), gDown = at(pos, -h, down);
    const long double slope = (up - down) / (2 * h);
    EXPECT_NEAR(static_cast<double>(grad[static_cast<size_t>(pos)]), static_cast<double>(-slope / 2),
                1e-5 * std::fabs(static_cast<double>(grad[static_cast<size_t>(pos)])) + 1e-9)
        << "position " << pos;
    if (!bg) continue;
    for (int k = 1; k <= s.nFree; ++k) {
      const long double dg = (gUp[static_cast<size_t>(k)] - gDown[static_cast<size_t>(k)]) / (2 * h);
      EXPECT_NEAR(static_cast<double>(s.curvature(k, pos)), static_cast<double>(-dg),
                  1e-7 * std::sqrt(std::fabs(static_cast<double>(s.curvature(k, k) * s.curvature(pos, pos)))))
          << k << "," << pos;
    }
  }
}

// A class whose backgrounds carry the error of the last channel: the kFit with a background per
// curve converges by the arrow of pairs, finds each curve's background within its errors (the
// negative of the last channel's noise, which the subtraction took for background), and states
// larger errors for the rates than the kFit that takes the subtraction as exact.
TEST(KFitBackground, FitsEachCurvesBackgroundAndWidensTheErrors) {
  BgRun plain(20, 3, false), bg(20, 3, true);
  ASSERT_EQ(plain.KFit(), FitOutcome::Converged);
  fitcore::arrowCounts() = {};
  ASSERT_EQ(bg.KFit(), FitOutcome::Converged);
  EXPECT_GT(fitcore::arrowCounts().arrow, 0u);
  EXPECT_EQ(fitcore::arrowCounts().plain, 0u);
  EXPECT_EQ(bg.driver.fitter().state().nFree, 4 + 40);
  for (int k : {1, 2, 4, 5}) {
    const long double e0 = StandardError(plain.driver.covariance(), k), e1 = StandardError(bg.driver.covariance(), k);
    EXPECT_GT(e1, e0) << k;
    EXPECT_LT(std::fabs(bg.ps.params[static_cast<size_t>(k)] - kFast[static_cast<size_t>(k)]), 4 * e1) << k;
  }
  // The simulated curves were left with the negative of the last channel's noise as background.
  sim::SimulateClass(plain.mem, plain.layout, 20, 3, kFast);
  int within = 0;
  for (int c = 1; c <= 20; ++c) {
    const CurveEntry& e = bg.mem.curve(c);
    ASSERT_TRUE(e.inKFit);
    ASSERT_GT(e.kFitBgErr, 0) << c;
    EXPECT_EQ(plain.mem.curve(c).kFitBgErr, -1);
    const int last = bg.layout.lastChan;
    const long double span = (bg.layout.chanEnd[static_cast<size_t>(last)] - bg.layout.chanEnd[static_cast<size_t>(last - 1)]) *
                             static_cast<long double>(e.decay.dwellTime);
    const long double truth = -plain.mem.curve(c).decay.signal[static_cast<size_t>(last)] / span;
    within += std::fabs(e.kFitBg - truth) < 3 * e.kFitBgErr;
  }
  EXPECT_GE(within, 19);
  // The texts: the default's tables unchanged in form, the backgrounds after them.
  EXPECT_EQ(plain.io.dump.find(" ug je Kurve"), std::string::npos);
  EXPECT_EQ(plain.io.was.find("ug"), std::string::npos);
  const size_t at = bg.io.dump.find(" ug je Kurve [1/s]:\r\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_GT(at, bg.io.dump.find(" Summe"));
  EXPECT_NE(bg.io.dump.find("\r\n    1/1 ", at), std::string::npos) << bg.io.dump.substr(at);
  EXPECT_NE(bg.io.dump.find("\r\n   1/20 ", at), std::string::npos);
  const std::string record = plain.io.was;
  ASSERT_EQ(bg.io.was.substr(0, 2), record.substr(0, 2));
  size_t lines = 0;
  for (size_t p = 0; (p = bg.io.was.find("\r\nug", p)) != std::string::npos; ++p) ++lines;
  EXPECT_EQ(lines, 20u) << bg.io.was;
}

// The largest kFit: a full class with all seven rate parameters free fills the kBgParamCount
// positions.
TEST(KFitBackground, AFullClassAndSevenRatesFillTheCapacity) {
  BgRun t(kMaxCurves, 5);
  t.ps.other = {false, true, true, true, true, true, true, true, false, false};
  const FitOutcome r = t.KFit();
  EXPECT_NE(r, FitOutcome::Refused);
  EXPECT_GT(t.driver.fitter().summary().steps, 1) << t.io.dump;
  EXPECT_EQ(t.driver.fitter().state().nFree, kBgParamCount);
  EXPECT_EQ(t.driver.fitter().state().arrowHead, 7);
}

// Over 400 seeds of a class with a strong background (amplitude 1e5/s, background 5e4/s), the
// spread (root mean square) of (estimate - truth) / standard error of each free rate parameter
// is 1 within its statistical error (about 0.035) with a background per curve, while the kFit
// that takes the subtracted background as exact understates its errors (a0 by some 30 %).
TEST(KFitBackground, ErrorsHoldWhatTheyStateOverSeeds) {
  const int seeds = 400;
  for (bool perCurve : {false, true}) {
    long double sum2[8] = {};
    int converged = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
      BgRun t(20, static_cast<uint32_t>(1000 * seed + 7), perCurve, 1e5L, 5e4f);
      if (t.KFit() != FitOutcome::Converged) continue;
      ++converged;
      for (int k : {1, 2, 4, 5}) {
        const long double err = StandardError(t.driver.covariance(), k);
        ASSERT_GT(err, 0) << k;
        const long double z = (t.ps.params[static_cast<size_t>(k)] - kFast[static_cast<size_t>(k)]) / err;
        sum2[k] += z * z;
      }
    }
    ASSERT_EQ(converged, seeds);
    for (int k : {1, 2, 4, 5}) {
      const double spread = std::sqrt(static_cast<double>(sum2[k]) / seeds);
      if (perCurve) {
        EXPECT_GT(spread, 0.9) << "parameter " << k;
        EXPECT_LT(spread, 1.1) << "parameter " << k;
      } else if (k == 1) {
        EXPECT_GT(spread, 1.2) << "the fixture no longer shows the understated errors";
      }
    }
  }
}

}  // namespace
}  // namespace multifit
