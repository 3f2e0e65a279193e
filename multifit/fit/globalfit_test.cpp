#include "multifit/fit/globalfit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fitcore/arrow.h"
#include "testsupport/kfitrun.h"
#include "multifit/curves/rates.h"

namespace multifit {
namespace {

using FakeIo = sim::RecordingIo;
using sim::ClassRun;

TEST(KFit, ConvergesNearTheTruthAndWritesItsTables) {
  ClassRun t(20);
  ASSERT_EQ(t.KFit(), FitOutcome::Converged) << t.io.screen;
  EXPECT_TRUE(t.ps.kFitValid);
  const RateCovariance& cov = t.driver.covariance();
  ASSERT_TRUE(cov.valid);
  for (int k : {1, 2, 4, 5}) {
    const long double err = StandardError(cov, k);
    ASSERT_GT(err, 0);
    EXPECT_LT(std::fabs(t.ps.params[static_cast<size_t>(k)] - sim::kTruth[static_cast<size_t>(k)]), 5 * err) << k;
  }
  // One header, 20 rows, the sum line and seven correlation lines, on the screen and in the dump.
  EXPECT_EQ(t.io.screen, t.io.dump);
  EXPECT_NE(t.io.screen.find("kFit:\r\n"), std::string::npos);
  EXPECT_NE(t.io.screen.find(" Summe"), std::string::npos);
  EXPECT_NE(t.io.screen.find("  1.000"), std::string::npos);
  EXPECT_EQ(t.io.was.find("  100.0  298.2  12\r\n"), 0u) << t.io.was;
  EXPECT_EQ(t.io.wahn3, "");
}


// The normal equations of a kFit: the gradient is minus half the slope of chi-square, and the
// entries between the amplitudes of different curves are 0 (an arrow).
TEST(KFit, EvaluatorGivesAnArrowAndTheGradientOfChiSquare) {
  ClassRun t(6);
  t.ps.ToKFit();
  fitcore::FitState& s = t.driver.fitter().state();
  std::copy(t.ps.params.begin(), t.ps.params.end(), s.params.begin());
  FitLists lists;
  ASSERT_TRUE(BuildLists(kModeKFit, t.ps.active, t.mem, s, lists));
  ASSERT_EQ(s.nFree, 4 + 6);
  KineticEvaluator ev(lists);
  ev.mem = &t.mem;
  ev.layout = &t.layout;
  ev.fitMode = kModeKFit;
  long double chi2 = 0;
  ev.FillNormalEquations(s, s.params.data(), s.curvature, s.gradient.data(), chi2);
  long double sum = 0;
  for (int c = 1; c <= 6; ++c) sum += t.mem.curve(c).globalChi2;
  EXPECT_EQ(chi2, sum);
  for (int j = 5; j <= s.nFree; ++j) {
    for (int k = 5; k <= s.nFree; ++k) {
      if (j != k) {
        EXPECT_EQ(s.curvature(j, k), 0) << j << "," << k;
      }
    }
    EXPECT_GT(s.curvature(j, j), 0);
  }
  const auto grad = s.gradient;
  auto chi2At = [&](int pos, long double h) {
    std::vector<long double> p(s.params.begin(), s.params.end());
    p[static_cast<size_t>(s.order[pos])] += h;
    fitcore::FitState scratch(kParamCount);
    scratch.nFree = s.nFree;
    scratch.order = s.order;
    long double c2 = 0;
    ev.FillNormalEquations(scratch, p.data(), scratch.curvature, scratch.gradient.data(), c2);
    return c2;
  };
  for (int pos : {1, 2, 3, 4, 5, 8}) {
    const long double h = 1e-6L * std::fabs(s.params[static_cast<size_t>(s.order[pos])]);
    const long double slope = (chi2At(pos, h) - chi2At(pos, -h)) / (2 * h);
    EXPECT_NEAR(static_cast<double>(grad[static_cast<size_t>(pos)]), static_cast<double>(-slope / 2),
                1e-5 * std::fabs(static_cast<double>(grad[static_cast<size_t>(pos)])) + 1e-9)
        << "position " << pos;
  }
}

// The arrow solution on the normal equations of real classes agrees with the plain elimination:
// at the start point and damped, with all seven rate parameters free (poorly conditioned), and
// with aS free in a class without scavenger (singular for both).
TEST(KFit, ArrowSolutionOfRealClassesAgreesWithGaussJordan) {
  struct Case {
    int curves;
    FlagSet flags;
    bool singular;
  };
  const FlagSet four{false, true, true, false, true, true, false, false, true, false};
  const FlagSet seven{false, true, true, true, true, true, true, true, true, false};
  const FlagSet withAS{false, true, true, true, true, true, false, false, true, false};
  for (const Case& c : {Case{69, four, false}, Case{20, seven, false}, Case{11, withAS, true}}) {
    SCOPED_TRACE(::testing::Message() << c.curves << " curves");
    ClassRun t(c.curves);
    t.ps.ToKFit();
    t.ps.active = c.flags;
    fitcore::FitState& s = t.driver.fitter().state();
    std::copy(t.ps.params.begin(), t.ps.params.end(), s.params.begin());
    FitLists lists;
    ASSERT_TRUE(BuildLists(kModeKFit, t.ps.active, t.mem, s, lists));
    ASSERT_GT(s.arrowHead, 0);
    KineticEvaluator ev(lists);
    ev.mem = &t.mem;
    ev.layout = &t.layout;
    ev.fitMode = kModeKFit;
    long double chi2 = 0;
    ev.FillNormalEquations(s, s.params.data(), s.curvature, s.gradient.data(), chi2);
    for (long double damping : {0.0L, 1e-3L}) {
      const int n = s.nFree;
      std::vector<long double> fastStore((n + 1) * (n + 1)), plainStore((n + 1) * (n + 1));
      fitcore::Matrix fast(fastStore.data(), static_cast<int16_t>(n)), plain(plainStore.data(), static_cast<int16_t>(n));
      std::vector<long double> xf(static_cast<size_t>(n + 1)), xp(static_cast<size_t>(n + 1));
      for (int j = 1; j <= n; ++j) {
        for (int k = 1; k <= n; ++k) fast(j, k) = plain(j, k) = s.curvature(j, k);
        fast(j, j) *= 1 + damping;
        plain(j, j) *= 1 + damping;
        xf[static_cast<size_t>(j)] = xp[static_cast<size_t>(j)] = s.gradient[j];
      }
      bool singularFast = false, singularPlain = false;
      fitcore::arrowCounts() = {};
      fitcore::ArrowSolve(fast, static_cast<int16_t>(n), s.arrowHead, xf.data(), singularFast);
      fitcore::GaussJordan(plain, static_cast<int16_t>(n), xp.data(), singularPlain);
      EXPECT_EQ(singularFast, singularPlain);
      EXPECT_EQ(singularFast, c.singular);  // damping keeps a zero row zero
      if (singularPlain) continue;
      EXPECT_EQ(fitcore::arrowCounts().arrow, 1u);
      const long double tol = c.flags == seven ? 1e-9L : 1e-14L;
      for (int j = 1; j <= n; ++j) {
        EXPECT_NEAR(static_cast<double>(xf[static_cast<size_t>(j)]), static_cast<double>(xp[static_cast<size_t>(j)]),
                    static_cast<double>(tol * std::fabs(xp[static_cast<size_t>(j)])))
            << c.curves << " curves, position " << j;
        for (int k = 1; k <= n; ++k) {
          EXPECT_NEAR(static_cast<double>(fast(j, k)), static_cast<double>(plain(j, k)),
                      static_cast<double>(tol * std::sqrt(std::fabs(plain(j, j) * plain(k, k)))));
        }
      }
    }
  }
}

// A whole kFit through the arrow and through the plain elimination: the same steps, and the
// same parameters and chi-square to rounding.
TEST(KFit, ArrowAndPlainEliminationFitAlike) {
  std::vector<long double> result[2];
  long double chi2[2];
  int steps[2];
  for (int plain = 0; plain < 2; ++plain) {
    ClassRun t(30, 77);
    t.ps.ToKFit();
    fitcore::FitState& s = t.driver.fitter().state();
    std::copy(t.ps.params.begin(), t.ps.params.end(), s.params.begin());
    FitLists lists;
    ASSERT_TRUE(BuildLists(kModeKFit, t.ps.active, t.mem, s, lists));
    if (plain == 1) s.arrowHead = 0;
    KineticEvaluator ev(lists);
    ev.mem = &t.mem;
    ev.layout = &t.layout;
    ev.fitMode = kModeKFit;
    fitcore::Fitter fit(kParamCount, ev);
    std::copy(s.params.begin(), s.params.end(), fit.state().params.begin());
    fit.state().nFree = s.nFree;
    fit.state().order = s.order;
    fit.state().orderPos = s.orderPos;
    fit.state().arrowHead = s.arrowHead;
    fitcore::arrowCounts() = {};
    ASSERT_EQ(fit.RunFit(), fitcore::RunStatus::Converged);
    EXPECT_EQ(fitcore::arrowCounts().arrow > 0, plain == 0);
    result[plain].assign(fit.state().params.begin(), fit.state().params.end());
    chi2[plain] = fit.state().chi2;
    steps[plain] = fit.summary().steps;
  }
  EXPECT_EQ(steps[0], steps[1]);
  EXPECT_NEAR(static_cast<double>(chi2[0]), static_cast<double>(chi2[1]), 1e-12 * static_cast<double>(chi2[1]));
  for (size_t j = 1; j < result[0].size(); ++j) {
    EXPECT_NEAR(static_cast<double>(result[0][j]), static_cast<double>(result[1][j]), 1e-12 * std::fabs(static_cast<double>(result[1][j])))
        << j;
  }
}

// Trial points take chi-square alone and sum the normal equations only once accepted: step by
// step, the same outcomes and the same bits (parameters, chi-square, normal equations, the
// curves' shares, the kept exponentials) as whole evaluations at every trial point, in the kFit,
// the kFit with a background per curve (one window ending early: the constraint) and an eFit. A
// small start lambda makes some trial points fail.
TEST(KFit, TrialPointsSummedOnlyWhenAcceptedGiveTheSameBits) {
  struct Case {
    uint8_t mode;
    bool bg;
  };
  for (const Case& c : {Case{kModeKFit, false}, Case{kModeKFit, true}, Case{kModeEFit, false}}) {
    std::vector<long double> values[2];
    std::vector<fitcore::StepOutcome> outcomes[2];
    for (int defer = 0; defer < 2; ++defer) {
      ClassRun t(12, 5);
      t.mem.curve(2).fitTo = static_cast<int8_t>(t.layout.lastChan - 4);
      if (c.mode == kModeKFit) {
        t.ps.ToKFit();
      } else {
        t.ps.ToMode(c.mode);
      }
      fitcore::FitState lists0(c.bg ? kBgParamCount : kParamCount);
      std::copy(t.ps.params.begin(), t.ps.params.end(), lists0.params.begin());
      FitLists lists;
      ASSERT_TRUE(BuildLists(c.mode, t.ps.active, t.mem, lists0, lists, c.bg));
      KineticEvaluator ev(lists);
      ev.mem = &t.mem;
      ev.layout = &t.layout;
      ev.fitMode = c.mode;
      ev.curve = 3;
      ev.bgPerCurve = c.bg;
      ev.deferSums = defer == 1;
      fitcore::Fitter fit(lists0.n, ev);
      fitcore::FitState& s = fit.state();
      s.params = lists0.params;
      s.nFree = lists0.nFree;
      s.order = lists0.order;
      s.orderPos = lists0.orderPos;
      s.arrowHead = lists0.arrowHead;
      s.arrowBlock = lists0.arrowBlock;
      if (c.mode != kModeKFit) s.params[kinetics::kAmplitude] = 9e5L;
      fit.settings.startLambda = 1e-9f;
      s.lambda = -1;
      std::vector<long double>& v = values[defer];
      for (int step = 0; step < 12 && s.lambda <= 1e20; ++step) {
        fit.LmStep();
        outcomes[defer].push_back(fit.lastStep());
        v.insert(v.end(), {s.chi2, s.chi2Accepted, static_cast<long double>(s.lambda)});
        v.insert(v.end(), s.params.begin(), s.params.end());
        for (int j = 1; j <= s.nFree; ++j) {
          v.push_back(s.gradient[static_cast<size_t>(j)]);
          for (int k = 1; k <= s.nFree; ++k) v.push_back(s.curvature(j, k));
        }
        for (int k = 1; k <= t.mem.curveCount; ++k) v.push_back(t.mem.curve(k).globalChi2);
        const kinetics::Exponentials& e = ev.lastExponentials();
        v.insert(v.end(), {e.A1, e.L1, e.A2, e.L2});
      }
    }
    SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.bg);
    EXPECT_EQ(outcomes[0], outcomes[1]);
    // Trial points after a rejected one take chi-square alone.
    const auto& o = outcomes[1];
    EXPECT_NE(std::adjacent_find(o.begin(), o.end(),
                                 [](auto a, auto) { return a == fitcore::StepOutcome::Rejected; }),
              o.end());
    ASSERT_EQ(values[0].size(), values[1].size());
    for (size_t i = 0; i < values[0].size(); ++i) ASSERT_EQ(values[0][i], values[1][i]) << i;
  }
}

// The run shows itself through the plot seam: all curves before it, the models after steps that
// lowered chi-square (the curve being fitted in an eFit), the closing prompt before the results.
TEST(FitPlotSeam, StartProgressAndEndAroundTheResults) {
  struct Recorder : FitPlot {
    FakeIo* io = nullptr;
    std::string calls;
    std::vector<int> curves;
    size_t screenAtEnd = 99;
    bool ampsAtEnd = false;
    void Start(const CurveMemory&, const ParamState&) override { calls += "S"; }
    void Progress(const CurveMemory&, const long double*, uint8_t mode, int curve) override {
      if (calls.back() != 'P') calls += "P";
      curves.push_back(mode == kModeKFit ? 0 : curve);
    }
    void End(const CurveMemory& mem, const ParamState&) override {
      calls += "E";
      screenAtEnd = io->screen.size();
      ampsAtEnd = mem.curve(1).inKFit;
    }
  };
  struct PlotIo : FakeIo {
    FitPlot* plot = nullptr;
    FitPlot* Plot() override { return plot; }
  };
  ClassRun t(4);
  Recorder r;
  PlotIo io;
  r.io = &io;
  io.plot = &r;
  t.ps.ToKFit();
  t.ps.paramBackup = t.ps.params;
  ASSERT_EQ(t.driver.RunEFitOrKFit(t.mem, t.ps, io), FitOutcome::Converged);
  EXPECT_EQ(r.calls, "SPE");
  EXPECT_EQ(r.screenAtEnd, 0u);  // nothing written yet
  EXPECT_TRUE(r.ampsAtEnd);      // the curves have their amplitudes for the residuals
  for (int c : r.curves) EXPECT_EQ(c, 0);

  r.calls.clear();
  r.curves.clear();
  t.ps.ToMode(kModeEFit);
  t.ps.paramBackup = t.ps.params;
  ASSERT_EQ(t.driver.RunEFitOrKFit(t.mem, t.ps, io), FitOutcome::Converged);
  EXPECT_EQ(r.calls, "SPE");
  ASSERT_FALSE(r.curves.empty());
  EXPECT_EQ(r.curves.front(), 1);
  EXPECT_EQ(r.curves.back(), 4);
}

// A curve whose fit window holds no channel is left out with a line in the dump, and the others
// are fitted as usual.
TEST(KFit, CurveWithEmptyWindowIsLeftOut) {
  ClassRun t(8);
  t.mem.curve(3).fitFrom = 30;
  t.mem.curve(3).fitTo = 29;
  ASSERT_EQ(t.KFit(), FitOutcome::Converged) << t.io.dump;
  EXPECT_EQ(t.driver.fitter().state().nFree, 4 + 7);
  EXPECT_NE(t.io.dump.find("    1/3: kein Kanal im Fitbereich, nicht gefittet\r\n"), std::string::npos) << t.io.dump;
  EXPECT_EQ(t.io.screen.find("    1/3 "), std::string::npos);
  EXPECT_NE(t.io.screen.find("    1/4 "), std::string::npos);
  // Each curve that took part keeps its fitted amplitude (the list may be reordered later).
  for (int c = 1; c <= 8; ++c) {
    EXPECT_EQ(t.mem.curve(c).inKFit, c != 3) << c;
    EXPECT_EQ(t.mem.curve(c).kFitAmp, c != 3 ? t.ps.params[static_cast<size_t>(AmplitudeEntry(c))] : 0) << c;
  }
  EXPECT_GT(t.mem.curve(4).kFitAmp, 0);

  ClassRun e(3);
  e.mem.curve(2).fitFrom = 30;
  e.mem.curve(2).fitTo = 29;
  EXPECT_EQ(e.EFit(), FitOutcome::Converged);
  EXPECT_EQ(e.mem.curve(2).singleChi2, 0);
  EXPECT_GT(e.mem.curve(3).singleChi2, 0);
  EXPECT_NE(e.io.dump.find("    1/2: kein Kanal im Fitbereich, nicht gefittet\r\n"), std::string::npos);
}

// Nothing marked: chi-square stays 0, the run ends with the fitter's message under the fit's
// label, no table.
TEST(KFit, NoCurveMarked) {
  ClassRun t(3);
  for (int c = 1; c <= 3; ++c) t.mem.curve(c).toBeFitted = false;
  EXPECT_EQ(t.KFit(), FitOutcome::Failed);
  EXPECT_FALSE(t.ps.kFitValid);
  EXPECT_EQ(t.io.screen, "kFit: Schrittweite ging gegen Null ohne Erfolg\r\n");
  EXPECT_EQ(t.io.dump, t.io.screen);
  EXPECT_EQ(t.io.was, "");
  EXPECT_FALSE(t.driver.covariance().valid);
  for (int c = 1; c <= 3; ++c) EXPECT_FALSE(t.mem.curve(c).inKFit) << c;
}

// A kFit that converges on data that cannot determine its parameters is no success: the line
// names them, was.txt gets no record (never an uncertainty of 0), the outcome says so. Data that
// do determine them, with a parameter whose value is near zero (aS, truly 0), pass.
TEST(KFit, ParametersTheDataDoNotDetermineAreNamed) {
  struct Case {
    const char* what;
    int curves;
    bool oneConcentration;  // every curve at [R] = 1e13/cm^3, no scavenger
    bool upperStart;  // a0, k1, K23, k3 at the upper ends of the start-value screen
    FlagSet flags;
    const char* line;  // "": determined
  };
  const FlagSet four{false, true, true, false, true, true, false, false, true, false};
  const FlagSet withAS{false, true, true, true, true, true, false, false, true, false};
  const Case cases[] = {
      // a0 and k1 R cannot be told apart: correlations of +-1.
      {"one concentration", 10, true, false, four, "kFit: Parameter nicht bestimmt: a0 k1 K23 k3\r\n"},
      // Two exponentials give three numbers for four rates: the covariance is not positive.
      {"one decay", 1, true, false, four, "kFit: Parameter nicht bestimmt: a0 k1 K23 k3\r\n"},
      // The fit runs to where the adduct is gone at once: errors of 1e5 to 1e10 times the values.
      {"upper start", 11, false, true, four, "kFit: Parameter nicht bestimmt: k1 K23 k3\r\n"},
      {"determined", 22, false, false, withAS, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClassRun t(c.curves, 2);
    if (c.oneConcentration) {
      sim::SimulateClass(t.mem, t.layout, c.curves, 3, sim::kTruth, [](int, float& R, float& S) {
        R = 1e13f;
        S = 0;
      });
    }
    if (c.upperStart) {
      for (int k : {1, 2, 4, 5}) t.ps.params[static_cast<size_t>(k)] = kRateHigh[static_cast<size_t>(k)];
    }
    t.ps.other = c.flags;
    const FitOutcome r = t.KFit();
    const std::string line = c.line;
    EXPECT_EQ(r, line.empty() ? FitOutcome::Converged : FitOutcome::Undetermined) << c.what << "\n" << t.io.screen;
    EXPECT_TRUE(t.ps.kFitValid) << c.what;  // converged: the model curves are there to be shown
    EXPECT_EQ(t.io.screen, t.io.dump) << c.what;
    if (line.empty()) {
      EXPECT_EQ(t.io.screen.find("nicht bestimmt"), std::string::npos) << c.what;
      EXPECT_NE(t.io.was, "") << c.what;
    } else {
      ASSERT_GE(t.io.screen.size(), line.size()) << c.what;
      EXPECT_EQ(t.io.screen.substr(t.io.screen.size() - line.size()), line) << c.what << "\n" << t.io.screen;
      EXPECT_EQ(t.io.was, "") << c.what;
    }
  }
}

// The eFit after a kFit shows no errors: they belong to the kFit that just converged only.
TEST(EFit, FitsEachCurveAndShowsNoErrorsOfAnEarlierKFit) {
  ClassRun t(4);
  ASSERT_EQ(t.KFit(), FitOutcome::Converged);
  const auto kFitParams = t.ps.params;
  t.io = FakeIo{};
  ASSERT_EQ(t.EFit(), FitOutcome::Converged) << t.io.dump;
  EXPECT_EQ(t.ps.params, kFitParams);  // every curve starts from the start values, which stay
  EXPECT_NE(t.io.screen.find("eFit:  (freie) Startwerte jeweils:\r\n"), std::string::npos);
  EXPECT_EQ(t.io.screen.find("("), t.io.screen.find("(freie)"));
  EXPECT_NE(t.io.screen.find("()"), std::string::npos);
  EXPECT_EQ(t.io.wahn3, "keine Lust mehr\r\nkeine Lust mehr\r\nkeine Lust mehr\r\nkeine Lust mehr\r\n");
  for (int c = 1; c <= 4; ++c) {
    const CurveEntry& e = t.mem.curve(c);
    EXPECT_GT(e.singleChi2, 0);
    EXPECT_NEAR(static_cast<double>(e.curveParams[kI1] + e.curveParams[kI2]), 1e6, 2e4) << c;
  }
  // The w0 curve (no reactant) is fitted with a0 and I12: one exponential at a0.
  EXPECT_NEAR(static_cast<double>(t.mem.curve(1).curveParams[kW1]), 5.0, 0.5);
  EXPECT_EQ(t.mem.curve(1).curveParams[kI2], 0);
}

TEST(EFit, RefusesFiveFreeParameters) {
  ClassRun t(2);
  t.ps.active = {false, true, true, false, true, true, false, false, true, false};
  EXPECT_EQ(t.EFit(), FitOutcome::Refused);
  EXPECT_EQ(t.io.esc, kTooManyFree);
  EXPECT_EQ(t.io.dump, "");
  EXPECT_EQ(t.mem.curve(1).singleChi2, 0);
}

// The ug fit runs its eFit without the dump and corrects only the curves whose eFit converged
// in this run: a curve whose eFit fails keeps its data although it was fitted before.
TEST(UgFit, CorrectsOnlyCurvesFittedJustNow) {
  // Fast decays, so that every curve has a tail.
  const std::array<long double, 8> fast{0, 300, 2.5e-11L, 0, 3e-14L, 1000, 2e-14L, 0};
  ClassRun t(4);
  sim::SimulateClass(t.mem, t.layout, 4, 7, fast);
  for (int k = 1; k <= 7; ++k) t.ps.params[static_cast<size_t>(k)] = fast[static_cast<size_t>(k)];
  t.mem.curve(2).singleChi2 = 50;  // an earlier eFit
  t.mem.curve(2).curveParams = {300, 0, 0, 1e6L, 300, 0, 0};
  t.mem.curve(2).curveParams[kI1] = 0;  // amplitude 0: no derivative, every step singular
  const float bg2 = t.mem.curve(2).decay.bgRate;
  t.ps.ToMode(kModeUg);
  EXPECT_EQ(t.driver.RunUgFit(t.mem, t.ps, t.io), FitOutcome::Failed);
  EXPECT_EQ(t.ps.fitMode, kModeEFit);
  EXPECT_EQ(t.mem.curve(2).decay.bgRate, bg2);
  EXPECT_EQ(t.io.dump.find("   1/2:"), std::string::npos) << t.io.dump;
  EXPECT_EQ(t.io.dump.find("eFit:"), std::string::npos);
  for (int c : {1, 3, 4}) {
    EXPECT_NE(t.io.dump.find("   1/" + std::to_string(c) + ": ugKorr="), std::string::npos) << t.io.dump;
  }
  EXPECT_NE(t.io.screen.find("eFit:"), std::string::npos);
}

// kFit recovers the rate parameters of simulated classes within three standard errors in at
// least 95 of 100 seeds, from the built-in start point.
void Recovery(int curves) {
  int within[8] = {}, converged = 0;
  const int seeds = 100;
  for (int seed = 1; seed <= seeds; ++seed) {
    ClassRun t(curves, static_cast<uint32_t>(1000 * seed));
    if (t.KFit() != FitOutcome::Converged) continue;
    ++converged;
    for (int k : {1, 2, 4, 5}) {
      const long double err = StandardError(t.driver.covariance(), k);
      const long double miss = std::fabs(t.ps.params[static_cast<size_t>(k)] - sim::kTruth[static_cast<size_t>(k)]);
      if (err > 0 && miss < 3 * err) ++within[k];
    }
  }
  EXPECT_GE(converged, 95);
  for (int k : {1, 2, 4, 5}) EXPECT_GE(within[k], 95) << "parameter " << k;
}

TEST(KFitRecovery, Class20) { Recovery(20); }
TEST(KFitRecovery, Class69) { Recovery(69); }

}  // namespace
}  // namespace multifit
