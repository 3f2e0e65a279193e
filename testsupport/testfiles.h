// Test helper: decay files of decays at chosen pressures, temperatures and concentrations.
#pragma once
#include <string>
#include <vector>

#include "testsupport/dectest_util.h"

namespace multifit::testing {

// The default concentrations equal those of SetLabConditions, so an entry with only mr, p and T
// changes nothing but pressure and temperature.
struct Cond {
  int mr;
  float p, T;
  float cReakt = 2.5e12f, cScav = 0;
};

inline std::string DecayFileText(const std::vector<Cond>& conds, int rawChannels = 1024) {
  common::ChannelLayout lay;
  lay.rawChannels = static_cast<int16_t>(rawChannels);
  common::ComputeChannelLayout(lay);
  std::string text = common::FormatDecHeader(lay.linesPerRecord, lay.rawChannels);
  for (const Cond& c : conds) {
    // Every record is on disk 1, so mr alone tells them apart; it also shifts start time and
    // counts. MakeDecay sets the lab conditions, so the chosen ones must be assigned after it.
    common::DecayRecord r = common::testing::MakeDecay(lay, 1, static_cast<int16_t>(c.mr));
    r.pZelle = c.p;
    r.TZelle = c.T;
    r.cReakt = c.cReakt;
    r.cScav = c.cScav;
    common::AppendDecayText(text, lay, r, true);
  }
  return text;
}

inline void WriteDecayFile(const std::string& name, const std::vector<Cond>& conds) {
  common::testing::WriteText(name, DecayFileText(conds));
}

}  // namespace multifit::testing
