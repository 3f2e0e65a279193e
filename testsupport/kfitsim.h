// Simulated pT classes for the tests and benchmarks of the kinetic fits: each curve's two
// exponentials from the kinetic model at its concentrations, counted with Poisson noise and
// weighted as the decay reader weights (the shared decay simulator), loaded as a class is.
#pragma once
#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "testsupport/decaysim.h"
#include "common/decfile.h"
#include "kinetics/kinmodel.h"
#include "multifit/curves/curves.h"

namespace multifit::sim {

// Rate parameters of the simulated classes (1..7), near the built-in start point.
inline constexpr std::array<long double, 8> kTruth{0, 5.0L, 2.5e-11L, 0, 3e-13L, 100.0L, 2e-14L, 0};
// The built-in start point of the kFit.
inline constexpr std::array<long double, 8> kStart{0, 4.0L, 2e-11L, 0, 2e-13L, 80.0L, 2e-14L, 0};

inline common::ChannelLayout Layout() {
  common::ChannelLayout l;
  l.rawChannels = 4096;
  common::ComputeChannelLayout(l);  // 61 channels
  return l;
}

// Reactant from 0 to 2e13/cm^3 in ten steps, scavenger 0 or 2.5e15/cm^3.
inline void Concentrations(int c, float& R, float& S) {
  R = 2e12f * static_cast<float>((c - 1) % 11);
  S = ((c - 1) / 11) % 2 == 0 ? 0.0f : 2.5e15f;
}

// Loads `count` curves simulated from `truth` (amplitude 1e6/s, 100 sweeps, 20 us channels,
// background 2000/s unless given) into mem as the class loader does, at the concentrations
// `conc` gives curve c; seeds seed, seed + 1, ...
inline void SimulateClass(CurveMemory& mem, const common::ChannelLayout& l, int count, uint32_t seed,
                          const std::array<long double, 8>& truth = kTruth,
                          void (*conc)(int c, float& R, float& S) = Concentrations, long double amplitude = 1e6L,
                          float bgRate = 2000) {
  mem.StartClass();
  for (int c = 1; c <= count; ++c) {
    common::DecayRecord& d = mem.slot[0].decay;
    d = common::DecayRecord{};
    common::sim::SetLabConditions(d, static_cast<int16_t>(c));
    d.diskNr = 1;
    d.mrNr = static_cast<int16_t>(c);
    conc(c, d.cReakt, d.cScav);
    const kinetics::Exponentials e = kinetics::CurveExponentials(truth.data(), amplitude, d.cReakt, d.cScav);
    common::sim::SimParams p;
    p.truth[1] = e.A1;
    p.truth[2] = e.L1;
    p.truth[3] = e.A2;
    p.truth[4] = e.L2;
    p.dwellTime = 2e-5f;
    p.sweeps = 100;
    p.bgRate = bgRate;
    common::sim::SimulateDecay(p, l, seed + static_cast<uint32_t>(c) - 1, d);
    mem.InsideWindow(l);
  }
  mem.FinishClass();
}

// A decay file of `classes` classes of `curves` curves each (SimulateClass, seeds from `seed`),
// the classes at 100 and 50 mbar in turn, so that the next-class shortcut takes one at a time,
// the first at 298.2 K and the others at 308.2 K, so that a window of 90..110 mbar and
// 290..305 K takes the first alone.
// Identifiers run on through the file: disk 1 MR 0..999, then disk 2, ... edit(k, d), when given, may change each
// decay of class k (0, 1, ...) before it is written.
inline void WriteClassesFile(const std::string& name, int classes, int curves, uint32_t seed = 1,
                             const std::function<void(int, common::DecayRecord&)>& edit = {}) {
  const common::ChannelLayout l = Layout();
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << common::FormatDecHeader(l.linesPerRecord, l.rawChannels);
  CurveMemory mem;
  std::string text;
  int mr = 0;
  for (int k = 0; k < classes; ++k) {
    SimulateClass(mem, l, curves, seed + static_cast<uint32_t>(k * curves));
    for (int c = 1; c <= mem.curveCount; ++c) {
      common::DecayRecord d = mem.curve(c).decay;
      d.pZelle = k % 2 == 0 ? 100.0f : 50.0f;
      d.TZelle = k == 0 ? 298.2f : 308.2f;
      d.diskNr = static_cast<int16_t>(1 + mr / 1000);
      d.mrNr = static_cast<int16_t>(mr % 1000);
      ++mr;
      if (edit) edit(k, d);
      text.clear();
      common::AppendDecayText(text, l, d, true);
      out << text;
    }
  }
}

}  // namespace multifit::sim
