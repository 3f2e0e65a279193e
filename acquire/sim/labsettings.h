// Parameters of the simulated lab, from a small settings file ("key = value" lines, "#" starts
// a comment) over built-in defaults. A line that cannot be used is reported with its line
// number and changes nothing. A file that is missing or no regular file is refused.
//
//   std::optional<acquire::sim::LabSettings> s = acquire::sim::LabSettings::Load("lab.ini", sink);
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "acquire/hw/calib.h"

namespace acquire::sim {

struct LabSettings {
  uint32_t seed = 1;                 // noise generator
  double roomK = 293.0;              // room temperature
  double ambientMbar = 1010.0;       // saturator pressure with the overflow open
  bool overflowOpen = true;          // the hand-operated overflow valve of the saturators
  double satMbarPerSccm = 0.5;       // overflow closed: pSat = cell pressure + this * total flow
  double satTauS = 2.0;
  double flowTauS = 1.5;             // mass-flow controllers, first order
  double flowNoiseSccm = 0.05;       // read-back noise (standard deviation)
  double pressureTauS = 3.0;         // cell pressure controllers
  double pressureNoiseMbar = 0.02;
  double bathTauS = 300.0;           // thermostat bath towards its set point
  double cellTauS = 120.0;           // cell towards its steady state from the bath
  double cellGain = 0.9346;          // steady cell = room + gain*(bath - room) + offset
  double cellOffsetK = -0.9346;
  double ohqOffsetK = 0.3;           // saturator temperatures above room
  double reaktOffsetK = -0.2;
  double tempNoiseK = 0.02;
  double adNoiseCounts = 2.0;        // per conversion
  int conversionUs = 20;             // a result read earlier is the previous conversion's
  int muxSettleMs = 50;              // the multiplexer shows the old address this long
  int pollStepUs = 1000;             // fake time per keyboard poll
  // The scaler's photons: OH fluorescence from the kinetic model (rate parameters of OH with
  // the reactant directly and through its adduct) on the microwave lamp's background.
  double a0 = 8;                     // 1/s, OH loss without reactant
  double k1 = 1.8e-11;               // cm^3/s, OH + reactant
  double aS = 0;                     // cm^3/s, OH + scavenger
  double K23 = 1.6e-13;              // cm^3, equilibrium constant of the adduct
  double k3 = 70;                    // 1/s, adduct loss
  double dS = 2e-14;                 // cm^3/s, adduct + scavenger
  double dR = 0;                     // cm^3/s, adduct + reactant
  double signalScale = 2.5e-10;      // counts/s at the flash per J and per OH-source molecule/cm^3
  double backgroundPerS = 3000;      // counts/s of the lamp
  double falseTriggerProb = 0.01;    // a flash that does not start the sweep

  // Nothing (and the reason to sink) when path cannot be read as a regular file.
  static std::optional<LabSettings> Load(const std::string& path, const MessageSink& sink);
  static LabSettings Parse(std::string_view text, const std::string& name, const MessageSink& sink);
};

}  // namespace acquire::sim
