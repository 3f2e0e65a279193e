// Fuzz target for the lab settings: any bytes as the settings file. Every value taken lies in
// its range, and a lab built from them, wired with the example calibration, runs an hour of
// its clock and is read through the hardware unit as the program reads it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "acquire/hw/hardware.h"
#include "acquire/sim/lab.h"
#include "acquire/sim/labsettings.h"

namespace {

// The example calibration table, as the program's files hold it.
const acquire::CalibTable& Table() {
  static const acquire::CalibTable t = [] {
    acquire::CalibTable c;
    const char* text =
        "       Traum    0   -1   -1  223.15  15.000 0.0000 x\n"
        "  TzellPt100    1   -1   -1  173.15  30.000 0.0000 x\n"
        "        Tbad    2   -1   -1  173.15  30.000 0.0000 x\n"
        "    TbadSoll   -1    2   -1  173.15  30.000 0.0000 x\n"
        "        TOHq   16   -1   -1  243.15  10.000 0.0000 x\n"
        "      TReakt   17   -1   -1  243.15  10.000 0.0000 x\n"
        "  pZelle1000    5   -1   -1    0.00 100.000 0.0000 x\n"
        "    pZelle10    6   -1   -1    0.00   1.000 0.0000 x\n"
        "  pSetze1000   -1    3 1005    0.00 100.000 0.0000 x\n"
        "    pSetze10   -1    0    5    0.00   1.000 0.0000 x\n"
        "        pSat    7   -1   -1    0.00 150.000 0.0000 x\n"
        "       Flow1    8    4    0    0.00 400.000 0.0000 x\n"
        "       Flow2    9    5    1    0.00  20.000 0.0000 x\n"
        "       Flow3   10    6    2    0.00  18.000 0.4000 x\n"
        "       Flow4   11    7    3    0.00  10.000 0.0000 x\n"
        "       Flow5   12    8    4    0.00  10.000 0.0000 x\n"
        "     BlitzN2   -1   -1    8    0.00   0.000 0.0000 x\n"
        "   Bltrigger   -1   -1    9    0.00   0.000 0.0000 x\n";
    if (!acquire::LoadCalibrationText(text, c, {})) __builtin_trap();
    return c;
  }();
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using acquire::sim::LabSettings;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const LabSettings s = LabSettings::Parse(text, "lab.ini", [](std::string_view l) {
    if (l.empty()) __builtin_trap();
  });
  for (double v : {s.roomK, s.ambientMbar, s.satTauS, s.flowTauS, s.pressureTauS, s.bathTauS, s.cellTauS})
    if (!(v > 0) || !std::isfinite(v)) __builtin_trap();
  for (double v : {s.satMbarPerSccm, s.flowNoiseSccm, s.pressureNoiseMbar, s.tempNoiseK, s.adNoiseCounts, s.a0, s.k1,
                   s.aS, s.K23, s.k3, s.dS, s.dR, s.signalScale, s.backgroundPerS})
    if (!(v >= 0) || !std::isfinite(v)) __builtin_trap();
  if (s.falseTriggerProb < 0 || s.falseTriggerProb > 1 || s.pollStepUs < 0 || s.pollStepUs > 1000000) __builtin_trap();
  kit::FakeClock clock;
  acquire::sim::Lab lab(clock, s);
  acquire::CardHardware hw(lab, clock, {});
  hw.setCalib(Table());
  lab.Wire(Table());
  hw.SetChannel(acquire::Sig::TbadSoll, 320.0f);
  hw.SetChannel(acquire::Sig::Flow1, 500.0f);
  clock.advance(3600000);  // an hour
  hw.ReadActuals();
  return 0;
}
