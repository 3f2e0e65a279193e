#include "fitcore/arrow.h"

#include <cmath>

namespace fitcore {

ArrowCounts& arrowCounts() {
  thread_local ArrowCounts counts;
  return counts;
}

namespace {

// S, the right-hand side of the head and the tail's pivots, or false when the system is not an
// arrow with a usable tail.
bool Reduce(Matrix a, int n, int h, Matrix s, long double* y, const long double* b, long double* invD) {
  long double check = 0;  // not finite when any entry read is not
  for (int j = h + 1; j <= n; ++j) {
    const long double* row = a.row(j);
    for (int k = h + 1; k < j; ++k) {
      if (row[k] != 0.0L || a(k, j) != 0.0L) return false;
    }
    if (row[j] == 0.0L) return false;
    invD[j] = 1.0L / row[j];
    check += invD[j] + b[j];
  }
  for (int r = 1; r <= h; ++r) {
    const long double* ar = a.row(r);
    for (int c = 1; c <= h; ++c) s(r, c) = ar[c];
    y[r] = b[r];
    check += y[r];
    for (int j = h + 1; j <= n; ++j) {
      const long double arj = ar[j];
      check += arj + a(j, r);
      if (arj == 0.0L) continue;
      const long double f = arj * invD[j];
      for (int c = 1; c <= h; ++c) s(r, c) -= f * a(j, c);
      y[r] -= f * b[j];
    }
  }
  return std::isfinite(check);
}

}  // namespace

void ArrowSolve(Matrix a, int16_t n, int16_t head, long double* b, bool& singular, Keep keep) {
  const int h = head;
  long double store[(kMaxArrowHead + 1) * (kMaxArrowHead + 1)];
  long double y[kMaxArrowHead + 1];
  long double invD[kMaxCapacity + 1];
  Matrix s(store, head);
  if (h < 1 || h > kMaxArrowHead || h >= n || !Reduce(a, n, h, s, y, b, invD)) {
    ++arrowCounts().plain;
    GaussJordan(a, n, b, singular, keep);
    return;
  }
  GaussJordan(s, head, y, singular, keep);
  if (singular) {
    ++arrowCounts().plain;
    GaussJordan(a, n, b, singular, keep);
    return;
  }
  ++arrowCounts().arrow;
  // x2 = D^-1 (b2 - B^T x1), from the rows of the tail (which hold B^T).
  for (int j = h + 1; j <= n; ++j) {
    const long double* row = a.row(j);
    long double t = b[j];
    for (int c = 1; c <= h; ++c) t -= row[c] * y[c];
    b[j] = t * invD[j];
  }
  for (int c = 1; c <= h; ++c) b[c] = y[c];
  if (keep != Keep::Inverse) return;

  // The inverse: head block S^-1; head-tail block -E with E = S^-1 B D^-1; tail block
  // D^-1 + D^-1 B^T E. E is formed column by column into the head rows, which hold B until then.
  for (int j = h + 1; j <= n; ++j) {
    long double e[kMaxArrowHead + 1];
    for (int r = 1; r <= h; ++r) {
      long double t = 0;
      for (int c = 1; c <= h; ++c) t += s(r, c) * a(c, j);
      e[r] = t * invD[j];
    }
    for (int r = 1; r <= h; ++r) a(r, j) = e[r];
  }
  for (int j = h + 1; j <= n; ++j) {
    // Row j of B^T is still in the tail row j (columns 1..h).
    long double bt[kMaxArrowHead + 1];
    long double* row = a.row(j);
    for (int c = 1; c <= h; ++c) bt[c] = row[c];
    for (int l = h + 1; l <= n; ++l) {
      long double t = 0;
      for (int c = 1; c <= h; ++c) t += bt[c] * a(c, l);
      row[l] = (l == j ? invD[j] : 0.0L) + invD[j] * t;
    }
  }
  for (int r = 1; r <= h; ++r) {
    for (int j = h + 1; j <= n; ++j) {
      a(r, j) = -a(r, j);
      a(j, r) = a(r, j);
    }
    for (int c = 1; c <= h; ++c) a(r, c) = s(r, c);
  }
}

void SolveNormalEquations(const FitState& s, Matrix a, long double* b, bool& singular, Keep keep) {
  if (s.arrowHead > 0) {
    ArrowSolve(a, s.nFree, s.arrowHead, b, singular, keep);
  } else {
    GaussJordan(a, s.nFree, b, singular, keep);
  }
}

}  // namespace fitcore
