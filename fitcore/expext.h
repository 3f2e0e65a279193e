// e^x in extended precision, in about half the time of std::exp(long double) (60 % when each
// call waits for the result of the one before).
//   long double e = fitcore::ExpExtended(-k * t);
// Within one unit in the last place of std::exp(long double) for every x, and almost always
// the correctly rounded value; exactly 1 at 0. Overflow gives +inf with FE_OVERFLOW, -inf
// gives 0, NaN gives NaN. For finite x with a normal result it raises no floating-point flag
// other than FE_INEXACT (in particular no FE_UNDERFLOW), so callers can test the sticky flags
// around a run of calls. |x| >= 11355 (results near overflow or subnormal) is handed to
// std::exp. Needs round-to-nearest and 64-bit precision control (the defaults). On processors
// without the x87 format of long double it is std::exp. (The body is expext::Exp in
// internal/expext_impl.h, inline for fitcore's own loops.)
#pragma once

namespace fitcore {

long double ExpExtended(long double x);

namespace expext {
// ExpExtended(-k * t), with k by reference and t as a double, which pass without an 80-bit store
// (an extended argument passes through memory). Defined in expext.cpp: in the caller's file the
// compiler would turn the reference back into a value.
long double ExpOfNegativeProduct(const long double& k, double t);
// out[i] = ExpOfNegativeProduct(k, t[i]) for i < count: independent calls in one loop, which
// overlap where a caller that waits for each result would not.
void ExpOfNegativeProducts(const long double& k, const double* t, int count, long double* out);
}  // namespace expext

}  // namespace fitcore
