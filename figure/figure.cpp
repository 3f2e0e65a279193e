#include "figure/figure.h"

#include <cmath>

namespace figure {

std::vector<double> NiceTicks(double lo, double hi, int count) {
  std::vector<double> out;
  if (!(hi > lo) || count < 1 || !std::isfinite(lo) || !std::isfinite(hi)) return out;
  // The step of 1, 2, 5 or 10 times a power of ten that gives the number of ticks nearest count.
  const double raw = (hi - lo) / count;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  double step = p;
  for (double m : {2.0, 5.0, 10.0}) {
    if (std::fabs((hi - lo) / (m * p) - count) < std::fabs((hi - lo) / step - count)) step = m * p;
  }
  for (double t = std::ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step)
    out.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
  return out;
}

}  // namespace figure

// Under the leak sanitizer: fontconfig, which cairo's text uses (figure/cairo.h), keeps its
// caches for the life of the process; they are no leak of ours. (In the program, not in the
// plugin: the sanitizer reads these before any plugin is loaded.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
