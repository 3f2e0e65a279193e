/*
 * Builds decay files from simulated measurements: one function supplies the true parameters, the
 * other runs the simulator once per decay and writes each record. A single record serves the whole
 * file, with its laboratory conditions set once before the loop.
 */
#include "decayfit/simfile.h"

#include <cstdio>
#include <string>

#include "common/decfile.h"

namespace decayfit {

SimParams OneExponential() {
  SimParams s;
  s.truth[1] = 150000;
  s.truth[2] = 8;
  s.truth[7] = 40;
  return s;
}

void WriteSimulatedFile(const std::string& name, const SimParams& sim, int count, uint32_t seed) {
  std::remove(name.c_str());
  common::DecFile dec;
  dec.rawChannels = 4096;
  dec.ComputeChannelLayout();
  dec.decWriteName = name;
  dec.OpenDecWrite(dec.rawChannels);
  common::DecayRecord rec;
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
    // The disk number steps after kMaxId decays: with 999, i = 998 gives 1/999 and i = 999 gives
    // 2/1.
    rec.diskNr = static_cast<int16_t>(1 + i / common::kMaxId);
    rec.mrNr = static_cast<int16_t>(1 + i % common::kMaxId);
    // Each decay has its own seed, fixed by its position in the file.
    SimulateDecay(sim, dec, seed + static_cast<uint32_t>(i), rec);
    dec.WriteDecay(rec, true);
  }
  dec.CloseDecWrite();
}

}  // namespace decayfit
