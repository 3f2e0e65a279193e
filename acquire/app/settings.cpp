/*
 * Asks for the set values of an experiment and formats them as menu texts. Each setter puts its
 * question through the Frame and writes the result, through the references in SettingsContext, to
 * Sollwerte or to the current decay record. The answer, an error or a computed remark goes back in
 * the CommandOutcome; without a usable number the old one stays. The item functions only read
 * those same fields, so a text built after a command shows what was stored.
 */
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

// Gives n characters, cutting longer text and filling shorter text with blanks. Cut must leave at
// most n characters as CharCount counts them, or the unsigned subtraction would wrap.
std::string PadTo(std::string_view s, size_t n) {
  std::string out = common::Cut(s, n);
  out.append(n - common::CharCount(out), ' ');
  return out;
}

// label with text written over it from character position pos on.
std::string Over(std::string_view label, size_t pos, std::string_view text) { return PadTo(label, pos - 1) + std::string(text); }

struct NameCmd {
  const char* prompt;
  const char* label;  // of the menu item
  std::string common::DecayRecord::*name;
  float Sollwerte::*fraction;  // nullptr: a name alone
};

// Indexed by the GasName value, so the rows must stand in the order of that enum. A nullptr
// fraction also means that no second question is asked.
constexpr NameCmd kNames[] = {
    {"edit Namen des Inert-Gases", "Inertgas :", &common::DecayRecord::nameInert, nullptr},
    {"edit Namen von OH-Quelle", "OH-Quelle:", &common::DecayRecord::nameOHq, nullptr},
    {"edit Namen vom Reaktand", "Reaktand :", &common::DecayRecord::nameReakt, &Sollwerte::xReakt},
    {"edit Namen vom Savenger", "Scavenger:", &common::DecayRecord::nameScav, &Sollwerte::xScav},
    {"edit Namen von Reakt3", "Reakt. 3 :", &common::DecayRecord::nameReakt3, &Sollwerte::xReakt3},
};

struct ConcCmd {
  const char* prompt;
  float Sollwerte::*conc;
  std::string common::DecayRecord::*name;  // of the gas, shown in the menu item
};

// Indexed by Concentration, which has no Inert: its numbers are one lower than those of GasName,
// and the two must not be mixed.
constexpr ConcCmd kConcentrations[] = {
    {"Konz OH-Quelle [10^12/ml]", &Sollwerte::sollcOHq, &common::DecayRecord::nameOHq},
    {"Konz Reakt [10^12/ml]", &Sollwerte::sollcReakt, &common::DecayRecord::nameReakt},
    {"Konz Scav [10^12/ml]", &Sollwerte::sollcScav, &common::DecayRecord::nameScav},
    {"Konz Reakt3 [10^12/ml]", &Sollwerte::sollcReakt3, &common::DecayRecord::nameReakt3},
};

// A real setting; refuse(v) keeps the old value for answers that would break the run.
template <typename Refuse>
std::optional<float> AskSetting(Frame& f, CommandOutcome& out, const char* prompt, const char* low, const char* high,
                                Refuse refuse) {
  auto v = f.AskReal(prompt, low, high, out.arg, out.error);
  if (v && refuse(*v)) {
    out.error = Frame::kOutOfRange;
    return std::nullopt;
  }
  return v;
}

bool Never(float) { return false; }
// Written as !(x > 0) so that NaN is refused along with zero and negative numbers.
bool NotPositive(float x) { return !(x > 0); }
}  // namespace

// The name is stored before the mole fraction is asked, so a failed second answer leaves the new
// name beside the old fraction.
CommandOutcome SetGasName(Frame& f, const SettingsContext& c, GasName which) {
  const NameCmd& n = kNames[static_cast<size_t>(which)];
  std::string& name = c.rec.*n.name;
  name = common::Cut(f.AskText(n.prompt, name), common::kMaxNameLen);
  CommandOutcome out{.arg = name};
  if (n.fraction == nullptr) return out;
  std::string text;
  if (auto x = f.AskReal("Molenbruch", "0", "1", text, out.error)) c.soll.*n.fraction = *x;
  out.arg = name + " " + text;
  return out;
}

// Sollwerte holds molecules per ml, while the question works in units of 1e12: a stored 2.5e12 is
// offered as 2.5 for the reactant, and the answer 4 is stored as 4e12. The offer for OHq has no
// decimals.
CommandOutcome SetConcentration(Frame& f, const SettingsContext& c, Concentration which) {
  const ConcCmd& k = kConcentrations[static_cast<size_t>(which)];
  float& conc = c.soll.*k.conc;
  CommandOutcome out{.arg = common::Trim(common::FormatReal(conc / 1e12, 0, which == Concentration::OHq ? 0 : 1))};
  const auto v = f.AskReal(k.prompt, "0", "666666", out.arg, out.error);
  if (!v) return out;
  // Multiplied in double, so that a product beyond the float range can still be compared with the
  // limit before the cast.
  const double molecules = static_cast<double>(*v) * 1e12;
  if (std::fabs(molecules) > std::numeric_limits<float>::max()) out.error = Frame::kOutOfRange;  // would not fit a real
  else conc = static_cast<float>(molecules);
  return out;
}

CommandOutcome SetSumFlow(Frame& f, const SettingsContext& c) {
  CommandOutcome out;
  if (auto n = f.AskInteger("Summe aller Flüsse [sccm]", out.arg, out.error)) c.soll.sollSumFlow = static_cast<float>(*n);
  return out;
}

// 32767 is the largest int16_t, the type sollSweeps is cast to, so a number within these limits
// survives the cast.
CommandOutcome SetSweeps(Frame& f, const SettingsContext& c) {
  CommandOutcome out;
  // At least one sweep, or a run would never end.
  if (auto n = f.AskInteger("Anz. Sweeps", out.arg, out.error, 1, 32767)) c.soll.sollSweeps = static_cast<int16_t>(*n);
  return out;
}

CommandOutcome SetFlashFrequency(Frame& f, const SettingsContext& c) {
  CommandOutcome out;
  // The flash period is 1 / frequency.
  if (auto v = AskSetting(f, out, "Blitzfrequenz [1/s]", "0.03", "2", NotPositive)) c.soll.sollBlFrequ = *v;
  return out;
}

// The value goes into the decay record, not into Sollwerte. In a batch file the pause for the
// operator follows even when no value was accepted.
CommandOutcome SetFlashEnergy(Frame& f, const SettingsContext& c) {
  CommandOutcome out;
  if (auto v = AskSetting(f, out, "Blitzenergie [J] (9kV sind 2J)", "0", "7", Never)) c.rec.blEnergie = *v;
  if (!f.st.interactive) {
    // The energy is set by hand at the lamp supply: the batch waits for the operator.
    f.HideMenu();
    f.screen().write("Blitzenergie eingestellt?  (" + out.arg + ")");
    f.screen().writeLine();
    f.PressAnyKey();
    f.ShowMenu();
  }
  return out;
}

// Stores the time per channel, not the sweep time, and needs rawChannels above zero. With 2048
// channels, 2.048 s become a dwell time of 0.001 s and the status reads 2048*1.000 ms.
CommandOutcome SetSweepDuration(Frame& f, const SettingsContext& c) {
  CommandOutcome out;
  if (auto v = AskSetting(f, out, "Dauer eines Sweeps [s]", "0.1", "12", NotPositive)) {
    c.rec.dwellTime = *v / static_cast<float>(c.rawChannels);
    out.status = std::to_string(c.rawChannels) + "*" +
                 common::Trim(common::FormatReal(static_cast<double>(c.rec.dwellTime) * 1000.0, 0, 3)) + " ms";
  }
  return out;
}

CommandOutcome SetCellTemperature(Frame& f, const SettingsContext& c) {
  CommandOutcome out;
  if (auto v = AskSetting(f, out, "Zelltemperatur [K]", "200", "430", Never)) c.soll.sollTzelle = *v;
  return out;
}

CommandOutcome SetCellPressure(Frame& f, const SettingsContext& c) {
  CommandOutcome out;
  if (auto v = AskSetting(f, out, "Zelldruck [mbar]", "0", "2000", Never)) c.soll.sollpZelle = *v;
  return out;
}

CommandOutcome SetLineTemperature(Frame& f, const SettingsContext& c) {
  CommandOutcome out{.arg = "293"};
  if (auto v = AskSetting(f, out, "Temperatur der Zuleitung [K]", "290", "350", Never)) c.soll.sollTrohr = *v;
  // The vapour-pressure table of the dialog comes with the gas mixture.
  return out;
}

// The amount stands at the right end and the name gets the room left over. With width 18, 5e12
// takes 3 characters (a 5 between blanks) and leaves 15; 1.5e12 is shown as 1.500, takes 7 and
// leaves 11. A long name is cut, the amount is not.
std::string ConcItemText(std::string_view name, float conc, int width) {
  std::string value;
  if (conc == 0) {
    value = "  0   ";
  } else {
    const double v = conc / 1e12;
    value = " " + common::Trim(common::FormatReal(v, 0, conc >= 3e12f ? 0 : 3)) + " ";
  }
  // Compared before subtracting because the difference is unsigned; an amount as wide as the item
  // or wider leaves room 0 and drops the name.
  const size_t room = static_cast<size_t>(width) > common::CharCount(value) ? width - common::CharCount(value) : 0;
  return PadTo(" " + std::string(name), room) + value;
}

std::string NameItemText(const SettingsContext& c, GasName which) {
  const NameCmd& n = kNames[static_cast<size_t>(which)];
  return Over(n.label, 13, c.rec.*n.name);
}

std::string ConcentrationItemText(const SettingsContext& c, Concentration which) {
  const ConcCmd& k = kConcentrations[static_cast<size_t>(which)];
  return ConcItemText(c.rec.*k.name, c.soll.*k.conc, kConcWidth);
}

// The label of 17 characters is filled to 19, so the number field starts at position 20, in line
// with the items below that use the same position.
std::string SweepsItemText(const SettingsContext& c) {
  return Over("Anz. Sweeps     :", 20, common::FormatReal(c.soll.sollSweeps, 4, 0));
}
std::string SweepDurationItemText(const SettingsContext& c) {
  return Over("Sweepdauer   s  :", 20, common::FormatReal(static_cast<double>(c.rawChannels) * c.rec.dwellTime, 5, 2));
}
std::string FlashFrequencyItemText(const SettingsContext& c) {
  return Over("Blitzfrequ  1/s :", 20, common::FormatReal(c.soll.sollBlFrequ, 5, 2));
}
std::string CellPressureItemText(const SettingsContext& c) {
  return Over("pZelle    mbar  :", 20, common::FormatReal(c.soll.sollpZelle, 6, 0));
}
std::string CellTemperatureItemText(const SettingsContext& c) {
  return Over("Tzelle     K    :", 20, common::FormatReal(c.soll.sollTzelle, 6, 0));
}
std::string SumFlowItemText(const SettingsContext& c) {
  return Over("SumFlow   sccm  :", 20, common::FormatReal(c.soll.sollSumFlow, 6, 0));
}
std::string FlashEnergyItemText(const SettingsContext& c) {
  return Over("BlitzEnrg  J    :", 20, common::FormatReal(c.rec.blEnergie, 6, 0));
}
std::string LineTemperatureItemText(const SettingsContext& c) {
  return Over("Trohr/K  (pD's) :", 20, common::FormatReal(c.soll.sollTrohr, 6, 0));
}
// Position 14 lies inside the label, so a pending value overwrites its end and follows directly
// after "Calculate Par".
std::string CalcItemText(const PendingValue& calc) {
  return calc.pending ? Over("Calculate Param.:", 14, FormatExp12(calc.value)) : "Calculate Param.:";
}

}  // namespace acquire
