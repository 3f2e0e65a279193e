#include "fitcore/gaussjordan.h"

#include "fitcore/internal/gjpaths.h"
#include "fitcore/paths.h"
#include "fitcore/internal/splitreal.h"

#include <cfenv>
#include <cmath>
#include <utility>

namespace fitcore {

namespace {

// The matrix as it is: extended reals.
struct ExtendedCells {
  static constexpr bool kSplit = false;
  Matrix a;
  long double get(int j, int k) const { return a(j, k); }
  bool zero(int j, int k) const { return a(j, k) == 0.0L; }
  void set(int j, int k, long double v) { a(j, k) = v; }
  void swapCells(int j1, int k1, int j2, int k2) { std::swap(a(j1, k1), a(j2, k2)); }
};

// Each extended real split into two doubles (splitreal.h); the caller checks the overflow and
// underflow flags and otherwise starts over.
struct SplitCells {
  static constexpr bool kSplit = true;
  static constexpr int kStride = gj::kSplitMax + 1;
  double high(int j, int k) const { return hi[j * kStride + k]; }
  double hi[kStride * kStride];
  double lo[kStride * kStride];
  long double get(int j, int k) const {
    const int at = j * kStride + k;
    return SplitLoad(hi[at], lo[at]);
  }
  bool zero(int j, int k) const { return hi[j * kStride + k] == 0.0; }  // the leading part is 0 only for 0
  void set(int j, int k, long double v) {
    const int at = j * kStride + k;
    SplitStore(v, hi[at], lo[at]);
  }
  void swapCells(int j1, int k1, int j2, int k2) {
    std::swap(hi[j1 * kStride + k1], hi[j2 * kStride + k2]);
    std::swap(lo[j1 * kStride + k1], lo[j2 * kStride + k2]);
  }
};

// The same choice as the search in extended precision, found mostly in doubles: with rounding
// to nearest, |x| < |y| implies |hi(x)| <= |hi(y)|, so the cells of largest magnitude are among
// those whose |hi| equals the largest |hi| (NaNs never count); only these are compared in full.
double Larger(double m, double h) { return m < h ? h : m; }

void PivotOfSplitCells(const SplitCells& a, const int16_t* open, int nOpen, long double& big, int& prow,
                       int& pcol) {
  double rowTop[kMaxCapacity + 1];
  double top = 0;
  for (int jj = 0; jj < nOpen; ++jj) {
    const int r = open[jj];
    double m0 = 0, m1 = 0, m2 = 0, m3 = 0;  // four chains, combined at the end
    int kk = 0;
    for (; kk + 3 < nOpen; kk += 4) {
      m0 = Larger(m0, std::fabs(a.high(r, open[kk])));
      m1 = Larger(m1, std::fabs(a.high(r, open[kk + 1])));
      m2 = Larger(m2, std::fabs(a.high(r, open[kk + 2])));
      m3 = Larger(m3, std::fabs(a.high(r, open[kk + 3])));
    }
    for (; kk < nOpen; ++kk) m0 = Larger(m0, std::fabs(a.high(r, open[kk])));
    rowTop[r] = Larger(Larger(m0, m1), Larger(m2, m3));
    top = Larger(top, rowTop[r]);
  }
  for (int jj = 0; jj < nOpen; ++jj) {
    const int r = open[jj];
    if (rowTop[r] != top) continue;
    for (int kk = 0; kk < nOpen; ++kk) {
      if (std::fabs(a.high(r, open[kk])) != top) continue;
      const long double v = std::fabs(a.get(r, open[kk]));
      if (v >= big) {
        big = v;
        prow = r;
        pcol = open[kk];
      }
    }
  }
}

// Column lists: 1..n in order, or the indices of a list.
struct AllColumns {
  int operator[](int z) const { return z + 1; }
};
struct ListedColumns {
  const int16_t* at;
  int operator[](int z) const { return at[z]; }
};

template <class Cells, class Cols>
void UpdateTwoRows(Cells& a, int r1, int r2, long double f1, long double f2, const long double* piv, Cols cols,
                   int nCols) {
  for (int z = 0; z < nCols; ++z) {
    const int k = cols[z];
    const long double v = piv[k];
    a.set(r1, k, a.get(r1, k) - f1 * v);
    a.set(r2, k, a.get(r2, k) - f2 * v);
  }
}

// Row operations of one pivot step on the columns cols[0..nCols), which must hold every column
// the later steps read. Subtracting a zero multiple, or the zero entries of the pivot row,
// changes nothing: rows with a zero factor are skipped, and a sparse pivot row updates only its
// non-zero columns. Other rows are updated several at a time to share the loads of the pivot row.
// The rows visited are rowList[0..nList); returns whether the pivot row counted as sparse.
template <bool kInverse, class Cells, class Cols, class Rows>
bool EliminateColumn(Cells& a, long double* b, int col, Cols cols, int nCols, Rows rowList, int nList) {
  const long double inv = 1.0L / a.get(col, col);
  if constexpr (kInverse) a.set(col, col, 1.0L);
  long double piv[kMaxCapacity + 1];  // the pivot row after scaling
  int16_t nonzero[kMaxCapacity];      // columns where the pivot row is not 0
  int nnz = 0;
  for (int z = 0; z < nCols; ++z) {
    const int k = cols[z];
    piv[k] = a.get(col, k) * inv;
    a.set(col, k, piv[k]);
    if (piv[k] != 0.0L) nonzero[nnz++] = static_cast<int16_t>(k);
  }
  b[col] *= inv;
  const long double bCol = b[col];  // kept in a register: the stores to b[r] might alias it

  int rows[kMaxCapacity];
  long double factors[kMaxCapacity];
  int nRows = 0;
  for (int z = 0; z < nList; ++z) {
    const int r = rowList[z];
    if (r == col) continue;
    const long double f = a.get(r, col);
    if (f == 0.0L) continue;
    if constexpr (kInverse) a.set(r, col, 0.0L);
    rows[nRows] = r;
    factors[nRows++] = f;
    b[r] -= f * bCol;
  }
  const bool sparse = nnz * gj::kSparseBelow < nCols;
  int q = 0;
  if (!sparse) {
    for (; q + 3 < nRows; q += 4) {
      const int r1 = rows[q], r2 = rows[q + 1], r3 = rows[q + 2], r4 = rows[q + 3];
      const long double f1 = factors[q], f2 = factors[q + 1], f3 = factors[q + 2], f4 = factors[q + 3];
      for (int z = 0; z < nCols; ++z) {
        const int k = cols[z];
        const long double v = piv[k];
        a.set(r1, k, a.get(r1, k) - f1 * v);
        a.set(r2, k, a.get(r2, k) - f2 * v);
        a.set(r3, k, a.get(r3, k) - f3 * v);
        a.set(r4, k, a.get(r4, k) - f4 * v);
      }
    }
  }
  for (; q + 1 < nRows; q += 2) {
    if (sparse) {
      UpdateTwoRows(a, rows[q], rows[q + 1], factors[q], factors[q + 1], piv, ListedColumns{nonzero}, nnz);
    } else {
      UpdateTwoRows(a, rows[q], rows[q + 1], factors[q], factors[q + 1], piv, cols, nCols);
    }
  }
  if (q < nRows) {
    const int r1 = rows[q];
    const long double f1 = factors[q];
    if (kInverse || sparse) {
      for (int z = 0; z < nnz; ++z) {
        const int k = nonzero[z];
        a.set(r1, k, a.get(r1, k) - f1 * piv[k]);
      }
    } else {  // the same treatment as the other rows, which FinishPivotRows repeats
      for (int z = 0; z < nCols; ++z) {
        const int k = cols[z];
        a.set(r1, k, a.get(r1, k) - f1 * piv[k]);
      }
    }
  }
  return sparse;
}

// The rows' part of EliminateColumnByRow for a pivot row of N columns cols[0..N), whose values
// stay in registers.
template <int N, class Cells>
void UpdateRows(Cells& a, long double* b, int n, int col, long double bCol, const int16_t* cols) {
  int k[N + 1];
  long double v[N + 1];
  for (int z = 0; z < N; ++z) {
    k[z] = cols[z];
    v[z] = a.get(col, k[z]);
  }
  for (int r = 1; r <= n; ++r) {
    if (r == col) continue;
    const long double f = a.get(r, col);
    if (f == 0.0L) continue;
    b[r] -= f * bCol;
    for (int z = 0; z < N; ++z) a.set(r, k[z], a.get(r, k[z]) - f * v[z]);
  }
}

// The solution alone in extended cells (small blocks): one row after the other with its factor
// in a register, the pivot row read from the cells; same operations as EliminateColumn<false>.
template <class Cells>
void EliminateColumnByRow(Cells& a, long double* b, int n, int col, const int16_t* open, int nOpen) {
  const long double inv = 1.0L / a.get(col, col);
  int16_t nonzero[kMaxCapacity];
  int nnz = 0;
  for (int z = 0; z < nOpen; ++z) {
    const int k = open[z];
    const long double v = a.get(col, k) * inv;
    a.set(col, k, v);
    if (v != 0.0L) nonzero[nnz++] = static_cast<int16_t>(k);
  }
  b[col] *= inv;
  const long double bCol = b[col];
  const bool sparse = nnz * gj::kSparseBelow < nOpen;
  const int16_t* cols = sparse ? nonzero : open;
  const int nCols = sparse ? nnz : nOpen;
  switch (nCols) {
    case 0: UpdateRows<0>(a, b, n, col, bCol, cols); return;
    case 1: UpdateRows<1>(a, b, n, col, bCol, cols); return;
    case 2: UpdateRows<2>(a, b, n, col, bCol, cols); return;
    case 3: UpdateRows<3>(a, b, n, col, bCol, cols); return;
    case 4: UpdateRows<4>(a, b, n, col, bCol, cols); return;
    default: break;
  }
  for (int r = 1; r <= n; ++r) {
    if (r == col) continue;
    const long double f = a.get(r, col);
    if (f == 0.0L) continue;
    b[r] -= f * bCol;
    for (int z = 0; z < nCols; ++z) {
      const int k = cols[z];
      a.set(r, k, a.get(r, k) - f * a.get(col, k));
    }
  }
}

// One cell's update by a step with factor f (not 0): none for a zero of a sparse pivot row.
template <class Cells>
void Subtract(const Cells& a, long double& v, long double f, int pivotRow, int k, bool sparse) {
  if (!sparse || !a.zero(pivotRow, k)) v -= f * a.get(pivotRow, k);
}

// The solution alone, second part. A row that has served as pivot row is read by no later pivot
// search or factor, so the steps leave it with the values it was scaled to; here each such row
// goes through its later steps, cell by cell in the order its columns became pivots, with the same
// operations per cell as in the steps (a factor of 0 skips the step, a sparse step skips the
// zeros of its pivot row) but with the running values in registers.
template <class Cells>
void FinishPivotRows(const Cells& a, long double* b, int n, const int16_t* colOf, const bool* sparseAt) {
  long double x[kMaxCapacity + 1];
  long double f[kMaxCapacity + 1];  // the factors of the row being finished, by step
  for (int t = 1; t <= n; ++t) {
    const int r = colOf[t];
    int u = t + 1;
    // Four cells at a time: the steps before the first of them, then the ones among them.
    for (; u + 3 <= n; u += 4) {
      const int k0 = colOf[u], k1 = colOf[u + 1], k2 = colOf[u + 2], k3 = colOf[u + 3];
      long double v0 = a.get(r, k0), v1 = a.get(r, k1), v2 = a.get(r, k2), v3 = a.get(r, k3);
      for (int st = t + 1; st < u; ++st) {
        const long double fs = f[st];
        if (fs == 0.0L) continue;
        const int pr = colOf[st];
        const bool sparse = sparseAt[st];
        Subtract(a, v0, fs, pr, k0, sparse);
        Subtract(a, v1, fs, pr, k1, sparse);
        Subtract(a, v2, fs, pr, k2, sparse);
        Subtract(a, v3, fs, pr, k3, sparse);
      }
      f[u] = v0;
      if (v0 != 0.0L) {
        Subtract(a, v1, v0, colOf[u], k1, sparseAt[u]);
        Subtract(a, v2, v0, colOf[u], k2, sparseAt[u]);
        Subtract(a, v3, v0, colOf[u], k3, sparseAt[u]);
      }
      f[u + 1] = v1;
      if (v1 != 0.0L) {
        Subtract(a, v2, v1, colOf[u + 1], k2, sparseAt[u + 1]);
        Subtract(a, v3, v1, colOf[u + 1], k3, sparseAt[u + 1]);
      }
      f[u + 2] = v2;
      if (v2 != 0.0L) Subtract(a, v3, v2, colOf[u + 2], k3, sparseAt[u + 2]);
      f[u + 3] = v3;
    }
    for (; u <= n; ++u) {
      const int k = colOf[u];
      long double v = a.get(r, k);
      for (int st = t + 1; st < u; ++st) {
        if (f[st] != 0.0L) Subtract(a, v, f[st], colOf[st], k, sparseAt[st]);
      }
      f[u] = v;
    }
    long double sum = b[r];
    for (int st = t + 1; st <= n; ++st) {
      if (f[st] != 0.0L) sum -= f[st] * b[colOf[st]];
    }
    x[r] = sum;
  }
  for (int t = 1; t <= n; ++t) b[colOf[t]] = x[colOf[t]];
}

// Indices not used as pivot yet, ascending (open[0..nOpen)): the rows and columns the pivot
// search visits.
int InitOpen(int16_t* open, int n) {
  for (int j = 0; j < n; ++j) open[j] = static_cast<int16_t>(j + 1);
  return n;
}
int RemoveOpen(int16_t* open, int nOpen, int col) {
  int w = 0;
  for (int jj = 0; jj < nOpen; ++jj) {
    if (open[jj] != col) open[w++] = open[jj];
  }
  return w;
}

// Full pivot search over the open rows and columns in row-major order; >= lets the later of
// equal magnitudes win. Returns false when only NaNs are left (no usable pivot).
template <class Cells>
bool FindPivot(const Cells& a, const int16_t* open, int nOpen, int& prow, int& pcol) {
  long double big = 0.0L;
  prow = 0;
  pcol = 0;
  if constexpr (Cells::kSplit) {
    if (nOpen >= gj::kPrefilterFrom) {
      PivotOfSplitCells(a, open, nOpen, big, prow, pcol);
      return pcol != 0;
    }
  }
  for (int jj = 0; jj < nOpen; ++jj) {
    for (int kk = 0; kk < nOpen; ++kk) {
      const long double v = std::fabs(a.get(open[jj], open[kk]));
      if (v >= big) {
        big = v;
        prow = open[jj];
        pcol = open[kk];
      }
    }
  }
  return pcol != 0;
}

// The solution and the inverse: each step scales the pivot row, subtracts it from every other
// row over all n columns and puts the inverse's column in place of the pivot column; the column
// swaps at the end undo the row exchanges of the pivots.
template <class Cells>
void EliminateWithInverse(Cells& a, int n, long double* b, bool& singular) {
  singular = false;
  int16_t rowOf[kMaxCapacity + 1];
  int16_t colOf[kMaxCapacity + 1];
  int16_t open[kMaxCapacity];
  int nOpen = InitOpen(open, n);
  for (int i = 1; i <= n; ++i) {
    int prow, col;
    if (!FindPivot(a, open, nOpen, prow, col)) {
      singular = true;
      return;
    }
    nOpen = RemoveOpen(open, nOpen, col);
    if (prow != col) {
      for (int k = 1; k <= n; ++k) a.swapCells(prow, k, col, k);
      std::swap(b[prow], b[col]);
    }
    rowOf[i] = static_cast<int16_t>(prow);
    colOf[i] = static_cast<int16_t>(col);
    if (a.get(col, col) == 0.0L) {
      singular = true;
      return;
    }
    EliminateColumn<true>(a, b, col, AllColumns{}, n, AllColumns{}, n);
  }
  for (int l = n; l >= 1; --l) {
    if (rowOf[l] == colOf[l]) continue;
    for (int j = 1; j <= n; ++j) a.swapCells(j, rowOf[l], j, colOf[l]);
  }
}

// The solution alone: only the columns not yet used as pivot are updated. The pivot search and
// the factors read nothing else, so b gets the same values as with the inverse, which is never
// formed. (Within a step all rows get the same treatment of the pivot row's zeros; with finite
// entries skipping them or subtracting 0 gives the same b.) In split cells (the larger blocks)
// the pivot rows go through their later steps at the end (FinishPivotRows); in extended cells
// (small blocks, which gain nothing by that) each step runs row by row.
template <class Cells>
void EliminateSolutionOnly(Cells& a, int n, long double* b, bool& singular) {
  singular = false;
  int16_t colOf[kMaxCapacity + 1];
  bool sparseAt[kMaxCapacity + 1];
  int16_t open[kMaxCapacity];
  int nOpen = InitOpen(open, n);
  for (int i = 1; i <= n; ++i) {
    int prow, col;
    if (!FindPivot(a, open, nOpen, prow, col)) {
      singular = true;
      return;
    }
    nOpen = RemoveOpen(open, nOpen, col);
    if (prow != col) {
      for (int kk = 0; kk < nOpen; ++kk) a.swapCells(prow, open[kk], col, open[kk]);
      a.swapCells(prow, col, col, col);
      std::swap(b[prow], b[col]);
    }
    colOf[i] = static_cast<int16_t>(col);
    if (a.get(col, col) == 0.0L) {
      singular = true;
      return;
    }
    if constexpr (Cells::kSplit) {
      const ListedColumns cols{open};
      sparseAt[i] = EliminateColumn<false>(a, b, col, cols, nOpen, cols, nOpen);
    } else {
      EliminateColumnByRow(a, b, n, col, open, nOpen);
    }
  }
  if constexpr (Cells::kSplit) FinishPivotRows(a, b, n, colOf, sparseAt);
}

template <class Cells>
void Eliminate(Cells& a, int n, long double* b, bool& singular, Keep keep) {
  if (keep == Keep::Inverse) {
    ++(Cells::kSplit ? pathCounts().splitInverse : pathCounts().extendedInverse);
    EliminateWithInverse(a, n, b, singular);
  } else {
    ++(Cells::kSplit ? pathCounts().splitSolution : pathCounts().extendedSolution);
    EliminateSolutionOnly(a, n, b, singular);
  }
}

// Copies the block into split cells; false when an entry is one a split may not hold exactly
// with room for growth during the elimination.
bool LoadSplit(SplitCells& cells, Matrix a, int n) {
  for (int j = 1; j <= n; ++j) {
    for (int k = 1; k <= n; ++k) {
      const long double x = a(j, k);
      const long double v = std::fabs(x);
      if (!(v <= 0x1p900L) || (v != 0.0L && v < 0x1p-900L)) return false;
      cells.set(j, k, x);
    }
  }
  return true;
}

}  // namespace

void GaussJordan(Matrix a, int16_t n, long double* b, bool& singular, Keep keep) {
  GaussJordan(a, n, b, singular, keep, Cells::BySize);
}

void GaussJordan(Matrix a, int16_t n, long double* b, bool& singular, Keep keep, Cells cells) {
  // Split cells while no overflow or underflow flag is up and rounding is to nearest (which the
  // pivot search relies on): a flag raised during the elimination means a value left the range
  // of doubles, and the elimination starts over in extended cells.
  constexpr int kRange = FE_OVERFLOW | FE_UNDERFLOW;
  const int splitFrom = keep == Keep::Inverse ? gj::kSplitInverseFrom : gj::kSplitSolutionFrom;
  const bool trySplit = n <= gj::kSplitMax && (cells == Cells::BySize ? n >= splitFrom : cells == Cells::Split);
  static thread_local SplitCells split;
  if (kSplitReals && trySplit && fetestexcept(kRange) == 0 && fegetround() == FE_TONEAREST && LoadSplit(split, a, n)) {
    long double rhs[kMaxCapacity + 1];
    for (int j = 1; j <= n; ++j) rhs[j] = b[j];
    Eliminate(split, n, rhs, singular, keep);
    if (fetestexcept(kRange) == 0) {
      for (int j = 1; j <= n; ++j) b[j] = rhs[j];
      if (keep == Keep::Inverse) {
        for (int j = 1; j <= n; ++j) {
          for (int k = 1; k <= n; ++k) a(j, k) = split.get(j, k);
        }
      }
      return;
    }
    feclearexcept(kRange);
    ++pathCounts().splitRetries;
  }
  ExtendedCells extended{a};
  Eliminate(extended, n, b, singular, keep);
}

}  // namespace fitcore
