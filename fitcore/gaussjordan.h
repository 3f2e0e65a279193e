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

}  // namespace fitcore
