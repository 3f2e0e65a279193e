// The kernels of normaleq.h (included from there; not a header of its own).
//
// Row j of the normal equations is one pass over the bins with its sums in local accumulators:
// x87 registers hold eight values, so a pass carries at most six sums of the row beside the
// diagonal. The gradient takes separate passes of up to four sums, except where a row pass has
// room for its term's entry (kFusedTerms). Within a pass, the columns
// are ordered by length (longest first) and the bins split into segments in which the first
// `active` columns are the non-zero ones, so each segment runs a loop of fixed width.
#pragma once
#include <algorithm>
#include <cfenv>

#include "fitcore/paths.h"
#include "fitcore/splitreal.h"

namespace fitcore {

namespace normaleq {

// The columns of one pass, longest first, with the number of leading bins each may be non-zero
// in: over any range of bins the columns still non-zero are a prefix of the list, and of any
// consecutive part of it.
struct PassColumns {
  int term[kMaxTerms] = {};
  int reach[kMaxTerms] = {};
  int count = 0;
  void add(int t, int r) {
    int at = count++;
    for (; at > 0 && reach[at - 1] < r; --at) {
      term[at] = term[at - 1];
      reach[at] = reach[at - 1];
    }
    term[at] = t;
    reach[at] = r;
  }
};

// Calls segment(from, to, n) for consecutive ranges of bins [from, to) covering [0, end), where
// the first n of the count columns with the given reach (descending) are the non-zero ones.
template <class Segment>
void ForSegments(const int* reach, int count, int end, Segment segment) {
  int active = count;
  for (int from = 0; from < end;) {
    while (active > 0 && reach[active - 1] <= from) --active;
    const int to = active > 0 ? reach[active - 1] : end;
    segment(from, to, active);
    from = to;
  }
}

// Over the bins [from, to): adds (d_j w) d_k to acc[c] for the columns ks[0..C-1], with kDiag
// (d_j w) d_j to diag, and with kGrad (r w) d_j to grad (rw the column of residual times weight);
// each sum in bin order.
template <int C, bool kDiag, bool kGrad, class Column>
void RowSegment(Column dj, const Column* ks, Column rw, const float* w, int from, int to, long double* acc,
                long double& diag, long double& grad) {
  long double sum[C + 1];
  for (int c = 0; c < C; ++c) sum[c] = acc[c];
  long double d = diag;
  long double g = grad;
  for (int i = from; i < to; ++i) {
    const long double x = dj[i];
    const long double a = x * static_cast<long double>(w[i]);
    for (int c = 0; c < C; ++c) sum[c] += a * ks[c][i];
    if constexpr (kDiag) d += a * x;
    if constexpr (kGrad) g += rw[i] * x;
  }
  for (int c = 0; c < C; ++c) acc[c] = sum[c];
  if constexpr (kDiag) diag = d;
  if constexpr (kGrad) grad = g;
}

template <bool kDiag, bool kGrad, class Column>
void RowSegmentOf(int active, Column dj, const Column* ks, Column rw, const float* w, int from, int to,
                  long double* acc, long double& diag, long double& grad) {
  switch (active) {
    case 0: RowSegment<0, kDiag, kGrad>(dj, ks, rw, w, from, to, acc, diag, grad); break;
    case 1: RowSegment<1, kDiag, kGrad>(dj, ks, rw, w, from, to, acc, diag, grad); break;
    case 2: RowSegment<2, kDiag, kGrad>(dj, ks, rw, w, from, to, acc, diag, grad); break;
    case 3: RowSegment<3, kDiag, kGrad>(dj, ks, rw, w, from, to, acc, diag, grad); break;
    case 4: RowSegment<4, kDiag, kGrad>(dj, ks, rw, w, from, to, acc, diag, grad); break;
    case 5: RowSegment<5, kDiag, kGrad>(dj, ks, rw, w, from, to, acc, diag, grad); break;
    default: RowSegment<6, kDiag, kGrad>(dj, ks, rw, w, from, to, acc, diag, grad); break;
  }
}

// Over the bins [from, to): adds (r w) d_k to g[c] for the columns ks[0..C-1].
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

inline constexpr int kRowPass = 6;   // sums of a row pass beside the diagonal
inline constexpr int kGradPass = 4;  // sums of a gradient pass
// The gradient entries of the first four terms, whose rows have at most three products before
// the diagonal, are summed in the first pass of their row, which has registers to spare for
// them; the others' in gradient passes (measured with bench_fit: fusing fewer or more is slower).
inline constexpr int kFusedTerms = 4;

inline long double& Entry(Matrix m, int ra, int rb) { return ra >= rb ? m(ra, rb) : m(rb, ra); }

// Row of term j: its products with the terms before it and itself.
template <bool kAdd, class Cols>
void RowSums(Cols cols, const Term* t, int j, const float* w, int rwCol, Matrix m, long double* grad) {
  using Column = typename Cols::Column;
  const int lenJ = t[j].bins;
  const int rowJ = t[j].row;
  PassColumns all;
  for (int k = 0; k < j; ++k) all.add(k, std::min(t[k].bins, lenJ));
  const Column dj = cols.column(t[j].col);
  const Column rw = cols.column(rwCol);
  long double diag = kAdd ? m(rowJ, rowJ) : 0.0L;
  const bool fused = j < kFusedTerms;
  long double g = kAdd && fused ? grad[rowJ] : 0.0L;
  // Passes over consecutive parts of the list (each sorted in turn); the first one also carries
  // the diagonal and the fused gradient entry, over all bins of term j.
  for (int first = 0; first == 0 || first < all.count; first += kRowPass) {
    const int* term = all.term + first;
    const int* reach = all.reach + first;
    const int count = std::min(kRowPass, all.count - first);
    Column ks[kRowPass];
    long double acc[kRowPass];
    for (int c = 0; c < count; ++c) {
      const Term& k = t[term[c]];
      ks[c] = cols.column(k.col);
      acc[c] = kAdd ? Entry(m, rowJ, k.row) : 0.0L;
    }
    if (first == 0 && fused) {
      ForSegments(reach, count, lenJ, [&](int from, int to, int active) {
        RowSegmentOf<true, true>(active, dj, ks, rw, w, from, to, acc, diag, g);
      });
    } else if (first == 0) {
      ForSegments(reach, count, lenJ, [&](int from, int to, int active) {
        RowSegmentOf<true, false>(active, dj, ks, rw, w, from, to, acc, diag, g);
      });
    } else {
      ForSegments(reach, count, reach[0], [&](int from, int to, int active) {
        RowSegmentOf<false, false>(active, dj, ks, rw, w, from, to, acc, diag, g);
      });
    }
    for (int c = 0; c < count; ++c) Entry(m, rowJ, t[term[c]].row) = acc[c];
  }
  m(rowJ, rowJ) = diag;
  if (fused) grad[rowJ] = g;
}

template <bool kAdd, class Cols>
void GradientSums(Cols cols, const Term* t, int count, int rwCol, long double* grad) {
  using Column = typename Cols::Column;
  PassColumns all;
  for (int k = kFusedTerms; k < count; ++k) all.add(k, t[k].bins);
  const Column rw = cols.column(rwCol);
  for (int first = 0; first < all.count; first += kGradPass) {
    const int* term = all.term + first;
    const int* reach = all.reach + first;
    const int nPass = std::min(kGradPass, all.count - first);
    Column ks[kGradPass];
    long double g[kGradPass];
    for (int c = 0; c < nPass; ++c) {
      ks[c] = cols.column(t[term[c]].col);
      g[c] = kAdd ? grad[t[term[c]].row] : 0.0L;
    }
    ForSegments(reach, nPass, reach[0], [&](int from, int to, int active) {
      switch (active) {
        case 1: GradientSegment<1>(rw, ks, from, to, g); break;
        case 2: GradientSegment<2>(rw, ks, from, to, g); break;
        case 3: GradientSegment<3>(rw, ks, from, to, g); break;
        default: GradientSegment<4>(rw, ks, from, to, g); break;
      }
    });
    for (int c = 0; c < nPass; ++c) grad[t[term[c]].row] = g[c];
  }
}

template <bool kAdd, class Cols>
[[gnu::flatten]] void Sum(Cols cols, const Term* t, int count, const float* w, int rwCol, Matrix m,
                          long double* grad) {
  for (int j = 0; j < count; ++j) RowSums<kAdd>(cols, t, j, w, rwCol, m, grad);
  GradientSums<kAdd>(cols, t, count, rwCol, grad);
}

}  // namespace normaleq

// Each mode's kernels inlined into one function (flatten): the loops' columns and sums then
// stay in registers (measured: the calls cost a sixth of an evaluation of the decay model).
template <class Cols>
void SumNormalEquations(Cols cols, const Term* t, int count, const float* w, int rwCol, Matrix m,
                        long double* grad, Sums mode) {
  if (mode == Sums::Add) {
    normaleq::Sum<true>(cols, t, count, w, rwCol, m, grad);
  } else {
    normaleq::Sum<false>(cols, t, count, w, rwCol, m, grad);
  }
}

template <int kCols, int kBins>
struct DerivativeColumns<kCols, kBins>::SplitView {
  double (*hi)[kBins];
  double (*lo)[kBins];
  struct Column {
    const double* hi;
    const double* lo;
    long double operator[](int b) const { return SplitLoad(hi[b], lo[b]); }
  };
  void put(int c, int b, long double x) const { SplitStore(x, hi[c][b], lo[c][b]); }
  long double get(int c, int b) const { return SplitLoad(hi[c][b], lo[c][b]); }
  Column column(int c) const { return {hi[c], lo[c]}; }
};

template <int kCols, int kBins>
struct DerivativeColumns<kCols, kBins>::ExtendedView {
  long double (*v)[kBins];
  struct Column {
    const long double* v;
    long double operator[](int b) const { return v[b]; }
  };
  void put(int c, int b, long double x) const { v[c][b] = x; }
  long double get(int c, int b) const { return v[c][b]; }
  Column column(int c) const { return {v[c]}; }
};

template <int kCols, int kBins>
template <class Fill>
void DerivativeColumns<kCols, kBins>::Evaluate(Fill&& fill) {
  constexpr int kRange = FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID;
  if constexpr (kSplitReals) {
    if (std::fetestexcept(kRange) == 0) {
      ++pathCounts().splitColumns;
      fill(SplitView{hi_, lo_});
      if (std::fetestexcept(kRange) == 0) return;
      std::feclearexcept(kRange);
    }
  }
  ++pathCounts().extendedColumns;
  fill(ExtendedView{ext_});
}

template <int kCols, int kBins>
void DerivativeColumns<kCols, kBins>::Keep(int c, int b, long double x) {
  ext_[c][b] = x;
  if constexpr (kSplitReals) SplitStore(x, hi_[c][b], lo_[c][b]);
}

}  // namespace fitcore
