// The hardware unit and the simulated lab wired into the frame: the 8255 question, calibr.dat
// and the timer at start-up, the saturator pressure for the overflow state, the calibration
// table for "ZeigeCalib"; the gas mixture with antoine.dat and its screens.
//
//   acquire::LabUnits lab(session, app.frame().screen());
//   acquire::WireLab(app, lab);
//   acquire::WireMeasurement(app, lab, graph);   // Messung, MessView on the scaler
//
// The simulated cell holds, from the start of a run, the concentrations that the plant's flows,
// pressure and temperatures give without read-back noise (the record holds the program's
// estimate from measured values), and the record's flash energy.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "acquire/app/app.h"
#include "acquire/gas/gasmix.h"
#include "acquire/hw/hardware.h"
#include "acquire/measure/measure.h"
#include "acquire/sim/labrig.h"
#include "acquire/hw/timer.h"

namespace acquire {

class LabUnits {
 public:
  explicit LabUnits(kit::Session& s);
  LabUnits(const LabUnits&) = delete;
  LabUnits& operator=(const LabUnits&) = delete;

 private:
  kit::Session& s_;  // first: the units below report through Say() while they are built

 public:
  std::vector<std::string> messages;  // every line the units wrote (for standard error after a fatal start)
  sim::LabRig rig;
  CardHardware hw;
  Timer timer;
  GasMixture gas;
  std::unique_ptr<Measurement> measurement;

 private:
  friend void WireLab(App& app, LabUnits& lab);
  void Say(std::string_view line);
};

void WireLab(App& app, LabUnits& lab);
void WireMeasurement(App& app, LabUnits& lab, kit::Graph& graph);
// The plant's state as noise-free measured values.
Measured PlantActuals(const sim::PlantState& p);

}  // namespace acquire
