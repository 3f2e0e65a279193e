/*
 * Two routes fill a DecayRecord. The random one integrates the model over each bin, adds the
 * background, draws a Poisson total for all sweeps and divides back to counts per sweep; the file
 * writer runs it once per decay on one reused record, whose conditions it sets beforehand. The
 * fixed one evaluates its exponential at bin centres and draws nothing. Both read chanEnd[i - 1]
 * as the start of bin i, so the layout must be computed first.
 */
#include "testsupport/decaysim.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace common::sim {

long double ExactBinIntegral(const long double* p, float dwellTime, int end0, int end1) {
  const long double t0 = static_cast<long double>(dwellTime) * end0;
  const long double t1 = static_cast<long double>(dwellTime) * end1;
  long double y = p[7] * (t1 - t0);
  for (int c = 0; c < 3; ++c) {
    const long double a = p[2 * c + 1];
    const long double k = p[2 * c + 2];
    // Closed form of the integral of a * exp(-k * t) over the bin. Skipping zero amplitudes keeps
    // unused terms, whose k is 0 too, from giving 0 / 0.
    if (a != 0.0L) y += a / k * (std::exp(-k * t0) - std::exp(-k * t1));
  }
  return y;
}

void SimulateDecay(const SimParams& sim, const ChannelLayout& layout, uint32_t seed, DecayRecord& rec) {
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
    // Inverse variance of the signal: a raw total has its own size as Poisson variance, so the
    // mean per sweep has (background + signal) / sweeps. Background 2 and signal 8 over 100 sweeps
    // give weight 10.
    rec.weight[i] = static_cast<float>(sim.sweeps / (background + rec.signal[i]));
  }
}

void SetLabConditions(DecayRecord& r, int16_t mr) {
  r.nameInert = "He";
  r.nameOHq = "H2O";
  r.nameReakt = "Toluol";
  r.nameScav = "O2";
  r.nameReakt3 = "";
  r.blEnergie = 100;
  r.blFrequ = 2.5f;
  r.flowZelle = 1500;
  r.pZelle = 100;
  r.TZelle = 298.2f;
  r.startTime = 14.5f + 0.125f * mr;
  r.cInert = 2.432e18f;
  r.cOHq = 1.5e15f;
  r.cReakt = 2.5e12f;
  r.cScav = 0;
  r.cReakt3 = 0;
}

SimParams OneExponential() {
  SimParams s;
  s.truth[1] = 150000;
  s.truth[2] = 8;
  s.truth[7] = 40;
  return s;
}

void WriteSimulatedFile(const std::string& name, const SimParams& sim, int count, uint32_t seed) {
  std::remove(name.c_str());
  DecWriter dec;
  dec.Open(name, 4096);
  DecayRecord rec;
  rec.nameInert = std::string("He");
  rec.nameOHq = std::string("H2O");
  rec.nameReakt = std::string("Propen");
  rec.nameScav = std::string("O2");
  rec.nameReakt3 = std::string("-");
  rec.blEnergie = 50;
  rec.blFrequ = 5;
  rec.flowZelle = 500;
  rec.pZelle = 100;
  rec.TZelle = 298.2f;
  rec.cInert = 2.4e18f;
  rec.cOHq = 1e14f;
  rec.cReakt = 2.5e12f;
  rec.cScav = 0;
  for (int i = 0; i < count; ++i) {
    // i = kMaxId - 1 gets disk 1, MR kMaxId; the next decay starts disk 2 at MR 1.
    rec.diskNr = static_cast<int16_t>(1 + i / kMaxId);
    rec.mrNr = static_cast<int16_t>(1 + i % kMaxId);
    SimulateDecay(sim, dec.layout(), seed + static_cast<uint32_t>(i), rec);
    dec.Write(rec, true);
  }
  dec.Close();
}

DecayRecord MakeDecay(const ChannelLayout& l, int16_t disk, int16_t mr, int16_t sweeps) {
  DecayRecord r;
  r.diskNr = disk;
  r.mrNr = mr;
  r.dwellTime = 1e-6f;
  r.sweeps = sweeps;
  r.bgRate = 300;
  for (std::size_t i = l.firstChan; i <= l.lastChan; ++i) {
    const double width = l.chanEnd[i] - l.chanEnd[i - 1];
    const double mid = 0.5 * (l.chanEnd[i] + l.chanEnd[i - 1]) * 1e-6;
    // With 200 sweeps, a one-channel bin near time 0 gives round(39.98) = 40, which mr 1 lowers to
    // 39.
    const double total = std::round(sweeps * 2e5 * width * 1e-6 * std::exp(-800.0 * mid)) -
                         (i % 7 == 3 ? 30 : 0) - mr % 3;
    r.signal[i] = sweeps > 0 ? static_cast<float>(total / sweeps) : 0.0f;
  }
  SetLabConditions(r, mr);
  return r;
}

}  // namespace common::sim
