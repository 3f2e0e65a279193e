/*
 * Maps parameter numbers to a compact order with the free parameters first, and prepares the
 * matrices stored in that order. SetOrder or BuildOrder has to fill order, orderPos and nFree
 * before compact positions mean anything. Evaluators clear the lower triangle, accumulate into it
 * and mirror it; after the covariance step ExpandToFullOrder returns both matrices to parameter
 * numbering.
 */
#include "fitcore/fitstate.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace fitcore {

namespace {
// Runs while n is initialized, ahead of the vectors sized from it, so a bad capacity throws before
// any allocation.
int16_t checkedCapacity(int16_t capacity) {
  if (capacity < 1 || capacity > kMaxCapacity) throw std::invalid_argument("fit capacity out of range");
  return capacity;
}
}  // namespace

FitState::FitState(int16_t capacity)
    : n(checkedCapacity(capacity)),
      params(n + 1, 0.0L),
      trialParams(n + 1, 0.0L),
      freigabe(n + 1, 0),
      order(n + 1, 0),
      orderPos(n + 1, 0),
      gradient(n + 1, 0.0L),
      storeA_((n + 1) * (n + 1), 0.0L),
      storeB_((n + 1) * (n + 1), 0.0L) {
  curvature = Matrix(storeA_.data(), n);
  work = Matrix(storeB_.data(), n);
}

void FitState::SetOrder(const int16_t* freeParams, int16_t count) {
  if (count < 0 || count > n) throw std::invalid_argument("fit order: too many free parameters");
  std::vector<uint8_t> listed(n + 1, 0);
  for (int j = 0; j < count; ++j) {
    const int p = freeParams[j];
    if (p < 1 || p > n || listed[p] != 0) throw std::invalid_argument("fit order: bad parameter index");
    listed[p] = 1;
    order[j + 1] = static_cast<int16_t>(p);
    orderPos[p] = static_cast<int16_t>(j + 1);
  }
  int16_t back = n;
  for (int16_t p = 1; p <= n; ++p) {
    if (listed[p] != 0) continue;
    // With n = 5 and free parameters 4, 2 the order becomes 4, 2, 5, 3, 1.
    order[back] = p;
    orderPos[p] = back--;
  }
  nFree = count;
}

void BuildOrder(FitState& s, int16_t count) {
  int16_t nFree = 0;
  for (int16_t j = 1; j <= count; ++j) {
    int16_t pos;
    if (s.freigabe[j] != 0) {
      pos = ++nFree;
    } else {
      // j - 1 - nFree counts the fixed parameters before j: with n = 5 and flags 1, 0, 1, 0,
      // parameters 2 and 4 get positions 5 and 4.
      pos = static_cast<int16_t>(s.n - (j - 1 - nFree));
    }
    s.order[pos] = j;
    s.orderPos[j] = pos;
  }
  s.nFree = nFree;
}

void ExpandToFullOrder(FitState& s, int16_t count) {
  for (Matrix m : {s.curvature, s.covariance()}) {
    // Descending order makes the in-place move possible: with free parameters ascending,
    // orderPos[k] <= k, so a source is read before it is overwritten. With 1 and 3 free, (3,3)
    // takes (2,2) before that becomes 0.
    for (int j = count; j >= 1; --j) {
      for (int k = count; k >= 1; --k) {
        if (s.freigabe[k] != 0 && s.freigabe[j] != 0) {
          m(k, j) = m(s.orderPos[k], s.orderPos[j]);
        } else {
          m(k, j) = 0.0L;
        }
      }
    }
  }
}

void ClearNormalEquations(Matrix m, long double* grad, int16_t nFree) {
  for (int j = 1; j <= nFree; ++j) {
    long double* row = m.row(j);
    for (int k = 1; k <= j; ++k) row[k] = 0.0L;
    grad[j] = 0.0L;
  }
}

// The copies move the bytes (an extended value through the x87 unit is slower than a 16-byte
// move, and is the same value); so do MirrorArrow's.
void MirrorLowerTriangle(Matrix m, int16_t nFree) {
  for (int j = 1; j <= nFree; ++j) {
    long double* row = m.row(j);
    for (int k = j + 1; k <= nFree; ++k) std::memcpy(&row[k], &m(k, j), sizeof(long double));
  }
}

void MirrorArrow(Matrix m, int16_t nFree, int16_t head, int16_t block) {
  for (int j = 1; j <= head; ++j) {
    long double* row = m.row(j);
    for (int k = j + 1; k <= nFree; ++k) std::memcpy(&row[k], &m(k, j), sizeof(long double));
  }
  for (int j = head + 1; j <= nFree; ++j) {
    long double* row = m.row(j);
    // Last position of j's block: head 4 and block 2 give 8 for j = 7 and j = 8.
    const int blockEnd = std::min<int>(nFree, head + ((j - head - 1) / block + 1) * block);
    for (int k = j + 1; k <= blockEnd; ++k) std::memcpy(&row[k], &m(k, j), sizeof(long double));
    if (blockEnd < nFree) std::memset(row + blockEnd + 1, 0, static_cast<size_t>(nFree - blockEnd) * sizeof(long double));
  }
}

}  // namespace fitcore
