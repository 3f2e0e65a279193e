// Gauss-Jordan elimination with full pivoting and one right-hand side, in place:
// on return b holds the solution of a*x = b and, with Keep::Inverse, a holds the inverse of its
// n x n block; with Keep::SolutionOnly the contents of a are unspecified afterwards (the inverse
// is not formed; for a block of finite entries b is bit for bit the same).
// singular is set when no usable pivot exists; a and b are then partly eliminated (and differ
// between the two modes).
// Among pivot candidates of equal magnitude the one found later in row-major order wins.
#pragma once
#include <cstdint>

#include "fitcore/fitstate.h"

namespace fitcore {

enum class Keep : uint8_t { Inverse, SolutionOnly };

void GaussJordan(Matrix a, int16_t n, long double* b, bool& singular, Keep keep = Keep::Inverse);

// The same with the cells chosen by the caller instead of by size (gjpaths.h), for the benchmark
// of the thresholds and for tests; split cells still give way to extended ones where they must.
enum class Cells : uint8_t { BySize, Extended, Split };
void GaussJordan(Matrix a, int16_t n, long double* b, bool& singular, Keep keep, Cells cells);

}  // namespace fitcore
