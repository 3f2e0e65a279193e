#include "fitcore/expext.h"

#include "fitcore/internal/expext_impl.h"

namespace fitcore {

long double ExpExtended(long double x) { return expext::Exp(x); }

long double expext::ExpOfNegativeProduct(const long double& k, double t) { return Exp(-k * t); }

}  // namespace fitcore
