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
// expext_impl.h, for the rare loop that needs it inline.)
#pragma once

namespace fitcore {

long double ExpExtended(long double x);

}  // namespace fitcore
