#include "decayfit/simfile.h"

#include <cstdio>

#include "common/decfile.h"

namespace decayfit {

SimSpec OneExponential() {
  SimSpec s;
  s.truth[1] = 150000;
  s.truth[2] = 8;
  s.truth[7] = 40;
  return s;
}

void WriteSimulatedFile(const std::string& name, const SimSpec& spec, int count, uint32_t seed) {
  std::remove(name.c_str());
  common::DecFile dec;
  dec.rawChannels = 4096;
  dec.ComputeChannelLayout();
  dec.decWriteName = name;
  dec.OpenDecWrite(dec.rawChannels);
  common::DecayRecord rec;
  rec.nameInert = "He";
  rec.nameOHq = "H2O";
  rec.nameReakt = "Propen";
  rec.nameScav = "O2";
  rec.nameReakt3 = "-";
  rec.blEnergie = 50;
  rec.blFrequ = 5;
  rec.flowZelle = 500;
  rec.pZelle = 100;
  rec.TZelle = 298.2f;
  rec.cInert = 2.4e18f;
  rec.cOHq = 1e14f;
  rec.cReakt = 2.5e12f;
  rec.cScav = 0;
  rec.diskNr = 1;
  for (int i = 0; i < count; ++i) {
    rec.mrNr = static_cast<int16_t>(i + 1);
    SimulateDecay(spec, dec, seed + static_cast<uint32_t>(i), rec);
    dec.WriteDecay(rec, true);
  }
  dec.CloseDecWrite();
}

}  // namespace decayfit
