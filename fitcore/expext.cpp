#include "fitcore/expext.h"

#include "fitcore/expext_impl.h"

namespace fitcore {

long double ExpExtended(long double x) { return expext::Exp(x); }

}  // namespace fitcore
