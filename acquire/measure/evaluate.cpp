#include "acquire/measure/evaluate.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace acquire {

namespace {
constexpr double kMinPlottedRate = 10;  // counts/s: a highest channel rate below it plots nothing
}  // namespace

void CompressSweeps(const uint32_t* raw, const common::ChannelLayout& layout, common::DecayRecord& rec, Evaluation& ev) {
  rec.signal.fill(0);
  const double sweeps = rec.sweeps > 0 ? rec.sweeps : 1;
  double bg = 0;  // counts per raw channel and sweep
  for (int i = layout.lastChan; i >= layout.firstChan; --i) {
    const int from = layout.chanEnd[static_cast<std::size_t>(i - 1)] + 1, to = layout.chanEnd[static_cast<std::size_t>(i)];
    const int width = to - from + 1;
    uint64_t sum = 0;
    for (int k = from; k <= to; ++k) sum += raw[k];
    double s = static_cast<double>(sum) / sweeps;
    if (i == layout.lastChan) {
      bg = s / width;
      if (bg / rec.dwellTime < kMinBackgroundPerS || !(rec.dwellTime > 0)) bg = 0;  // the last channel stays
      else s = 0;  // it serves as the background and is no data point
    } else {
      s -= width * bg;
    }
    rec.signal[static_cast<std::size_t>(i)] = static_cast<float>(s);
  }
  rec.bgRate = rec.dwellTime > 0 ? static_cast<float>(bg / rec.dwellTime) : 0.0f;
  ev.signalAmp = 0;
  double r = 0;
  for (int i = layout.firstChan; i <= layout.lastChan; ++i) {
    const int width = layout.chanEnd[static_cast<std::size_t>(i)] - layout.chanEnd[static_cast<std::size_t>(i - 1)];
    if (rec.dwellTime > 0) r = std::max(r, rec.signal[static_cast<std::size_t>(i)] / width / static_cast<double>(rec.dwellTime));
  }
  ev.logMaxRate = r < kMinPlottedRate ? kNoLogRate : static_cast<float>(std::log(r));
}

namespace {

constexpr int kMaxSecantSteps = 200;  // a root not found by then counts as stalled
// The window's halves: their sums differ by at most this in the natural logarithm, and the
// second span is at least this fraction of the first.
constexpr double kMaxHalvesLogRatio = 0.3;
constexpr double kMinSpanRatio = 0.3;
// The secant steps: the residuals of two steps too close to tell apart, a root below the
// positive range, a step small enough to stop at, and the trivial root's neighbourhood.
constexpr double kFlatResidual = 0.00001, kSmallestRoot = 1E-22, kLastStep = 0.0001, kNearTrivialRoot = 0.001;

// The steps of the evaluation; the error when it stops early, else None with wAnf and amp set.
EvalError Evaluate(const common::ChannelLayout& layout, const common::DecayRecord& rec, const Evaluation& ev, double& wAnf,
               double& amp) {
  const auto& sig = rec.signal;
  const auto& end = layout.chanEnd;
  int i = ev.evalFrom, j = ev.evalTo;
  double s1 = 0, s2 = 0;
  while (i < j) {
    if (s1 < s2) s1 += sig[static_cast<std::size_t>(++i)];
    else s2 += sig[static_cast<std::size_t>(j--)];
  }
  const int m = i;
  if (!(s1 > 0)) return EvalError::SumOneNotPositive;
  if (!(s2 > 0)) return EvalError::SumTwoNotPositive;
  const double L = s1 / s2;
  if (std::fabs(std::log(L)) > kMaxHalvesLogRatio) return EvalError::HalvesUnbalanced;
  const double t1 = end[static_cast<std::size_t>(m)] - end[ev.evalFrom];
  const double t2 = end[ev.evalTo] - end[static_cast<std::size_t>(m)];
  const double R = -t2 / t1;
  if (R > -kMinSpanRatio) return EvalError::SpansUnusable;
  // x = e^(k T1 dwell) is the root above 1 of x = (L + 1) - L x^R.
  double x0 = R < -2 ? 2.0 : -R;
  double x1 = (L + 1) - L * std::pow(x0, R);
  double d0 = x1 - x0, step = 0;
  int n = 0;
  do {
    const double d1 = (L + 1) - L * std::pow(x1, R) - x1;
    if (std::fabs(d1 - d0) < kFlatResidual || ++n > kMaxSecantSteps) return EvalError::Stalled;
    step = (x0 - x1) * d1 / (d1 - d0);
    x0 = x1;
    x1 += step;
    if (x1 < kSmallestRoot) return EvalError::LeftPositiveRange;
    d0 = d1;
  } while (std::fabs(step) >= kLastStep);
  if (std::fabs(x1 - 1) < kNearTrivialRoot) return EvalError::Stalled;  // the trivial root
  const double dwell = rec.dwellTime;
  wAnf = std::log(x1) / (t1 * dwell);
  amp = s1 * wAnf / (std::exp(-wAnf * end[ev.evalFrom] * dwell) - std::exp(-wAnf * end[static_cast<std::size_t>(m)] * dwell));
  return EvalError::None;
}

}  // namespace

void EvaluateDecay(const common::ChannelLayout& layout, const common::DecayRecord& rec, Evaluation& ev) {
  if (ev.evalFrom > layout.lastChan || ev.evalTo > layout.lastChan) {
    ev.error = EvalError::SumOneNotPositive;
    ev.wAnf = 0;
    return;
  }
  // Floating-point faults are collected, not trapped, and tested at the end.
  std::fenv_t saved;
  std::feholdexcept(&saved);
  double wAnf = 0, amp = 0;
  const EvalError error = Evaluate(layout, rec, ev, wAnf, amp);
  const bool fault = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) != 0 ||
                     !(std::isfinite(wAnf) && std::isfinite(amp));
  std::fesetenv(&saved);
  if (error != EvalError::None) {  // stopped early: the remaining steps are skipped
    ev.error = error;
    ev.wAnf = 0;
    return;
  }
  if (fault) {
    ev.error = EvalError::ArithmeticFault;
    ev.wAnf = 0;
    ev.signalAmp = 0;
    return;
  }
  ev.error = EvalError::None;
  ev.wAnf = static_cast<float>(wAnf);
  ev.signalAmp = static_cast<float>(amp);
  // No background: no noise figure (and no lengthening of the sweep, which depends on it).
  ev.snRatio = rec.bgRate > 0 ? static_cast<float>(amp / std::sqrt(static_cast<double>(rec.bgRate))) : 0.0f;
}

}  // namespace acquire
