// Levenberg-Marquardt engine for weighted least squares, shared by both fit programs.
//
//   struct MyModel : fitcore::Evaluator { void FillNormalEquations(...) override; };
//   MyModel model;
//   fitcore::Fitter fit(7, model);          // capacity 7 (decayfit) or 76 (multifit)
//   fit.state().params[1] = ...; fit.state().freigabe[1] = 1; ...
//   fitcore::BuildOrder(fit.state(), 7);
//   fitcore::RunStatus st = fit.RunFit();   // fitcore::RunMessage(st): the text for the screen
//   bool errorsOk = fit.CovarianceStep();   // state().covariance() of the free parameters
//   fitcore::ExpandToFullOrder(fit.state(), 7);
//
// Key polling, tones and display updates reach the engine through FitHooks.
//
// The contract between the engine and an evaluator:
// - The evaluator fills chi2, grad[1..nFree] and the whole nFree block of m, in the compact order
//   s.order (ClearNormalEquations, then the lower triangle and diagonal, which the kernels of
//   fitcore/normaleq.h sum from derivative columns, then MirrorLowerTriangle).
// - It runs with every exception masked and with the flags the engine tracks (invalid,
//   divide-by-zero, overflow, underflow) clear, and it may leave any of them raised.
// - Invalid, divide-by-zero or overflow mean the point cannot be evaluated: at the start of a run
//   the run ends (RunStatus::BadStart), at a trial point the step fails (lambda times 10).
//   Underflow alone is no fault. The engine clears the tracked flags after each evaluation.
// - Values kept as two doubles (splitreal.h) are exact only inside the normal range of doubles,
//   and a split whose underflow or overflow goes unnoticed loses bits: keep such columns in
//   fitcore::DerivativeColumns, which repeats the fill in extended columns when a split raised a
//   flag. The tracked flags are clear before each solution too (cleared at the start of a step
//   and by the check after each evaluation), so the split cells of the Gauss-Jordan elimination
//   see only flags of the damping and of the elimination itself.
// The caller's floating-point environment is restored after every step.
#pragma once
#include <cstdint>
#include <string>

#include "fitcore/fitstate.h"

namespace fitcore {

class Evaluator {
 public:
  virtual ~Evaluator() = default;
  // For the parameter vector p[1..n]: chi2, m and grad as the contract above says.
  virtual void FillNormalEquations(const FitState& s, const long double* p, Matrix m, long double* grad,
                                   long double& chi2) = 0;
  // Optional, for trial points, where only chi-square decides: TrialChi2 sets chi2 alone at p
  // and returns true, keeping what AssembleTrial needs to fill m and grad for that point. The two
  // give the bits FillNormalEquations gives, and together raise its faults; TrialChi2 raises a
  // fault only where FillNormalEquations would. The default returns false: the engine then calls
  // FillNormalEquations.
  virtual bool TrialChi2(const FitState& /*s*/, const long double* /*p*/, long double& /*chi2*/) { return false; }
  virtual void AssembleTrial(const FitState& /*s*/, Matrix /*m*/, long double* /*grad*/) {}
  // True when keeping what AssembleTrial needs costs nothing: the engine then takes TrialChi2 at
  // every trial point, not only after a step that raised lambda.
  virtual bool TrialChi2Always() const { return false; }
};

class FitHooks {
 public:
  virtual ~FitHooks() = default;
  virtual void Progress() {}                       // after a step that lowered chi-square
  virtual void BlankKey() {}                       // blank pressed during a run
  virtual bool PollKey(uint8_t& /*ch*/) { return false; }  // non-blocking; the key's character (0 = extended)
  virtual void Tone(int /*hz*/, int /*ms*/) {}     // sound for ms milliseconds
  virtual void SoundOff() {}
};

struct FitSettings {
  float startLambda = 0.001f;
  float limit = 0.2f;  // a run ends on an accepted decrease of chi-square below this
};

enum class StepOutcome : uint8_t { None, StartFailed, Accepted, Rejected, Failed, Covariance };
// How a run ended: the stop rule met, the start point not evaluable, lambda beyond 1e20 (no step
// lowers chi-square any more), or a key other than blank. A key read in the step that met the
// stop rule still counts as Aborted.
enum class RunStatus : uint8_t { NotRun, Converged, BadStart, StepToZero, Aborted };

struct FitSummary {
  RunStatus status = RunStatus::NotRun;
  int steps = 0;        // LmStep calls since the last run began (a covariance step adds one)
  int evaluations = 0;  // evaluator calls of the last run
  int accepted = 0;
  long double chi2 = 0;
  double lambda = 0;
};

class Fitter {
 public:
  Fitter(int16_t capacity, Evaluator& evaluator, FitHooks* hooks = nullptr);

  FitState& state() { return s_; }
  const FitState& state() const { return s_; }
  void setHooks(FitHooks* hooks) { hooks_ = hooks != nullptr ? hooks : &noHooks_; }
  FitSettings settings;

  void LmStep();            // one step on state(), reading and writing state().lambda
  RunStatus RunFit();       // iterates LmStep until the stop rule or a failure
  bool CovarianceStep();    // lambda := 0, one step; false when the standard errors are unavailable
  StepOutcome lastStep() const { return last_; }
  const FitSummary& summary() const { return summary_; }

 private:
  bool evaluate(const long double* p, Matrix m, long double* grad, long double& chi2);
  bool evaluateTrial();

  FitState s_;
  Evaluator& ev_;
  FitHooks noHooks_;
  FitHooks* hooks_;
  std::vector<long double> rhs_, trialGrad_;
  std::vector<long double> diag_;  // the curvature's diagonal while a damped arrow step runs on it
  StepOutcome last_ = StepOutcome::None;
  FitSummary summary_;
};

}  // namespace fitcore
