#include "acquire/app/commandtable.h"

#include "acquire/app/app.h"

namespace acquire {

std::span<const Command> Commands() {
  using A = App;
  // The settings commands, each with its own handler of the settings.
  static constexpr auto set = [](A& a, CommandOutcome (*run)(Frame&, const SettingsContext&)) { return run(a.frame_, a.settings()); };
  // Their items in the menu "Sollwerte".
  static constexpr auto shown = [](A& a, std::string (*text)(const SettingsContext&)) { return text(a.settings()); };
  static constexpr Command kTable[] = {
      {cmd::Inert, "Inert", [](A& a) { return SetGasName(a.frame_, a.settings(), GasName::Inert); },
       [](A& a) { return NameItemText(a.settings(), GasName::Inert); }},
      {cmd::OHq, "OHq", [](A& a) { return SetGasName(a.frame_, a.settings(), GasName::OHq); },
       [](A& a) { return NameItemText(a.settings(), GasName::OHq); }},
      {cmd::Reakt, "Reakt", [](A& a) { return SetGasName(a.frame_, a.settings(), GasName::Reakt); },
       [](A& a) { return NameItemText(a.settings(), GasName::Reakt); }},
      {cmd::Scav, "Scav", [](A& a) { return SetGasName(a.frame_, a.settings(), GasName::Scav); },
       [](A& a) { return NameItemText(a.settings(), GasName::Scav); }},
      {cmd::Reakt3, "Reakt3", [](A& a) { return SetGasName(a.frame_, a.settings(), GasName::Reakt3); },
       [](A& a) { return NameItemText(a.settings(), GasName::Reakt3); }},
      {cmd::SollSumflow, "SollSumflow", [](A& a) { return set(a, SetSumFlow); },
       [](A& a) { return shown(a, SumFlowItemText); }},
      {cmd::SollcOHq, "SollcOHq", [](A& a) { return SetConcentration(a.frame_, a.settings(), Concentration::OHq); },
       [](A& a) { return ConcentrationItemText(a.settings(), Concentration::OHq); }},
      {cmd::SollcReakt, "SollcReakt",
       [](A& a) { return SetConcentration(a.frame_, a.settings(), Concentration::Reakt); },
       [](A& a) { return ConcentrationItemText(a.settings(), Concentration::Reakt); }},
      {cmd::SollcScav, "SollcScav", [](A& a) { return SetConcentration(a.frame_, a.settings(), Concentration::Scav); },
       [](A& a) { return ConcentrationItemText(a.settings(), Concentration::Scav); }},
      {cmd::SollcReakt3, "SollcReakt3",
       [](A& a) { return SetConcentration(a.frame_, a.settings(), Concentration::Reakt3); },
       [](A& a) { return ConcentrationItemText(a.settings(), Concentration::Reakt3); }},
      {cmd::SollSweeps, "SollSweeps", [](A& a) { return set(a, SetSweeps); },
       [](A& a) { return shown(a, SweepsItemText); }},
      {cmd::SollblFrequ, "SollblFrequ", [](A& a) { return set(a, SetFlashFrequency); },
       [](A& a) { return shown(a, FlashFrequencyItemText); }},
      {cmd::SollBlEnergie, "SollBlEnergie", [](A& a) { return set(a, SetFlashEnergy); },
       [](A& a) { return shown(a, FlashEnergyItemText); }},
      {cmd::SolltEnd, "SolltEnd", [](A& a) { return set(a, SetSweepDuration); },
       [](A& a) { return shown(a, SweepDurationItemText); }},
      {cmd::SollTzelle, "SollTzelle", [](A& a) { return set(a, SetCellTemperature); },
       [](A& a) { return shown(a, CellTemperatureItemText); }},
      {cmd::SollpZelle, "SollpZelle", [](A& a) { return set(a, SetCellPressure); },
       [](A& a) { return shown(a, CellPressureItemText); }},
      {cmd::SollTrohr, "SollTrohr", [](A& a) { return a.SollTrohr(); },
       [](A& a) { return shown(a, LineTemperatureItemText); }},
      {cmd::SollCalc, "SollCalc", [](A& a) { return a.SollCalc(); },
       [](A& a) { return CalcItemText(a.frame_.calc); }},
      {cmd::EinstKonz, "EinstKonz", [](A& a) { return a.EinstKonz(); }},
      {cmd::EinstTbad, "EinstTbad", [](A& a) { return a.EinstTbad(); }},
      {cmd::Ueberlauf, "", [](A& a) { return a.Overflow(); }},
      {cmd::WartDauer, "WartDauer", [](A& a) { return acquire::WartDauer(a.frame_, a.waits); }},
      {cmd::WartAnfang, "WartAnfang", [](A& a) { return acquire::WartAnfang(a.waits, a.labClock()); }},
      {cmd::WartWarte, "WartWarte", [](A& a) { return a.WartWarte(); }},
      {cmd::ProtIstWerte, "ProtIstWerte", [](A& a) { return a.ShowActuals(true); }},
      {cmd::IstWerte, "", [](A& a) { return a.ShowActuals(false); }},
      {cmd::ZeigeCalib, "ZeigeCalib", [](A& a) { return a.ShowTable(a.lab.printCalibration); }},
      {cmd::ZeigeAntoine, "ZeigeAntoine", [](A& a) { return a.ShowTable(a.units.showAntoine); }},
      {cmd::ZeigeZeit, "ZeigeZeit", [](A& a) { return CommandOutcome::Status(TimeStamp(a.frame_.userClock().localTime())); }},
      {cmd::Messung, "Messung", [](A& a) { return a.MeasureDecay(); }},
      {cmd::MessView, "", [](A& a) { return a.MessView(); }},
      {cmd::MessBrumm, "MessBrumm", [](A& a) { return a.MessBrumm(); }},
      {cmd::N2off, "N2off", [](A& a) { return a.N2off(); }},
      {cmd::SaveOpen, "SaveOpen", [](A& a) { return acquire::SaveOpen(a.frame_, a.files_); }},
      {cmd::SaveMeas, "SaveMeas", [](A& a) { return a.SaveMeas(); }},
      {cmd::BatGosub, "BatGosub", [](A& a) { return a.BatGosub({}); }},
      {cmd::BatReturn, "BatReturn", [](A& a) { return a.BatReturn(); }},
      {cmd::BatKill, "BatKill", [](A& a) { return a.BatKill(); }},
      {cmd::BatChain, "BatChain", [](A& a) { return a.BatChain(); }},
      {cmd::BatMsg, "BatMsg", [](A& a) { return CommandOutcome::Status(a.frame_.AskText("text?", "")); }},
      {cmd::BatStack, "", [](A& a) { return a.StackDisplay(); }},
      {cmd::DosBefehl, "DosBefehl", [](A& a) { return acquire::DosBefehl(a.frame_, a.s_.shell()); }},
      {cmd::Ende, "Ende", [](A&) { return CommandOutcome{}; }},
  };
  return kTable;
}

const Command* FindCommand(int code) {
  for (const Command& c : Commands())
    if (c.code == code) return &c;
  return nullptr;
}

std::string_view Keyword(int code) {
  const Command* c = FindCommand(code);
  return c != nullptr ? c->keyword : std::string_view();
}

std::string ItemText(App& app, int code) {
  const Command* c = FindCommand(code);
  return c != nullptr && c->itemText != nullptr ? c->itemText(app) : std::string();
}

const Command* LookupKeyword(std::string_view token) {
  for (const Command& c : Commands())
    if (KeywordMatches(c.keyword, token)) return &c;
  return nullptr;
}

}  // namespace acquire
