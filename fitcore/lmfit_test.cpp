/*
 * Drives the fit engine with an evaluator that replays listed chi-square values, so each accept,
 * reject, failure and stop follows from numbers written in the test. Table cases take RunFit to
 * its end; the later tests mostly look at the state that LmStep or CovarianceStep leaves. Each
 * test sets the free-parameter flags and calls BuildOrder before stepping, because the engine
 * reads nFree and order. The covariance tests first finish a run to have a curvature to invert.
 */
#include "fitcore/lmfit.h"
#include "fitcore/runmessage.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <deque>
#include <string>
#include <vector>

namespace fitcore {
namespace {

// Returns scripted chi-square values, one per call, with an identity curvature and unit gradient.
// A value of -1 raises an overflow in the evaluation; past the script's end the last value repeats.
class ScriptedEvaluator : public Evaluator {
 public:
  std::vector<long double> script;
  long double diag = 1.0L;
  // Also the index into the script: TrialChi2 is not overridden, so the start point and each trial
  // point take one value through FillNormalEquations.
  int calls = 0;
  void FillNormalEquations(const FitState& s, const long double*, Matrix m, long double* grad,
                           long double& chi2) override {
    ClearNormalEquations(m, grad, s.nFree);
    for (int j = 1; j <= s.nFree; ++j) {
      m(j, j) = diag;
      grad[j] = 1.0L;
    }
    MirrorLowerTriangle(m, s.nFree);
    // The script needs at least one value: size() - 1 wraps round for an empty one.
    const size_t at = std::min<size_t>(calls++, script.size() - 1);
    chi2 = script[at];
    if (chi2 == -1.0L) {
      // volatile keeps the doubling for run time, where it raises the overflow flag. The flag
      // fails the evaluation, whatever value is left in chi2.
      volatile long double big = LDBL_MAX;
      chi2 = big * 2;
    }
  }
};

class RecordingHooks : public FitHooks {
 public:
  std::deque<int> keys;  // one entry per poll; -1 = no key waiting
  std::string log;
  void Progress() override { log += "P"; }
  void BlankKey() override { log += "B"; }
  bool PollKey(uint8_t& ch) override {
    if (keys.empty()) return false;
    const int k = keys.front();
    keys.pop_front();
    // An entry of -1 turns into 255 here, but the false return makes the engine ignore it; 0 does
    // count as a key.
    ch = static_cast<uint8_t>(k);
    return k >= 0;
  }
  void Tone(int hz, int ms) override { log += "[" + std::to_string(hz) + "/" + std::to_string(ms) + "]"; }
  void SoundOff() override { log += "."; }
};

// A widened float, not 0.2L: the exact-limit case must give the same bits as old - limit in
// RunFit.
const long double kLimit = 0.2f;  // the limit as the engine sees it

struct RunCase {
  const char* name;
  int nFree;
  std::vector<long double> script;  // start value, then one trial value per step
  std::vector<int> keys;
  std::string message;
  int steps;
  int accepted;
  const char* tones = nullptr;  // default: the short tone only when the run did not converge
};

std::ostream& operator<<(std::ostream& os, const RunCase& c) { return os << c.name; }

const std::string kCrLf = "\r\n";

// Lambda starts at 0.001f, slightly above 0.001, so 23 tenfold rises take it just past 1e20. The
// shortest convergence needs three steps: 100 to 90 is the first step and cannot end the run, 90
// to 89.9 is small but follows a big drop, and 89.9 to 89.8 ends it.
std::vector<RunCase> runCases() {
  const long double a = 100.0L;
  return {
      {"no free parameter: 23 rejections", 0, {a}, {}, kMsgStepToZero + kCrLf, 23, 0},
      {"equal chi-square is rejected", 1, {a, a}, {}, kMsgStepToZero + kCrLf, 23, 0},
      {"overflowing start point", 1, {-1.0L}, {}, kMsgBadStart + kCrLf, 1, 0},
      {"shortest converging run", 1, {a, 90, 89.9L, 89.8L}, {}, "", 3, 3},
      // 90 -> 80 is a big drop; 79.9 is then not an end; a decrease of exactly limit is no end.
      {"decrease of exactly limit", 1, {a, 90, 80, 79.9L, 79.9L - kLimit, 79.9L - kLimit - 0.1L}, {}, "", 5, 5},
      {"decrease just below limit after a big drop", 1, {a, 90, 80, 79.9L, 79.8L}, {}, "", 4, 4},
      {"failed trial evaluation is a rejection", 1, {a, 90, -1.0L, 89.9L, 89.8L}, {}, "", 4, 3},
      {"other key ends the run", 1, {a, 90, 80, 70}, {-1, -1, 'x'}, kMsgAborted + kCrLf, 3, 3},
      {"extended key ends the run", 1, {a, 90, 80, 70}, {0}, kMsgAborted + kCrLf, 1, 1},
      // A key read in the converging step still ends the message with CR LF.
      {"key in the converging step", 1, {a, 90, 89.9L, 89.8L}, {-1, -1, 'q'}, kMsgAborted + kCrLf, 3, 3,
       "[77/77]."},
      {"blanks never end the run", 1, {a, 90, 89.9L, 89.8L}, {' ', ' ', ' '}, "", 3, 3},
      // A start above the 9e99 placeholder whose first step is rejected is no convergence.
      {"start chi-square above 9e99", 1, {1e100L, 1e100L, 2e99L, 100, 99.9L, 99.8L}, {}, "", 5, 4},
  };
}

class RunFitTable : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunFitTable, MessageStepsAndParameters) {
  const RunCase& c = GetParam();
  ScriptedEvaluator ev;
  ev.script = c.script;
  RecordingHooks hooks;
  hooks.keys.assign(c.keys.begin(), c.keys.end());
  Fitter fit(7, ev, &hooks);
  FitState& s = fit.state();
  for (int j = 1; j <= 7; ++j) {
    s.params[j] = j;
    s.freigabe[j] = j <= c.nFree;
  }
  BuildOrder(s, 7);
  const RunStatus status = fit.RunFit();
  const std::string msg = RunMessage(status);
  EXPECT_EQ(msg, c.message);
  EXPECT_EQ(status, fit.summary().status);
  EXPECT_EQ(fit.summary().steps, c.steps);
  EXPECT_EQ(fit.summary().accepted, c.accepted);
  EXPECT_EQ(fit.summary().status == RunStatus::Converged, c.message.empty());
  // Each accepted step adds the unit step (gradient 1, identity curvature damped by 1 + lambda).
  if (c.accepted == 0) {
    EXPECT_EQ(s.params[1], 1.0L);
  } else {
    EXPECT_GT(s.params[1], 1.0L);
  }
  for (int j = 2; j <= 7; ++j) EXPECT_EQ(s.params[j], j) << j;
  // The 3333 Hz tone depends on the stop rule, not on the status: a key in the converging step
  // gives Aborted without it, hence the override in that case.
  const std::string tones = c.tones != nullptr ? c.tones : c.message.empty() ? "[77/77]." : "[77/77][3333/33].";
  EXPECT_EQ(hooks.log.substr(hooks.log.size() - tones.size()), tones);
  EXPECT_EQ(std::count(hooks.log.begin(), hooks.log.end(), 'B'), std::count(c.keys.begin(), c.keys.end(), ' '));
}

INSTANTIATE_TEST_SUITE_P(Engine, RunFitTable, ::testing::ValuesIn(runCases()));

TEST(LmStep, LambdaGrowsTenfoldPerRejectionAndShrinksOnAcceptance) {
  ScriptedEvaluator ev;
  ev.script = {100, 100, 90};
  Fitter fit(7, ev);
  FitState& s = fit.state();
  s.freigabe[1] = 1;
  BuildOrder(s, 7);
  s.lambda = -1;
  fit.LmStep();  // start point, then an equal trial: rejected
  EXPECT_EQ(fit.lastStep(), StepOutcome::Rejected);
  // Exact equality holds because the rise is computed in double, as in the engine; the fall
  // checked below goes through long double and is then rounded to double.
  EXPECT_EQ(s.lambda, 10.0 * static_cast<double>(0.001f));
  fit.LmStep();
  EXPECT_EQ(fit.lastStep(), StepOutcome::Accepted);
  EXPECT_EQ(s.lambda, static_cast<double>(0.1L * (10.0 * static_cast<double>(0.001f))));
  EXPECT_EQ(s.chi2Accepted, 90);
}

TEST(LmStep, AcceptedStepExchangesTheMatrices) {
  ScriptedEvaluator ev;
  ev.script = {100, 90};
  Fitter fit(7, ev);
  FitState& s = fit.state();
  s.freigabe[1] = 1;
  BuildOrder(s, 7);
  // Matrix is a handle, passed by value and written through, so this copy still names the first
  // storage after the swap has made it work.
  const Matrix before = s.curvature;
  fit.LmStep();
  EXPECT_EQ(fit.lastStep(), StepOutcome::Accepted);
  EXPECT_TRUE(s.work == before);
}

// The start evaluation overflows in every case; the caller's rounding, flags and traps come back.
TEST(LmStep, RestoresTheCallersFloatingPointEnvironment) {
  struct Case {
    const char* name;
    int round;
    int flagsBefore;
    int traps;
  };
  const Case cases[] = {
      {"rounding toward zero", FE_TOWARDZERO, 0, 0},
      {"flags of the caller", FE_TONEAREST, FE_INEXACT | FE_UNDERFLOW, 0},
      {"overflow trapping outside the step", FE_TONEAREST, FE_INEXACT, FE_OVERFLOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEvaluator ev;
    ev.script = {-1.0L};
    Fitter fit(7, ev);
    FitState& s = fit.state();
    s.freigabe[1] = 1;
    BuildOrder(s, 7);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(c.flagsBefore);
    std::fesetround(c.round);
    // If the step left the trap on, the overflow would stop the process with SIGFPE. On x86-64
    // this case also takes the feholdexcept path, while the other two save only the flags.
    if (c.traps != 0) feenableexcept(c.traps);
    const std::string message = RunMessage(fit.RunFit());
    const int traps = fegetexcept();
    if (c.traps != 0) fedisableexcept(c.traps);
    EXPECT_EQ(std::fegetround(), c.round) << c.name;
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), c.flagsBefore) << c.name;
    EXPECT_EQ(traps, c.traps) << c.name;
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(message, std::string(kMsgBadStart) + "\r\n") << c.name;
    // The step returned before taking startLambda, and the failed evaluation wrote to
    // chi2Accepted, so lambda and chi2 keep what RunFit set at its beginning.
    EXPECT_EQ(s.lambda, -1) << c.name;
    EXPECT_EQ(s.chi2, 9e99L) << c.name;
  }
}

TEST(CovarianceStep, InverseOfTheUndampedCurvature) {
  ScriptedEvaluator ev;
  ev.script = {100, 90, 89.9L, 89.8L};
  ev.diag = 4.0L;
  Fitter fit(7, ev);
  FitState& s = fit.state();
  s.freigabe[2] = s.freigabe[5] = 1;
  BuildOrder(s, 7);
  ASSERT_EQ(RunMessage(fit.RunFit()), "");
  EXPECT_TRUE(fit.CovarianceStep());
  EXPECT_EQ(s.lambda, 0);
  // In compact order rows 1 and 2 stand for parameters 2 and 5; undamped, each entry is 1/4.
  // ExpandToFullOrder then moves them to their own indices.
  EXPECT_EQ(s.covariance()(1, 1), 0.25L);
  EXPECT_EQ(s.covariance()(2, 2), 0.25L);
  ExpandToFullOrder(s, 7);
  EXPECT_EQ(s.covariance()(2, 2), 0.25L);
  EXPECT_EQ(s.covariance()(5, 5), 0.25L);
  EXPECT_EQ(s.covariance()(1, 1), 0.0L);
  EXPECT_EQ(s.curvature(5, 5), 4.0L);
}

TEST(CovarianceStep, SingularBlockLeavesLambdaAndChi2AndReportsNoErrors) {
  ScriptedEvaluator ev;
  ev.script = {100, 90, 89.9L, 89.8L};
  Fitter fit(7, ev);
  FitState& s = fit.state();
  s.freigabe[1] = 1;
  BuildOrder(s, 7);
  ASSERT_EQ(RunMessage(fit.RunFit()), "");
  // With lambda 0 the step calls no evaluator, so the solution works on this edited entry.
  s.curvature(1, 1) = 0.0L;
  EXPECT_FALSE(fit.CovarianceStep());
  EXPECT_EQ(fit.lastStep(), StepOutcome::Failed);
  // The failure path multiplies lambda by ten, which leaves 0, and resets chi2 to the accepted
  // value.
  EXPECT_EQ(s.lambda, 0);
  EXPECT_EQ(s.chi2, 89.8L);
}

// The inverse of -2 is -0.5: the solution itself succeeds, so the outcome is Covariance, and only
// the diagonal check in CovarianceStep returns false.
TEST(CovarianceStep, NegativeDiagonalReportsNoErrors) {
  ScriptedEvaluator ev;
  ev.script = {100, 90, 89.9L, 89.8L};
  Fitter fit(7, ev);
  FitState& s = fit.state();
  s.freigabe[1] = 1;
  BuildOrder(s, 7);
  ASSERT_EQ(RunMessage(fit.RunFit()), "");
  s.curvature(1, 1) = -2.0L;
  EXPECT_FALSE(fit.CovarianceStep());
  EXPECT_EQ(fit.lastStep(), StepOutcome::Covariance);
}

}  // namespace
}  // namespace fitcore
