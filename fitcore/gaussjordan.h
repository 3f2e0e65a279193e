// Gauss-Jordan elimination with full pivoting and one right-hand side, in place:
// on return a holds the inverse of its n x n block and b the solution of a*x = b.
// singular is set when no usable pivot exists; a and b are then partly eliminated.
// Among pivot candidates of equal magnitude the one found later in row-major order wins.
#pragma once
#include <cstdint>

#include "fitcore/fitstate.h"

namespace fitcore {

void GaussJordan(Matrix a, int16_t n, long double* b, bool& singular);

}  // namespace fitcore
