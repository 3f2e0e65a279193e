// Normal equations shaped like an arrow: positions 1..head are dense (parameters shared by all
// the data, such as rate constants), and each later position couples only to itself and to
// 1..head (one amplitude per curve). Such a system is solved by eliminating the tail first: with
// A the head block, B the head-tail block and D the tail's diagonal,
//   S = A - B D^-1 B^T,  S x1 = b1 - B D^-1 b2  (Gauss-Jordan with full pivoting),
//   x2 = D^-1 (b2 - B^T x1),
// in O(n head^2) instead of O(n^3). With Keep::Inverse the whole inverse is formed from S^-1.
// With block 2 the tail is made of pairs (h+1, h+2), (h+3, h+4), ... that couple to themselves
// and to the head (an amplitude and a background per curve): D is block diagonal with 2x2 blocks.
//
//   fitcore::ArrowSolve(a, n, head, b, singular, fitcore::Keep::SolutionOnly);
//   fitcore::ArrowSolve(a, n, head, b, singular, fitcore::Keep::Inverse, 2);
//
// The result agrees with GaussJordan to rounding. When the block is not an arrow (an entry
// between two tail positions of different blocks is not 0), a tail block is singular, an entry is not finite, or
// the elimination of S finds no pivot, the plain GaussJordan solves the untouched system
// instead, so singularity is reported where the plain elimination reports it.
#pragma once
#include <cstdint>

#include "fitcore/fitstate.h"
#include "fitcore/gaussjordan.h"

namespace fitcore {

inline constexpr int16_t kMaxArrowHead = 16;

// block: 1 or 2 positions per tail block (another size, or a tail not made of whole blocks,
// goes to GaussJordan).
void ArrowSolve(Matrix a, int16_t n, int16_t head, long double* b, bool& singular, Keep keep = Keep::Inverse,
                int16_t block = 1);

// The solution alone by the arrow (ArrowSolve's with Keep::SolutionOnly, the same bits) without
// writing a; false, with a and b untouched, where ArrowSolve would hand over to GaussJordan.
bool ArrowSolution(Matrix a, int16_t n, int16_t head, long double* b, int16_t block = 1);

// The solution of one step: ArrowSolve when s.arrowHead marks an arrow (blocks of
// s.arrowBlock), else GaussJordan.
void SolveNormalEquations(const FitState& s, Matrix a, long double* b, bool& singular, Keep keep);

// How often ArrowSolve solved by the arrow, and how often it handed over to GaussJordan (for
// tests that must see the arrow taken); per thread.
struct ArrowCounts {
  uint64_t arrow = 0;
  uint64_t plain = 0;
};
ArrowCounts& arrowCounts();

}  // namespace fitcore
