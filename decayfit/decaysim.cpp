#include "decayfit/decaysim.h"

#include <cmath>
#include <random>

namespace decayfit {

long double ExactBinIntegral(const long double* p, float dwellTime, int end0, int end1) {
  const long double t0 = static_cast<long double>(dwellTime) * end0;
  const long double t1 = static_cast<long double>(dwellTime) * end1;
  long double y = p[7] * (t1 - t0);
  for (int c = 0; c < 3; ++c) {
    const long double a = p[2 * c + 1];
    const long double k = p[2 * c + 2];
    if (a != 0.0L) y += a / k * (std::exp(-k * t0) - std::exp(-k * t1));
  }
  return y;
}

void SimulateDecay(const SimSpec& spec, const common::ChannelLayout& layout, uint32_t seed,
                   common::DecayRecord& rec) {
  std::mt19937_64 rng(seed);
  rec.dwellTime = spec.dwellTime;
  rec.sweeps = spec.sweeps;
  rec.bgRate = spec.bgRate;
  for (int i = layout.firstChan; i <= layout.lastChan; ++i) {
    const int width = layout.chanEnd[i] - layout.chanEnd[i - 1];
    const long double background = static_cast<long double>(width) * spec.dwellTime * spec.bgRate;
    const long double mean = ExactBinIntegral(spec.truth, spec.dwellTime, layout.chanEnd[i - 1], layout.chanEnd[i]);
    std::poisson_distribution<long long> counts(static_cast<double>(spec.sweeps * (mean + background)));
    // The file holds the total counts minus the subtracted background, rounded to an integer.
    const long double stored = std::round(static_cast<long double>(counts(rng)) - spec.sweeps * background);
    rec.signal[i] = static_cast<float>(stored / spec.sweeps);
    rec.weight[i] = static_cast<float>(spec.sweeps / (background + rec.signal[i]));
  }
}

}  // namespace decayfit
