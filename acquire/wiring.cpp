#include "acquire/wiring.h"

#include "acquire/gasshow.h"
#include "common/eingabe.h"

namespace acquire {

LabUnits::LabUnits(kit::Session& s)
    : rig(s, [this](std::string_view l) { Say(l); }),
      hw(rig.lab(), rig.clock(), [this](std::string_view l) { Say(l); }),
      timer(rig.clock(), &rig.lab()),
      gas(hw, rig.clock(), s.keys()),
      s_(s) {}

void LabUnits::Say(std::string_view line) {
  messages.emplace_back(line);
  s_.screen.writeLine(line);
}

void WireLab(App& app, LabUnits& lab) {
  kit::Session& s = app.frame().session();
  app.lab.start = [&lab, &s] {
    common::ConsoleDialog dialog(s.screen, s.keys());
    lab.hw.InitCards([&dialog](std::string_view q) { return dialog.AskYesNo(q, false); });
    if (!lab.hw.LoadCalibration()) return false;
    lab.rig.lab().Wire(lab.hw.calib());
    lab.timer.Start();
    s.atExit([&lab] { lab.timer.Restore(); });
    return true;
  };
  app.lab.saturatorPressure = [&lab] {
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
  auto write = [&s](const std::vector<std::string>& lines) {
    for (const std::string& l : lines) s.screen.writeLine(l);
  };
  // What cannot be computed is named in the protocol line of the command.
  auto note = [&app](const std::string& n) {
    if (!n.empty() && app.frame().st.errMsg.empty()) app.frame().st.errMsg = n;
  };
  app.units.computeMixture = [&app, &lab, note] { note(lab.gas.ComputeMixture({app.soll, app.rec, app.dec().rawChannels})); };
  app.units.showActuals = [&app, &lab, &s, write, note] {
    const MixtureContext c{app.soll, app.rec, app.dec().rawChannels};
    note(lab.gas.ComputeMixture(c));
    s.screen.clrScr();
    write(ActualsLines(lab.hw.measured(), lab.gas.mixture(), c, app.waits.waitSeconds, app.measState));
  };
  app.units.showAntoine = [&lab, write] { write(AntoineLines(lab.gas.antoineOHq(), lab.gas.antoineReakt())); };
}

}  // namespace acquire
