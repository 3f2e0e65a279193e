// SollCalc: a reactant concentration for a saturator whose output falls while it is purged.
// "s" takes the dosing time, the volume and the end voltage from the present flow through the
// reactant saturator; each "i" computes the value for the time of day and hands it to the next
// number question (typically SollcReakt, then EinstKonz with a quick ramp).
//
//   CommandOutcome out = acquire::RunSollCalc(frame, calc, gas, ctx, clock);
#pragma once
#include "acquire/app/frame.h"
#include "acquire/gas/gasmix.h"
#include "kit/clock.h"

namespace acquire {

struct CalcState {
  bool increment = false;  // read and cleared by the next EinstKonz: a quick ramp, no waits
  bool set = false;        // a SollCalc s succeeded: rate and limit hold numbers
  bool started = false;    // the end of the dosing period is fixed
  double dosingMinutes = 0, rate = 0, limit = 0;
  double endMinutes = 0;   // on the running minute count of minutesNow
};

// Minutes on a count that goes on across midnight (days since 1970 · 1440 + minute of the day).
double RunningMinutes(const kit::DateTime& t);

CommandOutcome RunSollCalc(Frame& f, CalcState& c, GasMixture& gas, const MixtureContext& ctx, kit::Clock& clock);

}  // namespace acquire
