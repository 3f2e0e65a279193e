#include "decayfit/model/decaymodel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>

#include "fitcore/expext.h"

namespace decayfit {

void BinExponentials::Start(long double k, long double dwell, int end) {
  k_ = k;
  dwell_ = dwell;
  width_ = 0;
  e_ = fitcore::ExpExtended(-k * (dwell * end));
}

long double BinExponentials::Next(int end0, int end1) {
  const int width = end1 - end0;
  if (width == width_) {
    e_ *= ratio_;
  } else {
    ratio_ = fitcore::ExpExtended(-k_ * (dwell_ * width));
    width_ = width;
    e_ = fitcore::ExpExtended(-k_ * (dwell_ * end1));
  }
  return e_;
}

void DecayModel::ModellBinStart(const long double* p, int16_t first) {
  const long double dwell = rec_.dwellTime;
  for (int c = 0; c < 3; ++c) {
    Component& k = comp_[c];
    k.off = p[2 * c + 1] == 0.0L;
    if (k.off) continue;
    k.e.Start(p[2 * c + 2], dwell, layout_.chanEnd[first - 1]);
    k.invK = 1.0L / p[2 * c + 2];
    k.aK = p[2 * c + 1] / p[2 * c + 2];
  }
}

template <class Out>
long double DecayModel::BinInto(const long double* p, int16_t i, Out out) {
  const long double dwell = rec_.dwellTime;
  const int end0 = layout_.chanEnd[i - 1];
  const int end1 = layout_.chanEnd[i];
  const long double t0 = dwell * end0;
  const long double t1 = dwell * end1;
  long double y = 0.0L;
  for (int c = 0; c < 3; ++c) {
    Component& k = comp_[c];
    if (!k.off && k.e.value() < 1e-4L) k.off = true;
    if (k.off) {
      out(2 * c + 1, 0.0L);
      out(2 * c + 2, 0.0L);
      continue;
    }
    const long double e0 = k.e.value();
    const long double e1 = k.e.Next(end0, end1);
    const long double diff = e0 - e1;
    y += k.aK * diff;
    out(2 * c + 1, k.invK * diff);
    out(2 * c + 2, -k.aK * ((t0 + k.invK) * e0 - (t1 + k.invK) * e1));
  }
  const long double span = t1 - t0;
  y += p[kUg] * span;
  out(kUg, span);
  return y;
}

long double DecayModel::ModellBin(const long double* p, int16_t i, long double* d) {
  return BinInto(p, i, [d](int j, long double v) { d[j] = v; });
}

namespace {

// e >= 1e-4 (the extended constant), decided mostly by a double, which loads much faster.
bool AboveCut(long double e) {
  constexpr double kAbove = 0x1.a36e2eb1c432dp-14;  // the double just above 1e-4L
  static_assert(static_cast<long double>(kAbove) > 1e-4L);
  static_assert(static_cast<long double>(0x1.a36e2eb1c432cp-14) <= 1e-4L);  // the double below it
  return e >= kAbove || e >= 1e-4L;
}

}  // namespace

// The same values as ModellBin over the window, computed one component at a time so that each
// component's running values stay in registers; each component's share of the model value goes
// into its own column and is added up per bin later, in the order of ModellBin.
template <class Cols>
void DecayModel::ModelPass(const long double* p, const int* colOf, Cols cols, int* used) {
  const int n = lastBin - firstBin + 1;
  // Bin ends and widths in seconds, each exactly a double (UpdateSpans).
  const double* time = binTime_;
  const double* span = binSpan_;
  for (int c = 0; c < 3; ++c) {
    const int cA = colOf[2 * c + 1] >= 0 ? colOf[2 * c + 1] : kFixedCol;
    const int cK = colOf[2 * c + 2] >= 0 ? colOf[2 * c + 2] : kFixedCol;
    const long double a = p[2 * c + 1];
    int b = 0;
    if (a != 0.0L) {
      const long double k = p[2 * c + 2];
      const long double invK = 1.0L / k;
      const long double aK = a / k;
      // The values BinExponentials gives, with every exponential computed ahead so that the
      // loop over the bins makes no call: each run of equal widths starts from a direct value
      // at the end of its first bin and goes on by products with e^(-k * width). A run whose
      // direct value is below the cut is the last one reached: the next bin starts from it.
      long double e0 = fitcore::expext::ExpOfNegativeProduct(k, time[0]);
      long double direct[kMaxBins];
      long double ratio[kMaxBins];
      int reached = 0;
      while (reached < runs_) {
        direct[reached] = fitcore::expext::ExpOfNegativeProduct(k, time[runStart_[reached] + 1]);
        const bool above = AboveCut(direct[reached]);
        ratio[reached] = 0.0L;  // not used by a run of one bin, nor by one cut at its first bin
        if (above && runStart_[reached + 1] - runStart_[reached] > 1) {
          ratio[reached] = fitcore::expext::ExpOfNegativeProduct(k, span[runStart_[reached]]);
        }
        ++reached;
        if (!above) break;
      }
      // (t + 1/k) e^(-kt) at the start of the bin: the end term of the bin before.
      long double startTerm = (time[0] + invK) * e0;
      long double step = 0.0L;
      int r = 0;
      for (; b < n && AboveCut(e0); ++b) {
        long double e1;
        if (b == runStart_[r]) {
          if (r == reached) break;  // never met (see above); keeps to the computed runs
          e1 = direct[r];
          step = ratio[r];
          ++r;
        } else {
          e1 = e0 * step;
        }
        const long double t1 = time[b + 1];
        const long double diff = e0 - e1;
        const long double endTerm = (t1 + invK) * e1;
        cols.put(kYCol + c, b, aK * diff);
        cols.put(cA, b, invK * diff);
        cols.put(cK, b, -aK * (startTerm - endTerm));
        startTerm = endTerm;
        e0 = e1;
      }
    }
    used[c] = b;
  }
}

template <class Cols>
long double DecayModel::Pass(const fitcore::FitState& s, const long double* p, Cols cols) {
  const int nFree = s.nFree;
  const int n = lastBin - firstBin + 1;
  // First the model and the derivatives of the free parameters for every bin; then the
  // residuals, in ascending bin order.
  int colOf[kParams + 1];
  for (int j = 1; j <= kParams; ++j) colOf[j] = -1;
  for (int j = 1; j <= nFree; ++j) colOf[s.order[j]] = j - 1;
  const int* used = used_;
  ModelPass(p, colOf, cols, used_);
  long double sum = 0.0L;
  for (int b = 0; b < n; ++b) {
    const int i = firstBin + b;
    long double y = 0.0L;
    for (int c = 0; c < 3; ++c) {
      if (b < used[c]) y += cols.get(kYCol + c, b);
    }
    y += p[kUg] * cols.get(kSpanCol, b);
    const long double r = rec_.signal[i] - y;
    const long double rw = r * static_cast<long double>(rec_.weight[i]);
    sum += rw * r;
    cols.put(kRwCol, b, rw);
  }
  return sum;
}

template <class Cols>
void DecayModel::Sums(const fitcore::FitState& s, fitcore::Matrix m, long double* grad, Cols cols) {
  const int nFree = s.nFree;
  const int n = lastBin - firstBin + 1;
  // Where each free column is kept: the background's derivative is the span column.
  fitcore::Term terms[kParams];
  for (int j = 1; j <= nFree; ++j) {
    const bool ug = s.order[j] == kUg;
    terms[j - 1] = {ug ? kSpanCol : j - 1, ug ? n : used_[(s.order[j] - 1) / 2], j};
  }
  const float* w = &rec_.weight[static_cast<size_t>(firstBin)];
  fitcore::SumNormalEquations(cols, terms, nFree, w, kRwCol, m, grad, fitcore::Sums::Replace);
}

// The end of each bin of the window in seconds, dwell * end, and its width, dwell * end1 -
// dwell * end0: a float times a channel number, which a double holds exactly.
void DecayModel::UpdateSpans() {
  const uint32_t dwellBits = std::bit_cast<uint32_t>(rec_.dwellTime);
  const int16_t* chanEnd = layout_.chanEnd.data();
  const int count = lastBin - firstBin + 2;  // ends firstBin - 1 .. lastBin
  if (count < 1) {  // an empty window: no bins, nothing kept
    runs_ = 0;
    runStart_[0] = 0;
    spanFirst_ = -1;
    return;
  }
  if (dwellBits == spanDwell_ && firstBin == spanFirst_ && lastBin == spanLast_ &&
      std::equal(chanEnd + firstBin - 1, chanEnd + firstBin - 1 + count, spanEnds_)) {
    return;
  }
  spanDwell_ = dwellBits;
  spanFirst_ = firstBin;
  spanLast_ = lastBin;
  std::copy(chanEnd + firstBin - 1, chanEnd + firstBin - 1 + count, spanEnds_);
  const long double dwell = rec_.dwellTime;
  for (int b = 0; b < count; ++b) binTime_[b] = static_cast<double>(dwell * chanEnd[firstBin - 1 + b]);
  runs_ = 0;
  for (int b = 0; b + 1 < count; ++b) {
    const int i = firstBin + b;
    if (b == 0 || chanEnd[i] - chanEnd[i - 1] != chanEnd[i - 1] - chanEnd[i - 2]) runStart_[runs_++] = static_cast<int16_t>(b);
    const long double span = dwell * chanEnd[i] - dwell * chanEnd[i - 1];
    binSpan_[b] = static_cast<double>(span);
    columns_.Keep(kSpanCol, b, span);
  }
  runStart_[runs_] = static_cast<int16_t>(count - 1);
  // A dwell time that is not finite is computed again each time, so that each evaluation
  // raises its invalid operation.
  if (!std::isfinite(rec_.dwellTime)) spanFirst_ = -1;
}

void DecayModel::FillNormalEquations(const fitcore::FitState& s, const long double* p, fitcore::Matrix m,
                                     long double* grad, long double& chi2) {
  UpdateSpans();
  columns_.Evaluate([&](auto cols) {
    chi2 = Pass(s, p, cols);
    Sums(s, m, grad, cols);
  });
  fitcore::MirrorLowerTriangle(m, s.nFree);
}

// The sums of the normal equations on split columns raise no flag that they would not raise on
// the same values in extended ones (the values are exact, and products and sums of doubles stay
// far inside the extended range), so the view the pass ended in serves the sums as well.
bool DecayModel::TrialChi2(const fitcore::FitState& s, const long double* p, long double& chi2) {
  UpdateSpans();
  columns_.Evaluate([&](auto cols) {
    chi2 = Pass(s, p, cols);
    keptExtended_ = std::is_same_v<decltype(cols), Columns::ExtendedView>;
  });
  return true;
}

void DecayModel::AssembleTrial(const fitcore::FitState& s, fitcore::Matrix m, long double* grad) {
  if (keptExtended_) {
    Sums(s, m, grad, columns_.extended());
  } else {
    Sums(s, m, grad, columns_.split());
  }
  fitcore::MirrorLowerTriangle(m, s.nFree);
}

float ModellFkt(const long double* p, float t) {
  long double y = p[kUg];
  for (int c = 0; c < 3; ++c) {
    const float exponent = -static_cast<float>(p[2 * c + 2]) * t;
    if (exponent > -20.0f) y += p[2 * c + 1] * std::exp(-p[2 * c + 2] * static_cast<long double>(t));
  }
  return static_cast<float>(y);
}

}  // namespace decayfit
