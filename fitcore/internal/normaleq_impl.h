// The kernels of normaleq.h (included from there; not a header of its own).
//
// Row j of the normal equations is one pass over the bins with its sums in local accumulators:
// x87 registers hold eight values, so a pass carries at most six sums of the row beside the
// diagonal. Gradient entries ride in row passes that have registers to spare (kFusedTerms,
// kHostRows); the rest take gradient passes of up to four sums. Within a pass, the columns are
// ordered by length (longest first) and the bins split into segments in which the first
// `active` columns are the non-zero ones, so each segment runs a loop of fixed width.
#pragma once
#include <algorithm>
#include <cfenv>
#include <cstdint>
#include <type_traits>

#include "fitcore/paths.h"
#include "fitcore/internal/splitreal.h"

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
// (d_j w) d_j to diag, with kGrad (r w) d_j to grad (rw the column of residual times weight), and
// with kOther (r w) d_o to other for one more column do; each sum in bin order.
template <int C, bool kDiag, bool kGrad, bool kOther, class Column, class Own, class Other>
void RowSegment(Own dj, const Column* ks, Column rw, Other dOther, const float* w, int from, int to,
                long double* acc, long double* diagGradOther) {
  long double sum[C + 1];
  for (int c = 0; c < C; ++c) sum[c] = acc[c];
  long double d = diagGradOther[0];
  long double g = diagGradOther[1];
  long double o = diagGradOther[2];
  for (int i = from; i < to; ++i) {
    const long double x = dj[i];
    const long double a = x * static_cast<long double>(w[i]);
    for (int c = 0; c < C; ++c) sum[c] += a * ks[c][i];
    if constexpr (kDiag) d += a * x;
    if constexpr (kGrad || kOther) {
      const long double r = rw[i];
      if constexpr (kGrad) g += r * x;
      if constexpr (kOther) o += r * dOther[i];
    }
  }
  for (int c = 0; c < C; ++c) acc[c] = sum[c];
  if constexpr (kDiag) diagGradOther[0] = d;
  if constexpr (kGrad) diagGradOther[1] = g;
  if constexpr (kOther) diagGradOther[2] = o;
}

template <bool kDiag, bool kGrad, bool kOther, class Column, class Own, class Other>
void RowSegmentOf(int active, Own dj, const Column* ks, Column rw, Other dOther, const float* w, int from,
                  int to, long double* acc, long double* dgo) {
  switch (active) {
    case 0: RowSegment<0, kDiag, kGrad, kOther>(dj, ks, rw, dOther, w, from, to, acc, dgo); break;
    case 1: RowSegment<1, kDiag, kGrad, kOther>(dj, ks, rw, dOther, w, from, to, acc, dgo); break;
    case 2: RowSegment<2, kDiag, kGrad, kOther>(dj, ks, rw, dOther, w, from, to, acc, dgo); break;
    case 3: RowSegment<3, kDiag, kGrad, kOther>(dj, ks, rw, dOther, w, from, to, acc, dgo); break;
    case 4: RowSegment<4, kDiag, kGrad, kOther>(dj, ks, rw, dOther, w, from, to, acc, dgo); break;
    case 5: RowSegment<5, kDiag, kGrad, kOther>(dj, ks, rw, dOther, w, from, to, acc, dgo); break;
    default: RowSegment<6, kDiag, kGrad, kOther>(dj, ks, rw, dOther, w, from, to, acc, dgo); break;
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
// them; the first rows also take the entry of a later term of the same length (a pass of a
// single sum waits on its additions); the others go to gradient passes. (Chosen by bench_fit's
// evaluations and fits: fusing three or five terms is no faster, hosting saves 2-3 %.)
inline constexpr int kFusedTerms = 4;
inline constexpr int kHostRows = 3;

inline long double& Entry(Matrix m, int ra, int rb) { return ra >= rb ? m(ra, rb) : m(rb, ra); }

// Row of term j: its products with the terms before it and itself; with fused, its gradient
// entry; with other >= 0, also term other's gradient entry (same number of bins). dj and dOther
// the columns of j and of other (or j), as Cols::Column or, for a term of doubles, the faster
// Cols::DoubleColumn.
template <bool kAdd, class Cols, class Own, class Other>
void RowSumsOf(Cols cols, const Term* t, int j, bool fused, int other, const float* w, int rwCol, Matrix m,
               long double* grad, Own dj, Other dOther) {
  using Column = typename Cols::Column;
  const int lenJ = t[j].bins;
  const int rowJ = t[j].row;
  PassColumns all;
  for (int k = 0; k < j; ++k) all.add(k, std::min(t[k].bins, lenJ));
  const Column rw = cols.column(rwCol);
  // The diagonal, the own gradient entry and the other term's one.
  long double dgo[3] = {kAdd ? m(rowJ, rowJ) : 0.0L, kAdd && fused ? grad[rowJ] : 0.0L,
                        kAdd && other >= 0 ? grad[t[other].row] : 0.0L};
  // Passes over consecutive parts of the list (each sorted in turn); the first one also carries
  // the diagonal and the fused gradient entries, over all bins of term j.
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
    const auto pass = [&](auto diag, auto own, auto oth, int end) {
      ForSegments(reach, count, end, [&](int from, int to, int active) {
        RowSegmentOf<decltype(diag)::value, decltype(own)::value, decltype(oth)::value>(active, dj, ks, rw, dOther,
                                                                                       w, from, to, acc, dgo);
      });
    };
    using Yes = std::true_type;
    using No = std::false_type;
    if (first > 0) {
      pass(No{}, No{}, No{}, reach[0]);
    } else if (other >= 0) {
      pass(Yes{}, Yes{}, Yes{}, lenJ);  // only fused rows take another term's entry
    } else if (fused) {
      pass(Yes{}, Yes{}, No{}, lenJ);
    } else {
      pass(Yes{}, No{}, No{}, lenJ);
    }
    for (int c = 0; c < count; ++c) Entry(m, rowJ, t[term[c]].row) = acc[c];
  }
  m(rowJ, rowJ) = dgo[0];
  if (fused) grad[rowJ] = dgo[1];
  if (other >= 0) grad[t[other].row] = dgo[2];
}

template <bool kAdd, class Cols>
void RowSums(Cols cols, const Term* t, int j, bool fused, int other, const float* w, int rwCol, Matrix m,
             long double* grad) {
  const Term& o = t[other >= 0 ? other : j];
  if (t[j].doubles) {
    RowSumsOf<kAdd>(cols, t, j, fused, other, w, rwCol, m, grad, cols.doubles(t[j].col), cols.column(o.col));
  } else if (other >= 0 && o.doubles) {
    RowSumsOf<kAdd>(cols, t, j, fused, other, w, rwCol, m, grad, cols.column(t[j].col), cols.doubles(o.col));
  } else {
    RowSumsOf<kAdd>(cols, t, j, fused, other, w, rwCol, m, grad, cols.column(t[j].col), cols.column(o.col));
  }
}

// The gradient entries of the terms that no row pass carried (done[k] false).
template <bool kAdd, class Cols>
void GradientSums(Cols cols, const Term* t, int count, const bool* done, int rwCol, long double* grad) {
  using Column = typename Cols::Column;
  PassColumns all;
  for (int k = 0; k < count; ++k) {
    if (!done[k]) all.add(k, t[k].bins);
  }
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
  // Which row pass carries which gradient entry.
  bool done[kMaxTerms];
  int other[kMaxTerms];
  for (int j = 0; j < count; ++j) {
    done[j] = j < kFusedTerms;
    other[j] = -1;
  }
  for (int k = kFusedTerms; k < count; ++k) {
    for (int j = 0; j < std::min(kHostRows, count); ++j) {
      if (other[j] < 0 && t[j].bins == t[k].bins) {
        other[j] = k;
        done[k] = true;
        break;
      }
    }
  }
  for (int j = 0; j < count; ++j) RowSums<kAdd>(cols, t, j, j < kFusedTerms, other[j], w, rwCol, m, grad);
  GradientSums<kAdd>(cols, t, count, done, rwCol, grad);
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
  static constexpr int kLo = kCols * kBins;  // from a leading part to its trailing one
  double* split;                             // leading part of column c, bin b at c * kBins + b
  struct Column {
    const double* at;
    long double operator[](int b) const { return SplitLoad(at[b], at[b + kLo]); }
  };
  void put(int c, int b, long double x) const { SplitStore(x, split[c * kBins + b], split[c * kBins + b + kLo]); }
  long double get(int c, int b) const { return SplitLoad(split[c * kBins + b], split[c * kBins + b + kLo]); }
  Column column(int c) const { return {split + c * kBins}; }
  // A column of doubles: its trailing parts are 0, and x + 0 is x (the values are never -0).
  struct DoubleColumn {
    const double* at;
    long double operator[](int b) const { return at[b]; }
  };
  DoubleColumn doubles(int c) const { return {split + c * kBins}; }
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
  using DoubleColumn = Column;
  DoubleColumn doubles(int c) const { return column(c); }
};

namespace normaleq {

// std::fetestexcept(excepts) without the call: the flags of the x87 status word and of the SSE
// control register (the same bits; the library or-s them alike). After every store before it.
inline int RaisedFlags(int excepts) {
#if defined(__x86_64__)
  uint16_t status;
  uint32_t csr;
  asm volatile("fnstsw %0" : "=am"(status) : : "memory");
  asm volatile("stmxcsr %0" : "=m"(csr) : : "memory");
  return static_cast<int>((status | csr) & static_cast<unsigned>(excepts) & FE_ALL_EXCEPT);
#else
  return std::fetestexcept(excepts);
#endif
}

}  // namespace normaleq

template <int kCols, int kBins>
template <class Fill>
void DerivativeColumns<kCols, kBins>::Evaluate(Fill&& fill) {
  constexpr int kRange = FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID;
  if constexpr (kSplitReals) {
    if (normaleq::RaisedFlags(kRange) == 0) {
      ++pathCounts().splitColumns;
      fill(SplitView{split_});
      if (normaleq::RaisedFlags(kRange) == 0) return;
      std::feclearexcept(kRange);
    }
  }
  ++pathCounts().extendedColumns;
  fill(ExtendedView{ext_});
}

template <int kCols, int kBins>
typename DerivativeColumns<kCols, kBins>::SplitView DerivativeColumns<kCols, kBins>::split() {
  return SplitView{split_};
}

template <int kCols, int kBins>
typename DerivativeColumns<kCols, kBins>::ExtendedView DerivativeColumns<kCols, kBins>::extended() {
  return ExtendedView{ext_};
}

template <int kCols, int kBins>
void DerivativeColumns<kCols, kBins>::Keep(int c, int b, long double x) {
  ext_[c][b] = x;
  if constexpr (kSplitReals) SplitStore(x, split_[c * kBins + b], split_[c * kBins + b + kCols * kBins]);
}

}  // namespace fitcore
