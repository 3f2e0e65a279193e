#include "fitcore/lmfit.h"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "fitcore/arrow.h"

namespace fitcore {

namespace {

constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Masks all exceptions and clears the flags for the lifetime of a step; restores the caller's
// environment after.
//
// On x86-64 with every exception masked already (the usual case) only the flags are saved and
// cleared, through the x87 status word and the SSE control register: a full save and restore of
// the environment (feholdexcept and fesetenv, as on other processors) costs about three times as
// much. The caller's x87 flags come back as SSE flags, which the <cfenv> functions report alike
// (both sets are or-ed).
class MaskedFloatingPoint {
 public:
  MaskedFloatingPoint() {
#if defined(__x86_64__)
    uint16_t control;
    asm volatile("fnstcw %0" : "=m"(control) : : "memory");
    csr_ = _mm_getcsr();
    fast_ = (control & kX87Masks) == kX87Masks && (csr_ & kSseMasks) == kSseMasks;
    if (fast_) {
      uint16_t status;
      asm volatile("fnstsw %0" : "=a"(status) : : "memory");
      x87Flags_ = status & kFlags;
      asm volatile("fnclex" : : : "memory");
      if ((csr_ & kFlags) != 0) _mm_setcsr(csr_ & ~kFlags);
      return;
    }
#endif
    feholdexcept(&saved_);
  }
  ~MaskedFloatingPoint() {
#if defined(__x86_64__)
    if (fast_) {
      asm volatile("fnclex" : : : "memory");
      _mm_setcsr(csr_ | x87Flags_);
      return;
    }
#endif
    fesetenv(&saved_);
  }
  MaskedFloatingPoint(const MaskedFloatingPoint&) = delete;
  MaskedFloatingPoint& operator=(const MaskedFloatingPoint&) = delete;

 private:
  fenv_t saved_{};
#if defined(__x86_64__)
  static constexpr unsigned kFlags = 0x3F;       // the six exception flags, both units
  static constexpr unsigned kX87Masks = 0x3F;    // x87 control word: the six masks
  static constexpr unsigned kSseMasks = 0x1F80;  // SSE control register: the six masks
  unsigned csr_ = 0;
  unsigned x87Flags_ = 0;
  bool fast_ = false;
#endif
};

// True when one of the three faults is among the sticky flags; clears the flags that matter to
// the engine and its evaluators (inexact alone is always up and costs a full environment write).
bool takeFault() {
  constexpr int kTracked = kFaults | FE_UNDERFLOW;
  const int raised = fetestexcept(kTracked);
  if (raised != 0) feclearexcept(kTracked);
  return (raised & kFaults) != 0;
}

}  // namespace

Fitter::Fitter(int16_t capacity, Evaluator& evaluator, FitHooks* hooks)
    : s_(capacity), ev_(evaluator), hooks_(hooks != nullptr ? hooks : &noHooks_),
      rhs_(capacity + 1, 0.0L), trialGrad_(capacity + 1, 0.0L), diag_(capacity + 1, 0.0L) {}

bool Fitter::evaluate(const long double* p, Matrix m, long double* grad, long double& chi2) {
  ++summary_.evaluations;
  ev_.FillNormalEquations(s_, p, m, grad, chi2);
  return !takeFault();
}

// The trial point. After a step that raised lambda (rejected trial points tend to come in runs,
// as at the end of a run that stops on lambda) chi-square first, where the evaluator can give it
// alone, and the normal equations only when it is lower than the accepted one. Otherwise the whole
// evaluation: most trial points are accepted, and keeping the parts costs more than it saves
// there, unless the evaluator keeps them for nothing (TrialChi2Always). A fault of the assembly fails the step as a fault of the whole evaluation would; a
// rejected point whose assembly would have faulted is rejected, which leaves the same state.
bool Fitter::evaluateTrial() {
  FitState& s = s_;
  const bool afterRise = last_ == StepOutcome::Rejected || last_ == StepOutcome::Failed;
  if (!(afterRise || ev_.TrialChi2Always()) || !ev_.TrialChi2(s, s.trialParams.data(), s.chi2)) {
    return evaluate(s.trialParams.data(), s.work, trialGrad_.data(), s.chi2);
  }
  ++summary_.evaluations;
  if (takeFault()) return false;
  if (!(s.chi2 < s.chi2Accepted)) return true;
  ev_.AssembleTrial(s, s.work, trialGrad_.data());
  return !takeFault();
}

void Fitter::LmStep() {
  MaskedFloatingPoint masked;
  ++summary_.steps;
  FitState& s = s_;
  const int nFree = s.nFree;

  if (s.lambda < 0) {
    if (!evaluate(s.params.data(), s.curvature, s.gradient.data(), s.chi2Accepted)) {
      last_ = StepOutcome::StartFailed;
      return;
    }
    s.lambda = settings.startLambda;
    for (int j = 1; j <= s.n; ++j) s.trialParams[j] = s.params[j];
  }

  const long double damping = 1.0L + static_cast<long double>(s.lambda);
  const auto dampedCopy = [&] {
    for (int j = 1; j <= nFree; ++j) {
      const long double* from = s.curvature.row(j);
      long double* to = s.work.row(j);
      // A plain byte copy: the 80-bit loads and stores of an element-wise copy are slow here.
      std::memcpy(to + 1, from + 1, static_cast<size_t>(nFree) * sizeof(long double));
      to[j] *= damping;
      rhs_[j] = s.gradient[j];
    }
  };

  // The tracked flags are clear here: the step began with them clear and each evaluation's check
  // clears them (the contract in lmfit.h). Only the damping may raise one, for a diagonal entry at
  // the end of the range, which split cells refuse anyway; the check after the solution sees it.
  // A damped step needs only the solution: work is overwritten by the trial evaluation. An
  // arrow's solution reads the matrix without writing it, so it runs on the curvature itself,
  // damped on the diagonal and restored after (the copy of a large block costs more than the
  // solution); where it would hand over to the plain elimination, on the damped copy as before.
  bool singular = false;
  bool solved = false;
  if (s.lambda != 0 && s.arrowHead > 0) {
    for (int j = 1; j <= nFree; ++j) {
      std::memcpy(&diag_[j], &s.curvature(j, j), sizeof(long double));
      s.curvature(j, j) *= damping;
      rhs_[j] = s.gradient[j];
    }
    solved = ArrowSolution(s.curvature, s.nFree, s.arrowHead, rhs_.data(), s.arrowBlock);
    for (int j = 1; j <= nFree; ++j) std::memcpy(&s.curvature(j, j), &diag_[j], sizeof(long double));
  }
  if (!solved) {
    dampedCopy();
    SolveNormalEquations(s, s.work, rhs_.data(), singular, s.lambda == 0 ? Keep::Inverse : Keep::SolutionOnly);
  }
  if (takeFault() || singular) {
    if (solved) {
      dampedCopy();  // work as the solution on the copy leaves it, and its flags cleared again
      takeFault();
    }
    s.lambda = 10.0 * s.lambda;
    s.chi2 = s.chi2Accepted;
    last_ = StepOutcome::Failed;
    return;
  }
  if (s.lambda == 0) {
    last_ = StepOutcome::Covariance;
    return;
  }

  for (int j = 1; j <= nFree; ++j) {
    const int p = s.order[j];
    s.trialParams[p] = s.params[p] + rhs_[j];
  }
  if (!evaluateTrial()) {
    s.lambda = 10.0 * s.lambda;
    s.chi2 = s.chi2Accepted;
    last_ = StepOutcome::Failed;
    return;
  }

  if (s.chi2 < s.chi2Accepted) {
    s.lambda = static_cast<double>(0.1L * static_cast<long double>(s.lambda));
    s.chi2Accepted = s.chi2;
    for (int j = 1; j <= nFree; ++j) {
      const int p = s.order[j];
      s.gradient[j] = trialGrad_[j];
      s.params[p] = s.trialParams[p];
    }
    std::swap(s.curvature, s.work);
    ++summary_.accepted;
    last_ = StepOutcome::Accepted;
  } else {
    s.lambda = 10.0 * s.lambda;
    s.chi2 = s.chi2Accepted;
    last_ = StepOutcome::Rejected;
  }
}

RunStatus Fitter::RunFit() {
  FitState& s = s_;
  summary_ = FitSummary{};
  s.lambda = -1;
  s.chi2 = 9e99L;
  const long double limit = settings.limit;
  RunStatus status = RunStatus::NotRun;  // until a failure, a key or the stop rule
  bool done = false;
  bool bigDrop = false;
  bool first = true;
  do {
    const long double old = s.chi2;
    LmStep();
    const bool decreased = s.chi2 < old;
    if (decreased) hooks_->Progress();
    // The first step compares against the 9e99 placeholder and so never ends a run.
    done = !first && s.chi2 != old && s.chi2 > old - limit && !bigDrop;
    if (decreased) bigDrop = s.chi2 < old - 2 * limit;
    first = false;
    if (s.lambda < 0) status = RunStatus::BadStart;
    if (s.lambda > 1e20) status = RunStatus::StepToZero;
    uint8_t key = 0;
    if (hooks_->PollKey(key)) {
      if (key == ' ') {
        hooks_->BlankKey();
      } else {
        status = RunStatus::Aborted;
      }
    }
  } while (!done && status == RunStatus::NotRun);

  hooks_->Tone(77, 77);
  if (!done) hooks_->Tone(3333, 33);
  hooks_->SoundOff();
  if (status == RunStatus::NotRun) status = RunStatus::Converged;

  summary_.status = status;
  summary_.chi2 = s.chi2;
  summary_.lambda = s.lambda;
  return status;
}

bool Fitter::CovarianceStep() {
  s_.lambda = 0;
  LmStep();
  if (last_ != StepOutcome::Covariance) return false;
  for (int j = 1; j <= s_.nFree; ++j) {
    const long double v = s_.covariance()(j, j);
    if (!(v > 0.0L) || !std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace fitcore
