#include "acquire/hw/sweeps.h"

#include <cmath>

namespace acquire {

FireResult FireSweep(FlashCycle& fc, float& dwellTime, int16_t rawChannels, float sollBlFrequ,
                     int16_t& falseTriggers) {
  FireResult r;
  if (rawChannels < 0 || !fc.hw.SetupMCS(dwellTime, static_cast<uint16_t>(rawChannels), true, true)) {
    r.outcome = FireOutcome::Refused;
    return r;
  }
  for (int fails = 0;;) {
    r.stamp = fc.timer.TimerStamp();
    r.us = fc.timer.clock().nowUs();
    fc.hw.FlashPulse();
    if (!fc.hw.FalseTrigger()) return r;
    ++falseTriggers;
    if (fc.bell) fc.bell();
    if (++fails >= kFalseTriggersInRow) {
      r.outcome = FireOutcome::FalseTriggers;
      return r;
    }
    // The settings keep the frequency positive; a rest is never shorter than one period at 2/s.
    const double f = sollBlFrequ > 0 ? sollBlFrequ : 1.0;
    fc.timer.clock().sleepMs(std::lround(kFalseTriggerRestPeriods * 1000.0 / f));
  }
}

}  // namespace acquire
