/*
 * Produces decays whose true parameters are known. The exact integral of three exponentials and a
 * constant gives the mean counts per sweep of each bin, a Poisson draw over all sweeps adds noise
 * to decay plus background, and the expected background is then taken off again. One generator,
 * seeded once per call, serves the bins in ascending order.
 */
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
    // Amplitude 0 is skipped so that an unused component may have rate 0; a non-zero amplitude
    // needs a non-zero rate.
    if (a != 0.0L) y += a / k * (std::exp(-k * t0) - std::exp(-k * t1));
  }
  return y;
}

void SimulateDecay(const SimParams& sim, const common::ChannelLayout& layout, uint32_t seed,
                   common::DecayRecord& rec) {
  std::mt19937_64 rng(seed);
  rec.dwellTime = sim.dwellTime;
  rec.sweeps = sim.sweeps;
  rec.bgRate = sim.bgRate;
  for (int i = layout.firstChan; i <= layout.lastChan; ++i) {
    const int width = layout.chanEnd[i] - layout.chanEnd[i - 1];
    const long double background = static_cast<long double>(width) * sim.dwellTime * sim.bgRate;
    const long double mean = ExactBinIntegral(sim.truth, sim.dwellTime, layout.chanEnd[i - 1], layout.chanEnd[i]);
    std::poisson_distribution<long long> counts(static_cast<double>(sim.sweeps * (mean + background)));
    // The file holds the total counts minus the subtracted background, rounded to an integer.
    const long double stored = std::round(static_cast<long double>(counts(rng)) - sim.sweeps * background);
    rec.signal[i] = static_cast<float>(stored / sim.sweeps);
    // Inverse variance of a per-sweep value: Poisson variance sweeps * (background + signal),
    // divided by sweeps squared.
    rec.weight[i] = static_cast<float>(sim.sweeps / (background + rec.signal[i]));
  }
}

}  // namespace decayfit
