#include "fitcore/gaussjordan.h"

#include <cmath>
#include <utility>

namespace fitcore {

void GaussJordan(Matrix a, int16_t n, long double* b, bool& singular) {
  singular = false;
  uint8_t used[kMaxCapacity + 1] = {};
  int16_t rowOf[kMaxCapacity + 1];
  int16_t colOf[kMaxCapacity + 1];
  int16_t nonzero[kMaxCapacity + 1];  // columns where the pivot row is not 0

  for (int i = 1; i <= n; ++i) {
    // Full pivot search; >= lets the later of equal magnitudes win.
    long double big = 0.0L;
    int prow = 0;
    int pcol = 0;
    for (int j = 1; j <= n; ++j) {
      if (used[j] != 0) continue;
      const long double* row = a.row(j);
      for (int k = 1; k <= n; ++k) {
        if (used[k] != 0) continue;
        const long double v = std::fabs(row[k]);
        if (v >= big) {
          big = v;
          prow = j;
          pcol = k;
        }
      }
    }
    if (pcol == 0) {  // only NaNs left: no usable pivot
      singular = true;
      return;
    }
    used[pcol] = 1;
    const int col = pcol;
    if (prow != col) {
      long double* r1 = a.row(prow);
      long double* r2 = a.row(col);
      for (int k = 1; k <= n; ++k) std::swap(r1[k], r2[k]);
      std::swap(b[prow], b[col]);
    }
    rowOf[i] = static_cast<int16_t>(prow);
    colOf[i] = static_cast<int16_t>(col);

    long double* piv = a.row(col);
    if (piv[col] == 0.0L) {
      singular = true;
      return;
    }
    const long double inv = 1.0L / piv[col];
    piv[col] = 1.0L;
    int nnz = 0;
    for (int k = 1; k <= n; ++k) {
      piv[k] *= inv;
      if (piv[k] != 0.0L) nonzero[nnz++] = static_cast<int16_t>(k);
    }
    b[col] *= inv;

    // Subtracting a zero multiple, or the zero entries of the pivot row, changes nothing: rows
    // with a zero factor are skipped, and a sparse pivot row updates only its non-zero columns.
    // Other rows are updated two at a time to share the loads of the pivot row.
    int rows[kMaxCapacity];
    long double factors[kMaxCapacity];
    int nRows = 0;
    for (int r = 1; r <= n; ++r) {
      if (r == col) continue;
      long double* row = a.row(r);
      const long double f = row[col];
      if (f == 0.0L) continue;
      row[col] = 0.0L;
      rows[nRows] = r;
      factors[nRows++] = f;
      b[r] -= f * b[col];
    }
    const bool sparse = 4 * nnz < n;
    int q = 0;
    for (; q + 1 < nRows; q += 2) {
      long double* r1 = a.row(rows[q]);
      long double* r2 = a.row(rows[q + 1]);
      const long double f1 = factors[q];
      const long double f2 = factors[q + 1];
      if (sparse) {
        for (int z = 0; z < nnz; ++z) {
          const int k = nonzero[z];
          r1[k] -= f1 * piv[k];
          r2[k] -= f2 * piv[k];
        }
      } else {
        for (int k = 1; k <= n; ++k) {
          const long double v = piv[k];
          r1[k] -= f1 * v;
          r2[k] -= f2 * v;
        }
      }
    }
    if (q < nRows) {
      long double* r1 = a.row(rows[q]);
      const long double f1 = factors[q];
      for (int z = 0; z < nnz; ++z) {
        const int k = nonzero[z];
        r1[k] -= f1 * piv[k];
      }
    }
  }

  for (int l = n; l >= 1; --l) {
    if (rowOf[l] == colOf[l]) continue;
    for (int j = 1; j <= n; ++j) {
      long double* row = a.row(j);
      std::swap(row[rowOf[l]], row[colOf[l]]);
    }
  }
}

}  // namespace fitcore
