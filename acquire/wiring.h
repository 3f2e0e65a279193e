// The hardware unit and the simulated lab wired into the frame: the 8255 question, calibr.dat
// and the timer at start-up, the saturator pressure for the overflow state, the calibration
// table for "ZeigeCalib"; the gas mixture with antoine.dat and its screens.
//
//   acquire::LabUnits lab(session, app.frame().screen());
//   acquire::WireLab(app, lab);
#pragma once
#include <string>
#include <vector>

#include "acquire/app.h"
#include "acquire/gasmix.h"
#include "acquire/hardware.h"
#include "acquire/sim/labrig.h"
#include "acquire/timer.h"

namespace acquire {

class LabUnits {
 public:
  explicit LabUnits(kit::Session& s);
  LabUnits(const LabUnits&) = delete;
  LabUnits& operator=(const LabUnits&) = delete;

  sim::LabRig rig;
  CardHardware hw;
  Timer timer;
  GasMixture gas;
  std::vector<std::string> messages;  // every line the units wrote (for standard error after a fatal start)

 private:
  friend void WireLab(App& app, LabUnits& lab);
  void Say(std::string_view line);
  kit::Session& s_;
};

void WireLab(App& app, LabUnits& lab);

}  // namespace acquire
