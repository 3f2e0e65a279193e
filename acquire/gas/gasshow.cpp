/*
 * Builds fixed-width text from gas data handed in; the functions share no state and each returns a
 * new list of lines. ActualsLines sets the voltage of an input beside its physical value, then
 * adds the flow sums and the waiting time. VapourTableLines computes its pressures through
 * AntoinePressure, while AntoineLines prints the constants as they are. Headings and rows line up
 * through matching literal widths, so a width changed in one place has to be changed in the other.
 */
#include "acquire/gas/gasshow.h"

#include "common/eingabe_text.h"
#include "common/format.h"

namespace acquire {

namespace {
using common::FormatReal;

std::string Right(const std::string& s, size_t n) {
  const size_t len = common::CharCount(s);
  return len >= n ? s : std::string(n - len, ' ') + s;
}

// The name "NC" leaves the columns out altogether. Otherwise both concentrations are shown in
// units of 1e12, so 2.5e13 appears as 25.00.
std::string ConcColumns(const std::string& name, float actual, float wanted) {
  if (name == "NC") return {};
  return Right(name, 11) + ":" + FormatReal(actual / 1e12, 12, 2) + FormatReal(wanted / 1e12, 12, 2);
}
}  // namespace

std::vector<std::string> ActualsLines(const Measured& m, const Mixture& mx, const MixtureContext& c,
                                      int16_t waitSeconds, MeasState measState) {
  const Sollwerte& w = c.soll;
  const common::DecayRecord& r = c.rec;
  const std::string prefix = measState == MeasState::Complete ? FormatReal(r.mrNr % 100, 2, 0) + " " : std::string();
  struct Row {
    const char* label;
    Actual a;
    const char* unit;
    std::string extra;
  };
  // Each row carries its own index into the voltages and values, so rows can be reordered here
  // without regard to the enum.
  const Row rows[] = {
      {"Traum     :", Actual::Traum, " K", {}},
      {"Tzelle    :", Actual::Tzelle, " K", FormatReal(w.sollTzelle, 8, 0) + " K"},
      {"Tbad      :", Actual::Tbad, " K", {}},
      {"TOHq      :", Actual::TOHq, " K", FormatReal(mx.pOHq, 11, 4) + " mbar"},
      {"TReakt    :", Actual::TReakt, " K", FormatReal(mx.pReakt, 11, 4) + " mbar"},
      {"pSat      :", Actual::pSat, " mbar", {}},
      {"pZelle1000:", Actual::pZelle1000, " mbar", FormatReal(w.sollpZelle, 6, 0) + " mbar"},
      {"pZelle10  :", Actual::pZelle10, " mbar", {}},
      {"Flow1     :", Actual::Flow1, " sccm", {}},
      {"Flow2     :", Actual::Flow2, " sccm", ConcColumns(r.nameOHq, r.cOHq, w.sollcOHq)},
      {"Flow3     :", Actual::Flow3, " sccm", ConcColumns(r.nameReakt, r.cReakt, w.sollcReakt)},
      {"Flow4     :", Actual::Flow4, " sccm", ConcColumns(r.nameScav, r.cScav, w.sollcScav)},
      {"Flow5     :", Actual::Flow5, " sccm", ConcColumns(r.nameReakt3, r.cReakt3, w.sollcReakt3)},
  };
  std::vector<std::string> out{"             Spannung    Istwert"};
  for (const Row& row : rows) {
    const auto i = static_cast<size_t>(row.a);
    // The cell temperature is the record's (the one the decay carries).
    const float value = row.a == Actual::Tzelle ? r.TZelle : m.istwert[i];
    // extra follows the unit with no separator; the gap on the screen comes from the padding
    // inside extra.
    out.push_back(prefix + row.label + FormatReal(m.spannung[i], 7, 3) + FormatReal(value, 11, 2) + row.unit + row.extra);
  }
  // The width 17 makes up for the missing voltage column: 17 + 12 = 29, the same as 11 + 7 + 11 in
  // the rows above, so the values end in the same column.
  out.push_back(prefix + Right("sumflow   :", 17) + FormatReal(mx.sumflow, 12, 2) + " sccm" +
                FormatReal(w.sollSumFlow, 9, 2) + " sccm");
  out.push_back(prefix + Right("flowZelle :", 17) + FormatReal(r.flowZelle, 12, 0) + "  ccm");
  out.push_back(prefix + "WartDauer= " + std::to_string(waitSeconds) + " s");
  return out;
}

namespace {
// The vapour table: every 10 K from 260 to 350 K, the densities in 1e15/cm^3 with Boltzmann's
// constant rounded for them (mbar cm^3/K times 1e15).
constexpr int kTableFromK = 260, kTableToK = 350, kTableStepK = 10;
constexpr double kBoltzmann1e15 = 0.000138;
}  // namespace

std::vector<std::string> VapourTableLines(const Antoine& ohq, const Antoine& reakt, const common::DecayRecord& names) {
  // The names are 14 wide because a saturator takes 1 + 6 + 1 + 6 characters below. Reakt stands
  // before OHq, as in the loop, although the parameters come the other way round.
  std::vector<std::string> out{"Dampfdrücke in mbar und 1e15/cm3", "T/K" + Right(names.nameReakt, 14) + Right(names.nameOHq, 14)};
  for (int T = kTableFromK; T <= kTableToK; T += kTableStepK) {
    std::string line = FormatReal(T, 3, 0);
    for (const Antoine* a : {&reakt, &ohq}) {
      const float p = AntoinePressure(*a, static_cast<float>(T));
      // Density from p/(kT): 1 mbar at 300 K gives 1 / 0.000138 / 300 = 24.15.
      line += " " + FormatReal(p, 6, 3) + " " + FormatReal(p / kBoltzmann1e15 / T, 6, 2);
    }
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> AntoineLines(const Antoine& ohq, const Antoine& reakt) {
  std::vector<std::string> out;
  for (const Antoine* a : {&ohq, &reakt})
    out.push_back(FormatReal(a->A, 7, 3) + FormatReal(a->B, 6, 0) + FormatReal(a->C, 7, 1) + "  " + a->name);
  return out;
}

}  // namespace acquire
