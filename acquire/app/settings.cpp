#include "acquire/app/settings.h"

#include <cmath>
#include <limits>

#include "acquire/commands/commands.h"
#include "acquire/app/frame.h"
#include "common/eingabe_text.h"
#include "common/format.h"

namespace acquire {

namespace {
constexpr int kConcWidth = 18;  // inside of the vertical bar " in 1e12/cm3 "

std::string PadTo(std::string_view s, size_t n) {
  std::string out = common::Cut(s, n);
  out.append(n - common::CharCount(out), ' ');
  return out;
}

// label with text written over it from character position pos on.
std::string Over(std::string_view label, size_t pos, std::string_view text) { return PadTo(label, pos - 1) + std::string(text); }

struct NameCmd {
  const char* prompt;
  std::string common::DecayRecord::*name;
  float Sollwerte::*fraction;  // nullptr: a name alone
};

NameCmd NameCommand(uint8_t code) {
  switch (code) {
    case cmd::Inert: return {"edit Namen des Inert-Gases", &common::DecayRecord::nameInert, nullptr};
    case cmd::OHq: return {"edit Namen von OH-Quelle", &common::DecayRecord::nameOHq, nullptr};
    case cmd::Reakt: return {"edit Namen vom Reaktand", &common::DecayRecord::nameReakt, &Sollwerte::xReakt};
    case cmd::Scav: return {"edit Namen vom Savenger", &common::DecayRecord::nameScav, &Sollwerte::xScav};
    default: return {"edit Namen von Reakt3", &common::DecayRecord::nameReakt3, &Sollwerte::xReakt3};
  }
}

struct ConcCmd {
  const char* prompt;
  float Sollwerte::*conc;
};

ConcCmd ConcCommand(uint8_t code) {
  switch (code) {
    case cmd::SollcOHq: return {"Konz OH-Quelle [10^12/ml]", &Sollwerte::sollcOHq};
    case cmd::SollcReakt: return {"Konz Reakt [10^12/ml]", &Sollwerte::sollcReakt};
    case cmd::SollcScav: return {"Konz Scav [10^12/ml]", &Sollwerte::sollcScav};
    default: return {"Konz Reakt3 [10^12/ml]", &Sollwerte::sollcReakt3};
  }
}

void RunName(uint8_t code, Frame& f, const SettingsContext& c) {
  const NameCmd n = NameCommand(code);
  std::string& name = c.rec.*n.name;
  name = common::Cut(f.AskText(n.prompt, name), common::kMaxNameLen);
  f.st.cmdArg = name;
  if (n.fraction == nullptr) return;
  std::string text;
  if (auto x = f.AskReal("Molenbruch", "0", "1", text)) c.soll.*n.fraction = *x;
  f.st.cmdArg = name + " " + text;
}

void RunConc(uint8_t code, Frame& f, const SettingsContext& c) {
  const ConcCmd k = ConcCommand(code);
  float& conc = c.soll.*k.conc;
  std::string text = common::Trim(common::FormatReal(conc / 1e12, 0, code == cmd::SollcOHq ? 0 : 1));
  const auto v = f.AskReal(k.prompt, "0", "666666", text);
  f.st.cmdArg = text;
  if (!v) return;
  const double molecules = static_cast<double>(*v) * 1e12;
  if (std::fabs(molecules) > std::numeric_limits<float>::max()) {
    f.RefuseArgument();  // would not fit a real
    return;
  }
  conc = static_cast<float>(molecules);
}

// A real setting; refuse(v) keeps the old value for answers that would break the run.
template <typename Refuse>
std::optional<float> AskSetting(Frame& f, const char* prompt, const char* low, const char* high, std::string text,
                                Refuse refuse) {
  auto v = f.AskReal(prompt, low, high, text);
  f.st.cmdArg = text;
  if (v && refuse(*v)) {
    f.RefuseArgument();
    return std::nullopt;
  }
  return v;
}

bool Never(float) { return false; }
}  // namespace

void RunSettingsCommand(uint8_t code, Frame& f, const SettingsContext& c) {
  Sollwerte& w = c.soll;
  std::string text;
  switch (code) {
    case cmd::Inert:
    case cmd::OHq:
    case cmd::Reakt:
    case cmd::Scav:
    case cmd::Reakt3:
      RunName(code, f, c);
      break;
    case cmd::SollSumflow:
      if (auto n = f.AskInteger("Summe aller Flüsse [sccm]", text)) w.sollSumFlow = static_cast<float>(*n);
      f.st.cmdArg = text;
      break;
    case cmd::SollcOHq:
    case cmd::SollcReakt:
    case cmd::SollcScav:
    case cmd::SollcReakt3:
      RunConc(code, f, c);
      break;
    case cmd::SollSweeps:
      // At least one sweep, or a run would never end.
      if (auto n = f.AskInteger("Anz. Sweeps", text, 1, 32767)) w.sollSweeps = static_cast<int16_t>(*n);
      f.st.cmdArg = text;
      break;
    case cmd::SollblFrequ:
      // The flash period is 1 / frequency.
      if (auto v = AskSetting(f, "Blitzfrequenz [1/s]", "0.03", "2", {}, [](float x) { return !(x > 0); }))
        w.sollBlFrequ = *v;
      break;
    case cmd::SollBlEnergie:
      if (auto v = AskSetting(f, "Blitzenergie [J] (9kV sind 2J)", "0", "7", {}, Never)) c.rec.blEnergie = *v;
      if (!f.st.interactive) {
        // The energy is set by hand at the lamp supply: the batch waits for the operator.
        f.HideMenu();
        f.screen().write("Blitzenergie eingestellt?  (" + f.st.cmdArg + ")");
        f.screen().writeLine();
        f.PressAnyKey();
        f.ShowMenu();
      }
      break;
    case cmd::SolltEnd:
      if (auto v = AskSetting(f, "Dauer eines Sweeps [s]", "0.1", "12", {}, [](float x) { return !(x > 0); })) {
        c.rec.dwellTime = *v / static_cast<float>(c.rawChannels);
        f.st.statusMsg = std::to_string(c.rawChannels) + "*" +
                         common::Trim(common::FormatReal(static_cast<double>(c.rec.dwellTime) * 1000.0, 0, 3)) + " ms";
      }
      break;
    case cmd::SollTzelle:
      if (auto v = AskSetting(f, "Zelltemperatur [K]", "200", "430", {}, Never)) w.sollTzelle = *v;
      break;
    case cmd::SollpZelle:
      if (auto v = AskSetting(f, "Zelldruck [mbar]", "0", "2000", {}, Never)) w.sollpZelle = *v;
      break;
    case cmd::SollTrohr:
      if (auto v = AskSetting(f, "Temperatur der Zuleitung [K]", "290", "350", "293", Never)) w.sollTrohr = *v;
      // The vapour-pressure table of the dialog comes with the gas mixture.
      break;
    default:
      break;
  }
}

std::string ConcItemText(std::string_view name, float conc, int width) {
  std::string value;
  if (conc == 0) {
    value = "  0   ";
  } else {
    const double v = conc / 1e12;
    value = " " + common::Trim(common::FormatReal(v, 0, conc >= 3e12f ? 0 : 3)) + " ";
  }
  const size_t room = static_cast<size_t>(width) > common::CharCount(value) ? width - common::CharCount(value) : 0;
  return PadTo(" " + std::string(name), room) + value;
}

std::string SettingsItemText(int code, const SettingsContext& c, const PendingValue& calc) {
  const Sollwerte& w = c.soll;
  const common::DecayRecord& r = c.rec;
  switch (code) {
    case cmd::Inert: return Over("Inertgas :", 13, r.nameInert);
    case cmd::OHq: return Over("OH-Quelle:", 13, r.nameOHq);
    case cmd::Reakt: return Over("Reaktand :", 13, r.nameReakt);
    case cmd::Scav: return Over("Scavenger:", 13, r.nameScav);
    case cmd::Reakt3: return Over("Reakt. 3 :", 13, r.nameReakt3);
    case cmd::SollcOHq: return ConcItemText(r.nameOHq, w.sollcOHq, kConcWidth);
    case cmd::SollcReakt: return ConcItemText(r.nameReakt, w.sollcReakt, kConcWidth);
    case cmd::SollcScav: return ConcItemText(r.nameScav, w.sollcScav, kConcWidth);
    case cmd::SollcReakt3: return ConcItemText(r.nameReakt3, w.sollcReakt3, kConcWidth);
    case cmd::SollSweeps: return Over("Anz. Sweeps     :", 20, common::FormatReal(w.sollSweeps, 4, 0));
    case cmd::SolltEnd:
      return Over("Sweepdauer   s  :", 20, common::FormatReal(static_cast<double>(c.rawChannels) * r.dwellTime, 5, 2));
    case cmd::SollblFrequ: return Over("Blitzfrequ  1/s :", 20, common::FormatReal(w.sollBlFrequ, 5, 2));
    case cmd::SollpZelle: return Over("pZelle    mbar  :", 20, common::FormatReal(w.sollpZelle, 6, 0));
    case cmd::SollTzelle: return Over("Tzelle     K    :", 20, common::FormatReal(w.sollTzelle, 6, 0));
    case cmd::SollSumflow: return Over("SumFlow   sccm  :", 20, common::FormatReal(w.sollSumFlow, 6, 0));
    case cmd::SollBlEnergie: return Over("BlitzEnrg  J    :", 20, common::FormatReal(r.blEnergie, 6, 0));
    case cmd::SollTrohr: return Over("Trohr/K  (pD's) :", 20, common::FormatReal(w.sollTrohr, 6, 0));
    case cmd::SollCalc: return calc.pending ? Over("Calculate Param.:", 14, FormatExp12(calc.value)) : "Calculate Param.:";
    default: return {};
  }
}

}  // namespace acquire
