#include "acquire/wiring.h"

#include "common/eingabe.h"

namespace acquire {

LabUnits::LabUnits(kit::Session& s)
    : rig(s, [this](std::string_view l) { Say(l); }),
      hw(rig.lab(), rig.clock(), [this](std::string_view l) { Say(l); }),
      timer(rig.clock(), &rig.lab()),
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
}

}  // namespace acquire
