#include "decayfit/decaymodel.h"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>

#include "fitcore/expext.h"
#include "fitcore/splitreal.h"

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

// Column storage of the evaluator: extended reals as they are, or split into two doubles.
struct ExtendedCols {
  struct Column {
    const long double* v;
    long double operator[](int b) const { return v[b]; }
  };
  long double (*v)[kMaxBins];
  void put(int c, int b, long double x) const { v[c][b] = x; }
  long double get(int c, int b) const { return v[c][b]; }
  Column column(int c) const { return {v[c]}; }
};

// Split into two doubles (fitcore/splitreal.h).
struct SplitCols {
  double (*hi)[kMaxBins];
  double (*lo)[kMaxBins];
  void put(int c, int b, long double x) const { fitcore::SplitStore(x, hi[c][b], lo[c][b]); }
  struct Column {
    const double* hi;
    const double* lo;
    long double operator[](int b) const { return fitcore::SplitLoad(hi[b], lo[b]); }
  };
  long double get(int c, int b) const { return fitcore::SplitLoad(hi[c][b], lo[c][b]); }
  Column column(int c) const { return {hi[c], lo[c]}; }
};

constexpr int kSplitFaults = FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID;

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
  const double* span = colHi_[kSpanCol];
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
      long double e0 = fitcore::ExpOfNegativeProduct(k, time[0]);
      long double direct[kMaxBins];
      long double ratio[kMaxBins];
      int reached = 0;
      while (reached < runs_) {
        direct[reached] = fitcore::ExpOfNegativeProduct(k, time[runStart_[reached] + 1]);
        const bool above = AboveCut(direct[reached]);
        ratio[reached] = 0.0L;  // not used by a run of one bin, nor by one cut at its first bin
        if (above && runStart_[reached + 1] - runStart_[reached] > 1) {
          ratio[reached] = fitcore::ExpOfNegativeProduct(k, span[runStart_[reached]]);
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

namespace {

// The columns of a sum, longest first, with the number of leading bins each may be non-zero
// in: over any range of bins the columns still non-zero are a prefix of the list.
struct SumColumns {
  int col[kParams] = {};
  int reach[kParams] = {};
  int count = 0;
  void add(int c, int r) {
    int at = count++;
    for (; at > 0 && reach[at - 1] < r; --at) {
      col[at] = col[at - 1];
      reach[at] = reach[at - 1];
    }
    col[at] = c;
    reach[at] = r;
  }
};

// Calls segment(from, to, n) for consecutive ranges of bins [from, to) covering [0, end), where
// the first n columns of the list are the non-zero ones.
template <class Segment>
void ForSegments(const SumColumns& list, int end, Segment segment) {
  int active = list.count;
  for (int from = 0; from < end;) {
    while (active > 0 && list.reach[active - 1] <= from) --active;
    const int to = active > 0 ? list.reach[active - 1] : end;
    segment(from, to, active);
    from = to;
  }
}

// Row J of the normal equations over the bins [from, to): adds (d_J w) d_k to acc[c] for the
// columns k of ks[0..C-1] and (d_J w) d_J to diag, each sum in bin order.
template <int C, class Column>
void RowSegment(Column dj, const Column* ks, const float* w, int from, int to, long double* acc, long double& diag) {
  long double sum[C + 1];
  for (int c = 0; c < C; ++c) sum[c] = acc[c];
  long double d = diag;
  for (int i = from; i < to; ++i) {
    const long double x = dj[i];
    const long double a = x * static_cast<long double>(w[i]);
    for (int c = 0; c < C; ++c) sum[c] += a * ks[c][i];
    d += a * x;
  }
  for (int c = 0; c < C; ++c) acc[c] = sum[c];
  diag = d;
}

// Gradient entries over the bins [from, to): adds (r w) d_k to g[c] for the columns of ks[0..C-1].
template <int C, class Column>
void GradientSegment(Column rw, const Column* ks, int from, int to, long double* g) {
  long double sum[C + 1];
  for (int c = 0; c < C; ++c) sum[c] = g[c];
  for (int i = from; i < to; ++i) {
    const long double x = rw[i];
    for (int c = 0; c < C; ++c) sum[c] += x * ks[c][i];
  }
  for (int c = 0; c < C; ++c) g[c] = sum[c];
}

// Row j (1-based) of the normal equations. Column c is non-zero only in its first len[c] bins;
// terms with a factor 0 by definition are left out, which changes no sum.
template <class Cols>
void RowSums(Cols cols, const int* slot, const float* w, const int* len, int j, long double* row) {
  using Column = typename Cols::Column;
  const int cj = j - 1;
  const int lenJ = len[cj];
  SumColumns list;
  for (int k = 0; k < cj; ++k) list.add(k, std::min(len[k], lenJ));
  Column ks[kParams];
  for (int c = 0; c < list.count; ++c) ks[c] = cols.column(slot[list.col[c]]);
  const Column dj = cols.column(slot[cj]);
  long double acc[kParams] = {};
  long double diag = 0.0L;
  ForSegments(list, lenJ, [&](int from, int to, int active) {
    switch (active) {
      case 0: RowSegment<0>(dj, ks, w, from, to, acc, diag); break;
      case 1: RowSegment<1>(dj, ks, w, from, to, acc, diag); break;
      case 2: RowSegment<2>(dj, ks, w, from, to, acc, diag); break;
      case 3: RowSegment<3>(dj, ks, w, from, to, acc, diag); break;
      case 4: RowSegment<4>(dj, ks, w, from, to, acc, diag); break;
      case 5: RowSegment<5>(dj, ks, w, from, to, acc, diag); break;
      default: RowSegment<6>(dj, ks, w, from, to, acc, diag); break;
    }
  });
  for (int c = 0; c < list.count; ++c) row[list.col[c] + 1] = acc[c];
  row[j] = diag;
}

// The gradient entries of the free columns 0..nFree-1, up to four sums side by side.
template <class Cols>
void GradientSums(Cols cols, const int* slot, int rwCol, const int* len, int nFree, long double* grad) {
  using Column = typename Cols::Column;
  SumColumns all;
  for (int k = 0; k < nFree; ++k) all.add(k, len[k]);
  const Column rw = cols.column(rwCol);
  for (int first = 0; first < all.count; first += 4) {
    SumColumns list;
    for (int c = first; c < std::min(first + 4, all.count); ++c) list.add(all.col[c], all.reach[c]);
    Column ks[4];
    for (int c = 0; c < list.count; ++c) ks[c] = cols.column(slot[list.col[c]]);
    long double g[4] = {};
    ForSegments(list, list.reach[0], [&](int from, int to, int active) {
      switch (active) {
        case 1: GradientSegment<1>(rw, ks, from, to, g); break;
        case 2: GradientSegment<2>(rw, ks, from, to, g); break;
        case 3: GradientSegment<3>(rw, ks, from, to, g); break;
        default: GradientSegment<4>(rw, ks, from, to, g); break;
      }
    });
    for (int c = 0; c < list.count; ++c) grad[list.col[c] + 1] = g[c];
  }
}

}  // namespace

template <class Cols>
void DecayModel::Evaluate(const fitcore::FitState& s, const long double* p, fitcore::Matrix m,
                          long double* grad, long double& chi2, Cols cols) {
  const int nFree = s.nFree;
  const int n = lastBin - firstBin + 1;
  // First the model and the derivatives of the free parameters for every bin; then the sums,
  // in ascending bin order as the terms arrive.
  int colOf[kParams + 1];
  for (int j = 1; j <= kParams; ++j) colOf[j] = -1;
  for (int j = 1; j <= nFree; ++j) colOf[s.order[j]] = j - 1;
  int used[3];
  ModelPass(p, colOf, cols, used);
  // Where each free column is kept: the background's derivative is the span column.
  int slot[kParams];
  int len[kParams];
  for (int j = 1; j <= nFree; ++j) {
    const bool ug = s.order[j] == kUg;
    slot[j - 1] = ug ? kSpanCol : j - 1;
    len[j - 1] = ug ? n : used[(s.order[j] - 1) / 2];
  }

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
  chi2 = sum;
  const float* w = &rec_.weight[static_cast<size_t>(firstBin)];
  for (int j = 1; j <= nFree; ++j) RowSums(cols, slot, w, len, j, m.row(j));
  GradientSums(cols, slot, kRwCol, len, nFree, grad);
  fitcore::MirrorLowerTriangle(m, s.nFree);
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
    col_[kSpanCol][b] = span;
    fitcore::SplitStore(span, colHi_[kSpanCol][b], colLo_[kSpanCol][b]);
  }
  runStart_[runs_] = static_cast<int16_t>(count - 1);
  // A dwell time that is not finite is computed again each time, so that each evaluation
  // raises its invalid operation.
  if (!std::isfinite(rec_.dwellTime)) spanFirst_ = -1;
}

void DecayModel::FillNormalEquations(const fitcore::FitState& s, const long double* p, fitcore::Matrix m,
                                     long double* grad, long double& chi2) {
  UpdateSpans();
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
