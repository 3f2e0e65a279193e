#include "fitcore/arrow.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "fitcore/internal/splitreal.h"

namespace fitcore {

ArrowCounts& arrowCounts() {
  thread_local ArrowCounts counts;
  return counts;
}

namespace {

bool ZeroRange(const long double* row, int from, int to);
bool ZeroColumn(Matrix a, int col, int from, int to);
template <class F>
void WithHead(int h, F f);

// Head row r of S and y: the row of A and b less the tail's share, with the row's sums held in
// registers while the tail goes by (kH the head, or 0: h); check as Reduce keeps it.
template <int kH>
void ReduceHeadRow(Matrix a, int n, int hRun, int r, Matrix s, long double* y, const long double* b,
                   const long double* invD, long double& check) {
  const int h = kH > 0 ? kH : hRun;
  const long double* ar = a.row(r);
  long double sr[kMaxArrowHead + 1];
  for (int c = 1; c <= h; ++c) sr[c] = ar[c];
  long double yr = b[r];
  long double chk = check + yr;
  for (int j = h + 1; j <= n; ++j) {
    const long double arj = ar[j];
    chk += arj + a(j, r);
    if (arj == 0.0L) continue;
    const long double f = arj * invD[j];
    const long double* aj = a.row(j);
    for (int c = 1; c <= h; ++c) sr[c] -= f * aj[c];
    yr -= f * b[j];
  }
  for (int c = 1; c <= h; ++c) s(r, c) = sr[c];
  y[r] = yr;
  check = chk;
}

// S, the right-hand side of the head and the tail's pivots, or false when the system is not an
// arrow with a usable tail.
bool Reduce(Matrix a, int n, int h, Matrix s, long double* y, const long double* b, long double* invD) {
  long double check = 0;  // not finite when any entry read is not
  for (int j = h + 1; j <= n; ++j) {
    const long double* row = a.row(j);
    // The tail off the diagonal is 0: row j and column j before it, tested by their bits.
    if (!ZeroRange(row, h + 1, j - 1) || !ZeroColumn(a, j, h + 1, j - 1)) return false;
    if (row[j] == 0.0L) return false;
    invD[j] = 1.0L / row[j];
    check += invD[j] + b[j];
  }
  for (int r = 1; r <= h; ++r) {
    WithHead(h, [&](auto kh) { ReduceHeadRow<decltype(kh)::value>(a, n, h, r, s, y, b, invD, check); });
  }
  return std::isfinite(check);
}

// The inverse of each 2x2 tail block (rows j, j + 1 of the tail) into inv[j], or false when the
// tail is not block diagonal in pairs or a block is singular.
struct Inv2 {
  long double a11, a12, a21, a22;
};

// Every x in row[from..to] == 0 (either sign), from the bits: exponent and significand 0. The
// same answer as comparisons, several times faster over the tail of a large block.
bool ZeroRange(const long double* row, int from, int to) {
  if constexpr (sizeof(long double) == 2 * sizeof(uint64_t)) {
    // Whole entries or-ed as pairs of words (one vector load each), the significand from the
    // first word and the sign and exponent (the low 16 bits of the second; the rest is padding)
    // from the second at the end: one pass of plain loads, four entries at a time.
    using Words = uint64_t __attribute__((vector_size(16)));
    Words acc[4] = {};
    int k = from;
    for (; k + 3 <= to; k += 4) {
      for (int i = 0; i < 4; ++i) {
        Words w;
        std::memcpy(&w, &row[k + i], sizeof w);
        acc[i] |= w;
      }
    }
    for (; k <= to; ++k) {
      Words w;
      std::memcpy(&w, &row[k], sizeof w);
      acc[0] |= w;
    }
    const Words all = acc[0] | acc[1] | acc[2] | acc[3];
    return (all[0] | (all[1] & 0x7FFFu)) == 0;
  } else {
    uint64_t bits = 0;
    for (int k = from; k <= to; ++k) {
      uint64_t significand;
      uint16_t signExp;
      std::memcpy(&significand, &row[k], sizeof significand);
      std::memcpy(&signExp, reinterpret_cast<const char*>(&row[k]) + sizeof significand, sizeof signExp);
      bits |= significand | (signExp & 0x7FFFu);
    }
    return bits == 0;
  }
}

// Every a(k, col) for k in from..to == 0 (either sign), from the bits as ZeroRange.
bool ZeroColumn(Matrix a, int col, int from, int to) {
  if constexpr (sizeof(long double) == 2 * sizeof(uint64_t)) {
    uint64_t sig = 0, ext = 0;
    for (int k = from; k <= to; ++k) {
      uint64_t w[2];
      std::memcpy(w, &a(k, col), sizeof w);
      sig |= w[0];
      ext |= w[1];
    }
    return (sig | (ext & 0x7FFFu)) == 0;
  } else {
    for (int k = from; k <= to; ++k) {
      if (a(k, col) != 0.0L) return false;
    }
    return true;
  }
}

// Head row r of S and y for a tail of pairs (kH the head, or 0: h): the row of A and b less the
// tail's share, with the row's sums held in registers while the pairs go by.
template <int kH>
void ReducePairHeadRow(Matrix a, int n, int hRun, int r, Matrix s, long double* y, const long double* b,
                       const Inv2* inv) {
  const int h = kH > 0 ? kH : hRun;
  const long double* ar = a.row(r);
  long double sr[kMaxArrowHead + 1];
  for (int c = 1; c <= h; ++c) sr[c] = ar[c];
  long double yr = b[r];
  for (int j = h + 1; j <= n; j += 2) {
    const long double p = ar[j], q = ar[j + 1];
    if (p == 0.0L && q == 0.0L) continue;
    // (p, q) D^-1, then times the block's rows of B^T.
    const Inv2& d = inv[j];
    const long double f1 = p * d.a11 + q * d.a21, f2 = p * d.a12 + q * d.a22;
    const long double* t1 = a.row(j);
    const long double* t2 = a.row(j + 1);
    for (int c = 1; c <= h; ++c) sr[c] -= f1 * t1[c] + f2 * t2[c];
    yr -= f1 * b[j] + f2 * b[j + 1];
  }
  for (int c = 1; c <= h; ++c) s(r, c) = sr[c];
  y[r] = yr;
}

bool ReducePairs(Matrix a, int n, int h, Matrix s, long double* y, const long double* b, Inv2* inv) {
  long double check = 0;  // not finite when any entry read is not
  for (int r = 1; r <= h; ++r) check += b[r];
  // The blocks' inverses and the check, block by block (each one's two rows read once while they
  // are at hand); then S and y head row by head row.
  for (int j = h + 1; j <= n; j += 2) {
    const long double* t1 = a.row(j);
    const long double* t2 = a.row(j + 1);
    if (!ZeroRange(t1, h + 1, j - 1) || !ZeroRange(t1, j + 2, n) || !ZeroRange(t2, h + 1, j - 1) ||
        !ZeroRange(t2, j + 2, n))
      return false;
    const long double d11 = t1[j], d12 = t1[j + 1], d21 = t2[j], d22 = t2[j + 1];
    const long double det = d11 * d22 - d12 * d21;
    if (det == 0.0L) return false;
    const long double f = 1.0L / det;
    const Inv2 d = {d22 * f, -d12 * f, -d21 * f, d11 * f};
    inv[j] = d;
    check += d.a11 + d.a12 + d.a21 + d.a22 + b[j] + b[j + 1];
    for (int r = 1; r <= h; ++r) check += a(r, j) + a(r, j + 1) + t1[r] + t2[r];
  }
  if (!std::isfinite(check)) return false;
  for (int r = 1; r <= h; ++r) {
    WithHead(h, [&](auto kh) { ReducePairHeadRow<decltype(kh)::value>(a, n, h, r, s, y, b, inv); });
  }
  return true;
}

// True when x splits exactly into two doubles (SplitStore): 0, or an exponent with room for the
// low part in the normal range of doubles and none for an overflow. From the bits (no flags).
bool SplitsExactly(long double x) {
  uint64_t significand;
  uint16_t signExp;
  std::memcpy(&significand, &x, sizeof significand);
  std::memcpy(&signExp, reinterpret_cast<const char*>(&x) + sizeof significand, sizeof signExp);
  const int e = (signExp & 0x7FFF) - 16383;
  return (significand == 0 && (signExp & 0x7FFF) == 0) || (e >= -950 && e <= 1000);
}

// E (the head rows' tail columns) as split doubles, when every entry splits exactly (loads twice
// as fast, the same values): row c's leading parts from 2 (c - 1) (n + 1), its trailing ones n + 1
// after; else empty.
std::vector<double> SplitHeadRows(Matrix a, int n, int h) {
  std::vector<double> e;
  if (!kSplitReals) return e;
  for (int c = 1; c <= h; ++c) {
    for (int l = h + 1; l <= n; ++l) {
      if (!SplitsExactly(a(c, l))) return e;
    }
  }
  e.resize(static_cast<size_t>(2 * h * (n + 1)));
  for (int c = 1; c <= h; ++c) {
    double* hi = &e[static_cast<size_t>(2 * (c - 1) * (n + 1))];
    for (int l = h + 1; l <= n; ++l) SplitStore(a(c, l), hi[l], hi[l + n + 1]);
  }
  return e;
}

// Calls f(std::integral_constant<int, h>) for the heads of the kinetic fits (up to seven rate
// constants), f(std::integral_constant<int, 0>) for others: with the head known, the loops over
// it unroll and the values they hold stay in registers.
template <class F>
void WithHead(int h, F f) {
  switch (h) {
    case 1: f(std::integral_constant<int, 1>{}); break;
    case 2: f(std::integral_constant<int, 2>{}); break;
    case 3: f(std::integral_constant<int, 3>{}); break;
    case 4: f(std::integral_constant<int, 4>{}); break;
    case 5: f(std::integral_constant<int, 5>{}); break;
    case 6: f(std::integral_constant<int, 6>{}); break;
    case 7: f(std::integral_constant<int, 7>{}); break;
    default: f(std::integral_constant<int, 0>{}); break;
  }
}

// The tail block of the inverse, D^-1 + D^-1 B^T E, row by row (kH the head, or 0: h), with E in
// the head rows and row j of B^T still in the tail row j (columns 1..h).
template <int kH>
void TailRows(Matrix a, int n, int hRun, const long double* invD) {
  const int h = kH > 0 ? kH : hRun;
  const std::vector<double> eSplit = SplitHeadRows(a, n, h);
  const int stride = n + 1;
  for (int j = h + 1; j <= n; ++j) {
    long double bt[kMaxArrowHead + 1];
    long double* row = a.row(j);
    for (int c = 1; c <= h; ++c) bt[c] = row[c];
    const long double d = invD[j];
    if (!eSplit.empty()) {
      for (int l = h + 1; l <= n; ++l) {
        long double t = 0;
        for (int c = 1; c <= h; ++c) {
          const double* hi = &eSplit[static_cast<size_t>(2 * (c - 1) * stride)];
          t += bt[c] * SplitLoad(hi[l], hi[l + stride]);
        }
        row[l] = (l == j ? d : 0.0L) + d * t;
      }
    } else {
      for (int l = h + 1; l <= n; ++l) {
        long double t = 0;
        for (int c = 1; c <= h; ++c) t += bt[c] * a(c, l);
        row[l] = (l == j ? d : 0.0L) + d * t;
      }
    }
  }
}

// Row `out` of a tail block of pairs: out[l] = sum over c of g[c] E(c, l) for the tail columns l,
// each sum in the order of c; E split (SplitHeadRows), g held in registers (kH the head, or 0: h),
// two columns side by side.
template <int kH>
void TailPairRow(const double* e, int n, int hRun, const long double* gIn, long double* out) {
  const int h = kH > 0 ? kH : hRun;
  const int stride = n + 1;
  long double g[kMaxArrowHead + 1];
  for (int c = 1; c <= h; ++c) g[c] = gIn[c];
  int l = h + 1;
  for (; l < n; l += 2) {
    long double t = 0, u = 0;
    for (int c = 1; c <= h; ++c) {
      const double* hi = e + 2 * (c - 1) * stride;
      t += g[c] * SplitLoad(hi[l], hi[l + stride]);
      u += g[c] * SplitLoad(hi[l + 1], hi[l + 1 + stride]);
    }
    out[l] = t;
    out[l + 1] = u;
  }
  for (; l <= n; ++l) {
    long double t = 0;
    for (int c = 1; c <= h; ++c) {
      const double* hi = e + 2 * (c - 1) * stride;
      t += g[c] * SplitLoad(hi[l], hi[l + stride]);
    }
    out[l] = t;
  }
}

// With tryOnly, returns false instead of handing over to GaussJordan (a and b untouched).
bool ArrowSolvePairs(Matrix a, int n, int h, long double* b, bool& singular, Keep keep, bool tryOnly = false) {
  long double store[(kMaxArrowHead + 1) * (kMaxArrowHead + 1)];
  long double y[kMaxArrowHead + 1];
  Inv2 inv[kMaxCapacity + 1];
  Matrix s(store, static_cast<int16_t>(h));
  if (h < 1 || h > kMaxArrowHead || h >= n || (n - h) % 2 != 0 || !ReducePairs(a, n, h, s, y, b, inv)) {
    if (tryOnly) return false;
    ++arrowCounts().plain;
    GaussJordan(a, static_cast<int16_t>(n), b, singular, keep);
    return true;
  }
  GaussJordan(s, static_cast<int16_t>(h), y, singular, keep);
  if (singular) {
    if (tryOnly) return false;
    ++arrowCounts().plain;
    GaussJordan(a, static_cast<int16_t>(n), b, singular, keep);
    return true;
  }
  ++arrowCounts().arrow;
  // x2 = D^-1 (b2 - B^T x1), block by block.
  for (int j = h + 1; j <= n; j += 2) {
    const long double* t1 = a.row(j);
    const long double* t2 = a.row(j + 1);
    long double u1 = b[j], u2 = b[j + 1];
    for (int c = 1; c <= h; ++c) {
      u1 -= t1[c] * y[c];
      u2 -= t2[c] * y[c];
    }
    const Inv2& d = inv[j];
    b[j] = d.a11 * u1 + d.a12 * u2;
    b[j + 1] = d.a21 * u1 + d.a22 * u2;
  }
  for (int c = 1; c <= h; ++c) b[c] = y[c];
  if (keep != Keep::Inverse) return true;

  // The inverse: head block S^-1; head-tail block -E with E = S^-1 B D^-1; tail block
  // D^-1 + D^-1 B^T E. E is formed block by block into the head rows, which hold B until then.
  for (int j = h + 1; j <= n; j += 2) {
    const Inv2& d = inv[j];
    long double e1[kMaxArrowHead + 1], e2[kMaxArrowHead + 1];
    for (int r = 1; r <= h; ++r) {
      long double t1 = 0, t2 = 0;
      for (int c = 1; c <= h; ++c) {
        t1 += s(r, c) * a(c, j);
        t2 += s(r, c) * a(c, j + 1);
      }
      e1[r] = t1 * d.a11 + t2 * d.a21;
      e2[r] = t1 * d.a12 + t2 * d.a22;
    }
    for (int r = 1; r <= h; ++r) {
      a(r, j) = e1[r];
      a(r, j + 1) = e2[r];
    }
  }
  const std::vector<double> eSplit = SplitHeadRows(a, n, h);
  for (int j = h + 1; j <= n; j += 2) {
    // Rows j, j + 1 of B^T are still in the tail rows (columns 1..h); D^-1 B^T first.
    const Inv2& d = inv[j];
    long double g1[kMaxArrowHead + 1], g2[kMaxArrowHead + 1];
    long double* r1 = a.row(j);
    long double* r2 = a.row(j + 1);
    for (int c = 1; c <= h; ++c) {
      g1[c] = d.a11 * r1[c] + d.a12 * r2[c];
      g2[c] = d.a21 * r1[c] + d.a22 * r2[c];
    }
    if (!eSplit.empty()) {
      WithHead(h, [&](auto kh) {
        TailPairRow<decltype(kh)::value>(eSplit.data(), n, h, g1, r1);
        TailPairRow<decltype(kh)::value>(eSplit.data(), n, h, g2, r2);
      });
    } else {
      for (int l = h + 1; l <= n; ++l) {
        long double t1 = 0, t2 = 0;
        for (int c = 1; c <= h; ++c) {
          t1 += g1[c] * a(c, l);
          t2 += g2[c] * a(c, l);
        }
        r1[l] = t1;
        r2[l] = t2;
      }
    }
    r1[j] += d.a11;
    r1[j + 1] += d.a12;
    r2[j] += d.a21;
    r2[j + 1] += d.a22;
  }
  for (int r = 1; r <= h; ++r) {
    for (int j = h + 1; j <= n; ++j) {
      a(r, j) = -a(r, j);
      a(j, r) = a(r, j);
    }
    for (int c = 1; c <= h; ++c) a(r, c) = s(r, c);
  }
  return true;
}

// ArrowSolve of blocks of 1; with tryOnly as ArrowSolvePairs.
bool ArrowSolveSingles(Matrix a, int16_t n, int16_t head, long double* b, bool& singular, Keep keep,
                       bool tryOnly = false);

}  // namespace

bool ArrowSolution(Matrix a, int16_t n, int16_t head, long double* b, int16_t block) {
  bool singular = false;
  if (block == 2) return ArrowSolvePairs(a, n, head, b, singular, Keep::SolutionOnly, true);
  return block == 1 && ArrowSolveSingles(a, n, head, b, singular, Keep::SolutionOnly, true);
}

void ArrowSolve(Matrix a, int16_t n, int16_t head, long double* b, bool& singular, Keep keep, int16_t block) {
  if (block == 1) {
    ArrowSolveSingles(a, n, head, b, singular, keep);
  } else if (block == 2) {
    ArrowSolvePairs(a, n, head, b, singular, keep);
  } else {
    ++arrowCounts().plain;
    GaussJordan(a, n, b, singular, keep);
  }
}

namespace {

bool ArrowSolveSingles(Matrix a, int16_t n, int16_t head, long double* b, bool& singular, Keep keep, bool tryOnly) {
  const int h = head;
  long double store[(kMaxArrowHead + 1) * (kMaxArrowHead + 1)];
  long double y[kMaxArrowHead + 1];
  long double invD[kMaxCapacity + 1];
  Matrix s(store, head);
  if (h < 1 || h > kMaxArrowHead || h >= n || !Reduce(a, n, h, s, y, b, invD)) {
    if (tryOnly) return false;
    ++arrowCounts().plain;
    GaussJordan(a, n, b, singular, keep);
    return true;
  }
  GaussJordan(s, head, y, singular, keep);
  if (singular) {
    if (tryOnly) return false;
    ++arrowCounts().plain;
    GaussJordan(a, n, b, singular, keep);
    return true;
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
  if (keep != Keep::Inverse) return true;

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
  WithHead(h, [&](auto kh) { TailRows<decltype(kh)::value>(a, n, h, invD); });
  for (int r = 1; r <= h; ++r) {
    for (int j = h + 1; j <= n; ++j) {
      a(r, j) = -a(r, j);
      a(j, r) = a(r, j);
    }
    for (int c = 1; c <= h; ++c) a(r, c) = s(r, c);
  }
  return true;
}

}  // namespace

void SolveNormalEquations(const FitState& s, Matrix a, long double* b, bool& singular, Keep keep) {
  if (s.arrowHead > 0) {
    ArrowSolve(a, s.nFree, s.arrowHead, b, singular, keep, s.arrowBlock);
  } else {
    GaussJordan(a, s.nFree, b, singular, keep);
  }
}

}  // namespace fitcore
