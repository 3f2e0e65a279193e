// The set values of an experiment (`Sollwerte`): what the settings commands change, the gas
// mixture aims at and the measurement runs with.
//   soll.sollSweeps = 20;   // sweeps of one decay
#pragma once
#include <cstdint>

namespace acquire {

struct Sollwerte {
  float xReakt = 0, xScav = 0, xReakt3 = 0;  // mole fractions of the supplies
  float sollSumFlow = 1300;                  // sccm
  float sollcOHq = 2000, sollcReakt = 0, sollcScav = 0, sollcReakt3 = 0;  // molecules/cm^3
  int16_t sollSweeps = 20;
  float sollBlFrequ = 0.25f;  // 1/s
  float sollTzelle = 300;     // K
  float sollpZelle = 133;     // mbar
  float sollTrohr = 0;        // K, supply line
};

}  // namespace acquire
