// Where the Gauss-Jordan elimination changes its way of working, by the size of the block. The
// figures come from bench_fit (BM_GaussJordanPaths: each path forced at the sizes of the decay
// fits, 3 to 7 free parameters, around the crossing of the solution alone, 20 and 24, and of the
// global fit, 73), which reads them from here; all ways give the same bits.
#pragma once

namespace fitcore::gj {

// Split cells (two doubles per extended real, splitreal.h) from this size on: below, copying
// the block in and out costs more than the faster loads save. The solution alone updates fewer
// cells per copy than the inverse, so it pays much later. (Measured on this build machine, an
// AMD EPYC, medians of 3: the inverse of 3 takes 0.25 us split and 0.21 us extended, of 6 1.11
// against 1.08, of 7 1.43 against 1.58; the solution of 5 0.61 against 0.37, of 7 1.37 against
// 0.91, of 20 18.7 against 18.3, of 24 30.4 against 31.5, of 73 0.69 ms against 0.84 ms.)
inline constexpr int kSplitInverseFrom = 7;
inline constexpr int kSplitSolutionFrom = 24;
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
