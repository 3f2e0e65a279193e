// Parameters of the simulated lab, from a small settings file ("key = value" lines, "#" starts
// a comment) over built-in defaults. A line that cannot be used is reported with its line
// number and changes nothing.
//
//   auto s = acquire::sim::LabSettings::Load("lab.ini", sink);
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "acquire/calib.h"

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

  static LabSettings Load(const std::string& path, const MessageSink& sink);
  static LabSettings Parse(std::string_view text, const std::string& name, const MessageSink& sink);
};

}  // namespace acquire::sim
