// The gas mixture: vapour pressures of the two saturators (Antoine constants from "antoine.dat"),
// the composition of the gas in the cell from the measured values, the flows and the cell
// pressure for wanted concentrations, and EinstKonz, which drives them on the hardware unit.
//
//   acquire::GasMixture gas(hw, clock, keys);
//   if (!gas.LoadAntoine("antoine.dat", &why)) ...;          // the program ends
//   acquire::MixtureContext c{soll, rec, 4096};
//   std::string note = gas.ComputeMixture(c);                // actual conditions into rec
//   std::string msg = gas.SetMixture(c, overflowOpen, calcIncrement);
//
// Flows are Flow1 (inert), Flow2 (through the OH-source saturator), Flow3 (through the reactant
// saturator), Flow4 (scavenger premix), Flow5 (third-reactant premix), in sccm. The computations
// are free functions, so their numbers can be checked by hand.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "acquire/hw/hardware.h"
#include "acquire/shared/sollwerte.h"
#include "common/decfile.h"
#include "kit/clock.h"
#include "kit/keyboard.h"

namespace acquire {

inline constexpr double kBoltzmann = 1.3805E-19;  // mbar cm^3 / K

// p(T) = 10^(A - B/(T + C)) mbar, T in K.
struct Antoine {
  std::string name;  // as read, with the blank before it (at most 20 characters)
  float A = 0, B = 0, C = 0;
};
float AntoinePressure(const Antoine& a, float T);

// "antoine.dat": lines 1-5 skipped, line 6 the OH source, line 7 the reactant, each A, B, C and
// the name. False (err set) for a line that is missing or does not start with three numbers.
bool ParseAntoine(std::string_view text, Antoine& ohq, Antoine& reakt, std::string& err);

// What the gas mixture works on: the settings and the current decay record.
struct MixtureContext {
  const Sollwerte& soll;
  common::DecayRecord& rec;
  int16_t rawChannels;
};

// Derived values of one ComputeMixture.
struct Mixture {
  float pOHq = 0, pReakt = 0;  // vapour pressures at the measured saturator temperatures
  float sumflow = 0;           // total flow into the cell, vapour included
};

// The conditions in the cell from measured values into the decay record (pZelle, TZelle,
// blFrequ; with a total flow the concentrations and flowZelle). A concentration that cannot be
// computed is 0; the text returned says which (empty when all could).
std::string MixtureFromActuals(const Measured& m, const Antoine& ohq, const Antoine& reakt, const MixtureContext& c,
                               Mixture& out);

// Set values of Flow1..Flow5 (index 0..4).
using Flows = std::array<float, 5>;

// Target flows for saturator pressure P, cell pressure p, total flow S at cell temperature tCell.
Flows ComputeTargetFlows(float P, float p, float S, float tCell, const Mixture& mx, const Sollwerte& soll);
// The same, then the reactant flow limited so that it cannot condense in the supply line at
// sollTrohr; the text says when it was ("Kondensation! [...] reduziert auf ...").
std::string CheckCondensation(float P, float p, float S, float tCell, const Mixture& mx, const Antoine& reakt,
                              const Sollwerte& soll, const std::string& nameReakt, Flows& f);
// Why the targets cannot be driven (empty: they can): a wanted vapour at or above the saturator
// pressure, a flow that is negative or not finite.
std::string RefusedTargets(const Flows& f, float P, const Mixture& mx, const Sollwerte& soll,
                           const common::DecayRecord& names);

class GasMixture {
 public:
  GasMixture(Hardware& hw, kit::Clock& clock, kit::Keyboard& keys) : hw_(hw), clock_(clock), keys_(keys) {}

  bool LoadAntoine(const std::string& path, std::string* why);
  const Antoine& antoineOHq() const { return ohq_; }
  const Antoine& antoineReakt() const { return reakt_; }
  void setAntoine(const Antoine& ohq, const Antoine& reakt) { ohq_ = ohq; reakt_ = reakt; }

  // ReadActuals, then MixtureFromActuals.
  std::string ComputeMixture(const MixtureContext& c);
  const Mixture& mixture() const { return mx_; }
  const Flows& targets() const { return target_; }
  void setTargets(const Flows& f) { target_ = f; }  // tests of the ramp

  // EinstKonz: flows and pressure for the wanted concentrations, the waits until they settle,
  // a fine correction, the actual concentrations into the record. Returns the message (empty
  // when all went well). With calcIncrement only a quick ramp, no waits. A key shortens the
  // ramps and ends the waits ("Einstellen abgebrochen").
  std::string SetMixture(const MixtureContext& c, bool overflowOpen, bool calcIncrement);

  // The pieces of SetMixture.
  void RampFlows(const MixtureContext& c, float seconds);
  void WaitStable(Actual value, float seconds);
  void WaitFlowsClosed(float volts);
  bool Pause(int64_t ms);  // false when a key ended it

  // Nitrogen flush of the flash lamp. Start: true when it was already on; otherwise the valve
  // opens, write shows "30 s N2-Vorlauf (oder Taste)" and 30 s pass (a key ends them).
  bool StartN2Flush(const std::function<void(std::string_view)>& write);
  void StopN2Flush();
  bool n2Active() const { return n2Active_; }

  Hardware& hw() { return hw_; }
  kit::Clock& clock() { return clock_; }

 private:
  // The targets for P, p, S into target_; false (msg: why, then refusal) when they cannot be
  // driven, else msg gets the condensation text if there is one.
  bool Targets(const MixtureContext& c, float P, float p, float S, std::string& msg, const char* refusal);
  Hardware& hw_;
  kit::Clock& clock_;
  kit::Keyboard& keys_;
  Antoine ohq_, reakt_;
  Mixture mx_;
  Flows target_{};
  bool n2Active_ = false;
};

inline constexpr int64_t kWaitFlowsRoundMs = 12000;
inline constexpr int kWaitFlowsRounds = 120;
inline constexpr int64_t kSettleWaitMs = 36000;
inline constexpr int64_t kRampStepMs = 50;  // set values move on this often during a ramp
inline constexpr int64_t kN2PreFlushMs = 30000;

}  // namespace acquire
