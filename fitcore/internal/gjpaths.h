// Where the Gauss-Jordan elimination changes its way of working, by the size of the block. The
// figures come from bench_fit (BM_GaussJordanPaths: each path forced at the sizes of the decay
// fits, 3 to 7 free parameters, and of the global fit, 73), which reads them from here; all
// ways give the same bits.
#pragma once

namespace fitcore::gj {

// Split cells (two doubles per extended real, splitreal.h) from this size on: below, copying
// the block in and out costs more than the faster loads save. The solution alone updates fewer
// cells per copy than the inverse, so it pays later. (Measured: the inverse of 3 takes 0.22 us
// split and 0.26 us extended; the solution of 5 0.49 against 0.45, of 6 0.66-0.73 against
// 0.74-0.76, of 7 0.97 against 1.12.)
inline constexpr int kSplitInverseFrom = 3;
inline constexpr int kSplitSolutionFrom = 6;
// Split cells up to this size (the global fit's 76 parameters); larger blocks, which only a
// global fit whose arrow cannot be used hands over, stay in extended cells.
inline constexpr int kSplitMax = 76;
// The pivot search in split cells compares the leading doubles first from this many open
// columns on; below, the plain search is as fast.
inline constexpr int kPrefilterFrom = 8;
// A pivot row counts as sparse, and only its non-zero columns are subtracted, when fewer than
// one in kSparseBelow of its columns are non-zero (the arrow-shaped blocks of a global fit).
inline constexpr int kSparseBelow = 4;

}  // namespace fitcore::gj
