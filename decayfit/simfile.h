// Decay files of simulated decays for tests and benchmarks.
#pragma once
#include <cstdint>
#include <string>

#include "decayfit/decaysim.h"

namespace decayfit {

// A one-exponential decay near the default start point: I1 150000/s, w1 8/s, ug 40/s,
// 4096 raw channels of 1 ms, 100 sweeps.
SimParams OneExponential();

// Writes count decays (disk 1, MR numbers 1..999, then disk 2, ...) simulated from sim with seeds
// seed, seed + 1, ... into a new file name (an existing one is replaced).
void WriteSimulatedFile(const std::string& name, const SimParams& sim, int count, uint32_t seed = 1);

}  // namespace decayfit
