// Levenberg-Marquardt engine for weighted least squares, shared by both fit programs.
//
//   struct MyModel : fitcore::Evaluator { void FillNormalEquations(...) override; };
//   MyModel model;
//   fitcore::Fitter fit(7, model);          // capacity 7 (decayfit) or 76 (multifit)
//   fit.state().params[1] = ...; fit.state().freigabe[1] = 1; ...
//   fitcore::BuildOrder(fit.state(), 7);
//   std::string msg = fit.RunFit();         // empty = converged; else the German text + CR LF
//   bool errorsOk = fit.CovarianceStep();   // trial: covariance of the free parameters
//   fitcore::ExpandToFullOrder(fit.state(), 7);
//
// Steps mask floating-point exceptions and test invalid, divide-by-zero and overflow after each
// evaluation and each solution; the caller's environment is restored on every path.
// Key polling, tones and display updates reach the engine through FitHooks.
#pragma once
#include <cstdint>
#include <string>

#include "fitcore/fitstate.h"

namespace fitcore {

inline constexpr const char* kMsgBadStart = "schlechte Startwerte oder falsche Freigaben";
inline constexpr const char* kMsgStepToZero = "Schrittweite ging gegen Null ohne Erfolg";
inline constexpr const char* kMsgAborted = "Abbruch von Hand (keypressed)";

class Evaluator {
 public:
  virtual ~Evaluator() = default;
  // For the parameter vector p[1..n]: chi2, the lower triangle and diagonal of the nFree block of
  // m and grad[1..nFree], in the compact order s.order (use ClearNormalEquations first and
  // MirrorLowerTriangle last).
  virtual void FillNormalEquations(const FitState& s, const long double* p, Matrix m, long double* grad,
                                   long double& chi2) = 0;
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
  std::string RunFit();     // iterates LmStep until the stop rule or a failure
  bool CovarianceStep();    // lambda := 0, one step; false when the standard errors are unavailable
  StepOutcome lastStep() const { return last_; }
  const FitSummary& summary() const { return summary_; }

 private:
  bool evaluate(const long double* p, Matrix m, long double* grad, long double& chi2);

  FitState s_;
  Evaluator& ev_;
  FitHooks noHooks_;
  FitHooks* hooks_;
  std::vector<long double> rhs_, trialGrad_;
  StepOutcome last_ = StepOutcome::None;
  FitSummary summary_;
};

}  // namespace fitcore
