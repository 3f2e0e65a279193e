// One flash of a measurement on the multichannel scaler: program the card, fire the lamp, check
// that the sweep started, and retry after a false trigger.
//
//   acquire::FlashCycle fc{hw, timer, [&] { screen.write("\a"); }};
//   acquire::FireResult r = acquire::FireSweep(fc, rec.dwellTime, 4096, soll.sollBlFrequ, falseTriggers);
//   if (r.outcome == acquire::FireOutcome::Started) ... wait for !hw.SweepRunning(), then read
//
// Five false triggers in a row end the run; between them the lamp rests twelve flash periods.
#pragma once
#include <cstdint>
#include <functional>

#include "acquire/hw/hardware.h"
#include "acquire/hw/timer.h"

namespace acquire {

inline constexpr int kFalseTriggersInRow = 5;      // this many in a row end the run
inline constexpr double kFalseTriggerRestPeriods = 12;  // flash periods before the next try

struct FlashCycle {
  Hardware& hw;
  Timer& timer;
  std::function<void()> bell;  // character 7 to the screen
};

enum class FireOutcome : uint8_t {
  Started,        // the sweep runs; stamp is the time of its flash
  FalseTriggers,  // five flashes in a row did not start it: the run ends
  Refused,        // SetupMCS refused dwell time or length (its message is out): the run ends
};

struct FireResult {
  FireOutcome outcome = FireOutcome::Started;
  uint32_t stamp = 0;
  int64_t us = 0;  // the same moment on the clock (flash periods may last longer than stamps do)
};

// Programs the card for dwellTime (adjusted to the value really set) and rawChannels, then
// flashes until a sweep starts; every false trigger counts in falseTriggers and rings the bell.
FireResult FireSweep(FlashCycle& fc, float& dwellTime, int16_t rawChannels, float sollBlFrequ,
                     int16_t& falseTriggers);

}  // namespace acquire
