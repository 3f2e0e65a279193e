#include "decayfit/decaymodel.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "fitcore/splitreal.h"

namespace decayfit {

void BinExponentials::Start(long double k, long double dwell, int end) {
  k_ = k;
  dwell_ = dwell;
  width_ = 0;
  e_ = std::exp(-k * (dwell * end));
}

long double BinExponentials::Next(int end0, int end1) {
  const int width = end1 - end0;
  if (width == width_) {
    e_ *= ratio_;
  } else {
    ratio_ = std::exp(-k_ * (dwell_ * width));
    width_ = width;
    e_ = std::exp(-k_ * (dwell_ * end1));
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

// Column storage of the evaluator: extended reals as they are, or split into two doubles.
struct ExtendedCols {
  long double (*v)[kMaxBins];
  void put(int c, int b, long double x) const { v[c][b] = x; }
  long double get(int c, int b) const { return v[c][b]; }
};

// Split into two doubles (fitcore/splitreal.h).
struct SplitCols {
  double (*hi)[kMaxBins];
  double (*lo)[kMaxBins];
  void put(int c, int b, long double x) const { fitcore::SplitStore(x, hi[c][b], lo[c][b]); }
  long double get(int c, int b) const { return fitcore::SplitLoad(hi[c][b], lo[c][b]); }
};

constexpr int kSplitFaults = FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID;

}  // namespace

// The same values as ModellBin over the window, computed one component at a time so that each
// component's running values stay in registers. The additions into each bin's value keep the
// order of ModellBin (components 1, 2, 3, then the background).
template <class Cols>
int DecayModel::ModelPass(const long double* p, const int* colOf, Cols cols) {
  const int n = lastBin - firstBin + 1;
  const long double dwell = rec_.dwellTime;
  const int16_t* chanEnd = layout_.chanEnd.data();
  for (int b = 0; b < n; ++b) y_[b] = 0.0L;
  for (int c = 0; c < 3; ++c) {
    const int cA = colOf[2 * c + 1] >= 0 ? colOf[2 * c + 1] : kFixedCol;
    const int cK = colOf[2 * c + 2] >= 0 ? colOf[2 * c + 2] : kFixedCol;
    const long double a = p[2 * c + 1];
    int b = 0;
    if (a != 0.0L) {
      const long double k = p[2 * c + 2];
      BinExponentials e;
      e.Start(k, dwell, chanEnd[firstBin - 1]);
      const long double invK = 1.0L / k;
      const long double aK = a / k;
      long double t0 = dwell * chanEnd[firstBin - 1];
      for (; b < n && e.value() >= 1e-4L; ++b) {
        const int i = firstBin + b;
        const long double t1 = dwell * chanEnd[i];
        const long double e0 = e.value();
        const long double e1 = e.Next(chanEnd[i - 1], chanEnd[i]);
        const long double diff = e0 - e1;
        y_[b] += aK * diff;
        cols.put(cA, b, invK * diff);
        cols.put(cK, b, -aK * ((t0 + invK) * e0 - (t1 + invK) * e1));
        t0 = t1;
      }
    }
    // Excluded from here on: the derivatives of free parameters are 0.
    for (; b < n; ++b) {
      if (cA != kFixedCol) cols.put(cA, b, 0.0L);
      if (cK != kFixedCol) cols.put(cK, b, 0.0L);
    }
  }
  const int cUg = colOf[kUg] >= 0 ? colOf[kUg] : kFixedCol;
  for (int b = 0; b < n; ++b) {
    const int i = firstBin + b;
    const long double span = dwell * chanEnd[i] - dwell * chanEnd[i - 1];
    y_[b] += p[kUg] * span;
    cols.put(cUg, b, span);
  }
  return n;
}

namespace {

// Row J of the normal equations: the sums over the bins of (d_J w) d_k, k = 1..J, and of
// (r w) d_J, each in its own accumulator and in bin order. Long rows take the gradient in a
// second pass so that the accumulators fit into the registers.
template <int J, class Cols, bool kFuseGradient = (J <= 3)>
void RowSums(Cols cols, int rwCol, const float* w, int n, long double* row, long double& grad) {
  long double acc[J] = {};
  long double g = 0.0L;
  for (int i = 0; i < n; ++i) {
    const long double dj = cols.get(J - 1, i);
    const long double a = dj * static_cast<long double>(w[i]);
    for (int k = 0; k < J - 1; ++k) acc[k] += a * cols.get(k, i);
    acc[J - 1] += a * dj;
    if constexpr (kFuseGradient) g += cols.get(rwCol, i) * dj;
  }
  if constexpr (!kFuseGradient) {
    for (int i = 0; i < n; ++i) g += cols.get(rwCol, i) * cols.get(J - 1, i);
  }
  for (int k = 0; k < J; ++k) row[k + 1] = acc[k];
  grad = g;
}

}  // namespace

template <class Cols>
void DecayModel::Evaluate(const fitcore::FitState& s, const long double* p, fitcore::Matrix m,
                          long double* grad, long double& chi2, Cols cols) {
  const int nFree = s.nFree;
  fitcore::ClearNormalEquations(m, grad, s.nFree);
  // First the model and the derivatives of the free parameters for every bin; then the sums,
  // in ascending bin order as the terms arrive.
  int colOf[kParams + 1];
  for (int j = 1; j <= kParams; ++j) colOf[j] = -1;
  for (int j = 1; j <= nFree; ++j) colOf[s.order[j]] = j - 1;
  const int n = ModelPass(p, colOf, cols);
  long double sum = 0.0L;
  for (int b = 0; b < n; ++b) {
    const long double r = rec_.signal[firstBin + b] - y_[b];
    const long double rw = r * static_cast<long double>(rec_.weight[firstBin + b]);
    sum += rw * r;
    cols.put(kRwCol, b, rw);
  }
  chi2 = sum;
  const float* w = &rec_.weight[static_cast<size_t>(firstBin)];
  for (int j = 1; j <= nFree; ++j) {
    long double* row = m.row(j);
    switch (j) {
      case 1: RowSums<1>(cols, kRwCol, w, n, row, grad[j]); break;
      case 2: RowSums<2>(cols, kRwCol, w, n, row, grad[j]); break;
      case 3: RowSums<3>(cols, kRwCol, w, n, row, grad[j]); break;
      case 4: RowSums<4>(cols, kRwCol, w, n, row, grad[j]); break;
      case 5: RowSums<5>(cols, kRwCol, w, n, row, grad[j]); break;
      case 6: RowSums<6>(cols, kRwCol, w, n, row, grad[j]); break;
      default: RowSums<7>(cols, kRwCol, w, n, row, grad[j]); break;
    }
  }
  fitcore::MirrorLowerTriangle(m, s.nFree);
}

void DecayModel::FillNormalEquations(const fitcore::FitState& s, const long double* p, fitcore::Matrix m,
                                     long double* grad, long double& chi2) {
  // The split columns give the same bits as extended ones unless a value leaves the range of
  // doubles, which the conversion reports; then the evaluation is repeated in extended reals
  // (whose own exceptions it raises again).
  if (fetestexcept(kSplitFaults) == 0) {
    Evaluate(s, p, m, grad, chi2, SplitCols{colHi_, colLo_});
    if (fetestexcept(kSplitFaults) == 0) return;
    feclearexcept(kSplitFaults);
  }
  Evaluate(s, p, m, grad, chi2, ExtendedCols{col_});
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
