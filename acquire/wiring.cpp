/*
 * Connects the application's hooks to the units of the simulated lab. LabUnits builds the units on
 * one rig, WireLab sets the hooks for start, gas mixture and displays, and WireMeasurement creates
 * the measurement and sets the hooks around it. The hooks hold references to app and lab, so both
 * must outlive every call. After a cell fill, the lab is told what the plant's noise-free state
 * puts into the cell.
 */
#include "acquire/wiring.h"

#include "acquire/gas/gasshow.h"
#include "common/eingabe.h"

namespace acquire {

// The rig may call Say while it is being built, so s_ and messages must be declared ahead of it in
// the class; hw, timer and gas use the rig and must come after it.
LabUnits::LabUnits(kit::Session& s)
    : s_(s),
      rig(s, [this](std::string_view l) { Say(l); }),
      hw(rig.lab(), rig.clock(), [this](std::string_view l) { Say(l); }),
      timer(rig.clock(), &rig.lab()),
      gas(hw, rig.clock(), s.keys()) {}

void LabUnits::Say(std::string_view line) {
  messages.emplace_back(line);
  s_.screen.writeLine(line);
}

void WireLab(App& app, LabUnits& lab) {
  kit::Session& s = app.frame().session();
  app.lab.start = [&lab, &s] {
    // The steps build on each other: the lab is wired with the calibration just loaded, and the
    // timer's Restore is registered for exit only once the timer has been started.
    if (!lab.rig.ok()) return false;  // the settings file of the lab was refused, and said why
    common::ConsoleDialog dialog(s.screen, s.keys());
    lab.hw.InitCards([&dialog](std::string_view q) { return dialog.AskYesNo(q, false); });
    if (!lab.hw.LoadCalibration()) return false;
    lab.rig.lab().Wire(lab.hw.calib());
    lab.timer.Start();
    s.atExit([&lab] { lab.timer.Restore(); });
    return true;
  };
  app.lab.saturatorPressure = [&lab] {
    // Ist returns a stored reading, so the actual values are read afresh first.
    lab.hw.ReadActuals();
    return lab.hw.Ist(Actual::pSat);
  };
  app.lab.printCalibration = [&lab] { lab.hw.PrintCalibration(); };

  app.gas = &lab.gas;
  app.units.startGasMixture = [&lab] {
    std::string why;
    if (lab.gas.LoadAntoine("antoine.dat", &why)) return true;
    lab.Say(why);
    return false;
  };
  // write and note are locals, so the hooks that outlive this function capture them by value.
  auto write = [&s](const std::vector<std::string>& lines) {
    for (const std::string& l : lines) s.screen.writeLine(l);
  };
  // What cannot be computed is named in the protocol line of the command.
  auto note = [&app](const std::string& n) {
    if (!n.empty()) app.NoteUnit(n);
  };
  app.units.computeMixture = [&app, &lab, note] { note(lab.gas.ComputeMixture({app.soll, app.rec, app.layout().rawChannels})); };
  app.units.showActuals = [&app, &lab, &s, write, note] {
    const MixtureContext c{app.soll, app.rec, app.layout().rawChannels};
    // Computed before the lines are made, because ActualsLines shows lab.gas.mixture().
    note(lab.gas.ComputeMixture(c));
    s.screen.clrScr();
    write(ActualsLines(lab.hw.measured(), lab.gas.mixture(), c, app.waits.waitSeconds, app.measState));
  };
  app.units.showAntoine = [&lab, write] { write(AntoineLines(lab.gas.antoineOHq(), lab.gas.antoineReakt())); };
}

// The plant has one cell pressure, which serves for both pressure readings of the cell.
Measured PlantActuals(const sim::PlantState& p) {
  Measured m;
  auto set = [&m](Actual a, double v) { m.istwert[static_cast<std::size_t>(a)] = static_cast<float>(v); };
  set(Actual::Tzelle, p.tCell);
  set(Actual::Tbad, p.tBath);
  set(Actual::TOHq, p.tOhq);
  set(Actual::TReakt, p.tReakt);
  set(Actual::Traum, p.tRoom);
  set(Actual::pZelle1000, p.pCell);
  set(Actual::pZelle10, p.pCell);
  set(Actual::pSat, p.pSat);
  // Relies on the five flows having consecutive values in Actual, in the order of p.flow.
  for (int k = 0; k < 5; ++k) set(static_cast<Actual>(static_cast<int>(Actual::Flow1) + k), p.flow[static_cast<std::size_t>(k)]);
  return m;
}

void WireMeasurement(App& app, LabUnits& lab, kit::Graph& graph) {
  kit::Session& s = app.frame().session();
  lab.measurement = std::make_unique<Measurement>(MeasureDevices{s, app.frame().prompt(), graph, lab.hw, lab.timer},
                                                  MeasureState{app.soll, app.rec, app.layout(), app.measState, app.falseTriggers});
  Measurement& m = *lab.measurement;
  // The unit hook is looked up at the call, so WireLab may also run after this function, as long
  // as it runs before the first use.
  m.hooks.showActuals = [&app] { app.units.showActuals(); };  // with ComputeMixture
  m.hooks.startN2Flush = [&lab, &s] { lab.gas.StartN2Flush([&s](std::string_view l) { s.screen.writeLine(l); }); };
  m.hooks.cellFilled = [&app, &lab] {
    // What the cell really holds follows from the plant's flows, pressure and temperatures
    // without read-back noise; the record has the program's estimate of it.
    common::DecayRecord truth = app.rec;
    // truth is a copy, so the true concentrations do not overwrite the program's estimate in
    // app.rec; mx is only a required output and is dropped.
    Mixture mx;
    MixtureFromActuals(PlantActuals(lab.rig.lab().plant()), lab.gas.antoineOHq(), lab.gas.antoineReakt(),
                       {app.soll, truth, app.layout().rawChannels}, mx);
    lab.rig.lab().SetCell({truth.cOHq, truth.cReakt, truth.cScav, truth.cReakt3, app.rec.blEnergie});
  };
  app.units.startMeasurement = [&m] { return m.Start(); };
  app.units.measurementRun = [&m] { return m.MeasurementRun(); };
  app.units.messView = [&m] { m.HandleRunKey(); };
}

}  // namespace acquire
