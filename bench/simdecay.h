// Simulated measurements for benchmarks and sample files: one or two exponentials on a
// background, counted with Poisson noise per compressed channel, background subtracted.
#pragma once
#include <cmath>
#include <random>

#include "common/decfile.h"

namespace bench {

struct Conditions {
  float k1 = 800, k2 = 0;  // decay rates in 1/s (k2 = 0: mono-exponential)
  float a1 = 2e5f, a2 = 0;  // initial count rates in counts/s per sweep
  float bgRate = 300;       // background count rate, counts/s per sweep
  int16_t sweeps = 200;
  float cReakt = 1e14f;
};

inline common::DecayRecord SimulatedDecay(const common::ChannelLayout& l, int16_t disk, int16_t mr,
                                          const Conditions& c, std::mt19937& rng) {
  common::DecayRecord r;
  r.diskNr = disk;
  r.mrNr = mr;
  r.dwellTime = 1e-6f;
  r.sweeps = c.sweeps;
  r.bgRate = c.bgRate;
  const double L = r.dwellTime;
  auto integral = [](double a, double k, double t0, double t1) {
    return k > 0 ? a / k * (std::exp(-k * t0) - std::exp(-k * t1)) : 0.0;
  };
  for (std::size_t i = l.firstChan; i <= l.lastChan; ++i) {
    const double t0 = L * l.chanEnd[i - 1], t1 = L * l.chanEnd[i];
    const double bg = c.bgRate * (t1 - t0);
    const double mean = c.sweeps * (integral(c.a1, c.k1, t0, t1) + integral(c.a2, c.k2, t0, t1) + bg);
    std::poisson_distribution<long> counts(mean);
    const double total = static_cast<double>(counts(rng)) - std::round(c.sweeps * bg);
    r.signal[i] = static_cast<float>(total / c.sweeps);
  }
  r.nameInert = "He";
  r.nameOHq = "H2O";
  r.nameReakt = "Toluol";
  r.blEnergie = 100;
  r.blFrequ = 2.5f;
  r.flowZelle = 1500;
  r.pZelle = 100;
  r.TZelle = 298.2f;
  r.startTime = 14.0f + 0.05f * static_cast<float>(mr);
  r.cInert = 2.432e18f;
  r.cOHq = 1.5e15f;
  r.cReakt = c.cReakt;
  return r;
}

}  // namespace bench
