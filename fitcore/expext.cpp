/*
 * Thin out-of-line wrappers around the inline expext::Exp; the negated product is formed in
 * extended precision, since k promotes t.
 */
#include "fitcore/expext.h"

#include "fitcore/internal/expext_impl.h"

namespace fitcore {

long double ExpExtended(long double x) { return expext::Exp(x); }

long double expext::ExpOfNegativeProduct(const long double& k, double t) { return Exp(-k * t); }

void expext::ExpOfNegativeProducts(const long double& k, const double* t, int count, long double* out) {
  for (int i = 0; i < count; ++i) out[i] = Exp(-k * t[i]);
}

}  // namespace fitcore
