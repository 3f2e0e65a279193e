// Normal equations shaped like an arrow: positions 1..head are dense (parameters shared by all
// the data, such as rate constants), and each later position couples only to itself and to
// 1..head (one amplitude per curve). Such a system is solved by eliminating the tail first: with
// A the head block, B the head-tail block and D the tail's diagonal,
//   S = A - B D^-1 B^T,  S x1 = b1 - B D^-1 b2  (Gauss-Jordan with full pivoting),
//   x2 = D^-1 (b2 - B^T x1),
// in O(n head^2) instead of O(n^3). With Keep::Inverse the whole inverse is formed from S^-1.
//
//   fitcore::ArrowSolve(a, n, head, b, singular, fitcore::Keep::SolutionOnly);
//
// The result agrees with GaussJordan to rounding. When the block is not an arrow (an entry
// between two tail positions is not 0), a tail diagonal entry is 0, an entry is not finite, or
// the elimination of S finds no pivot, the plain GaussJordan solves the untouched system
// instead, so singularity is reported where the plain elimination reports it.
#pragma once
#include <cstdint>

#include "fitcore/fitstate.h"
#include "fitcore/gaussjordan.h"

namespace fitcore {

inline constexpr int16_t kMaxArrowHead = 16;

void ArrowSolve(Matrix a, int16_t n, int16_t head, long double* b, bool& singular, Keep keep = Keep::Inverse);

// The solution of one step: ArrowSolve when s.arrowHead marks an arrow, else GaussJordan.
void SolveNormalEquations(const FitState& s, Matrix a, long double* b, bool& singular, Keep keep);

// How often ArrowSolve solved by the arrow, and how often it handed over to GaussJordan (for
// tests that must see the arrow taken); per thread.
struct ArrowCounts {
  uint64_t arrow = 0;
  uint64_t plain = 0;
};
ArrowCounts& arrowCounts();

}  // namespace fitcore
