// Simulated decays for tests and benchmarks: exact bin integrals of known exponentials plus
// background, Poisson noise on the raw counts, counts rounded as the decay file stores them,
// and weights formed as the decay reader forms them.
#pragma once
#include <cstdint>

#include "common/decfile.h"

namespace decayfit {

struct SimParams {
  long double truth[8] = {};  // p[1..7]: I1, w1, I2, w2, I3, w3, ug (ug: background left in the decay)
  float dwellTime = 0.001f;
  int16_t sweeps = 100;
  float bgRate = 2000;  // background already subtracted, counts/s per sweep
};

// Expected counts per sweep of the raw channels end0+1..end1 (no background).
long double ExactBinIntegral(const long double* p, float dwellTime, int end0, int end1);

void SimulateDecay(const SimParams& sim, const common::ChannelLayout& layout, uint32_t seed,
                   common::DecayRecord& rec);

}  // namespace decayfit
