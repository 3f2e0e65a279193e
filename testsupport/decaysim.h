// Simulated decays for tests and benchmarks, all from here: exact bin integrals of known
// exponentials plus background, Poisson noise on the raw counts, counts rounded as the decay
// file stores them, and weights formed as the decay reader forms them; decay files of them; and
// the one fixed, noise-free record behind the decay file's golden test.
//
//   common::sim::SimParams p = common::sim::OneExponential();
//   common::sim::SimulateDecay(p, layout, seed, rec);        // signal, weight, dwell time, sweeps
//   common::sim::WriteSimulatedFile("run.dec", p, 20);       // 20 decays, MR 1..20
#pragma once
#include <cstdint>
#include <string>

#include "common/decfile.h"

namespace common::sim {

struct SimParams {
  long double truth[8] = {};  // p[1..7]: I1, w1, I2, w2, I3, w3, ug (ug: background left in the decay)
  float dwellTime = 0.001f;
  int16_t sweeps = 100;
  float bgRate = 2000;  // background already subtracted, counts/s per sweep
};

// Expected counts per sweep of the raw channels end0+1..end1 (no background).
long double ExactBinIntegral(const long double* p, float dwellTime, int end0, int end1);

// Signal and weights of the bins of layout, and the record's dwell time, sweeps and background
// rate; the same seed gives the same decay. Conditions and identifier stay as they are.
void SimulateDecay(const SimParams& sim, const ChannelLayout& layout, uint32_t seed, DecayRecord& rec);

// The conditions of a measurement of OH + toluene in helium at 100 mbar (start time from mr).
void SetLabConditions(DecayRecord& rec, int16_t mr);

// A one-exponential decay near decayfit's default start point: I1 150000/s, w1 8/s, ug 40/s,
// 1 ms dwell time, 100 sweeps.
SimParams OneExponential();

// Writes count decays (disk 1, MR numbers 1..999, then disk 2, ...) simulated from sim with seeds
// seed, seed + 1, ... into a new file name (an existing one is replaced), 4096 raw channels.
void WriteSimulatedFile(const std::string& name, const SimParams& sim, int count, uint32_t seed = 1);

// Fixed numbers, no noise: a mono-exponential decay (2e5/s, 800/s, 1 us channels) whose totals
// are whole numbers, some bins lowered by 30 counts and every bin by mr % 3, with the lab
// conditions. The golden decay file holds such records, so its numbers must not change.
DecayRecord MakeDecay(const ChannelLayout& l, int16_t disk, int16_t mr, int16_t sweeps = 200);

}  // namespace common::sim
