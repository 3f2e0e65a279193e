// Time stamps of the interval timer's resolution (1/1193180 s) for waits, flash intervals and
// settling times, backed by the clock the program runs on (real, scaled or fake).
//
//   acquire::Timer timer(clock, &ports);
//   timer.Start();  session.atExit([&] { timer.Restore(); });
//   uint32_t t0 = timer.TimerStamp();
//   while (acquire::ElapsedMs(t0, timer.TimerStamp()) < 30000 && !keys.keyPressed()) {}
//
// A stamp wraps after 2^32 units (about one hour); ElapsedMs corrects one wrap, so it measures
// differences below 3599.59 s. Longer waits use NowMs(), 64-bit milliseconds on the same clock.
#pragma once
#include <cstdint>

#include "acquire/hw/ports.h"
#include "kit/clock.h"

namespace acquire {

inline constexpr double kStampUnitMs = 0.000838095344;      // one unit of a stamp
inline constexpr double kStampPeriodMs = 3599592.09463784;  // 2^32 units

// Milliseconds from start to now, each stamp taken as a signed 32-bit value; one wrap of the
// stamps is corrected.
float ElapsedMs(uint32_t start, uint32_t now);

class Timer {
 public:
  explicit Timer(kit::Clock& clock, PortIo* ports = nullptr) : clock_(clock), ports_(ports) {}
  // Program start: channel 0 of the interval timer as rate generator (its count then falls
  // steadily through each tick). Restore: the standard mode again, for the exit handler.
  void Start();
  void Restore();
  uint32_t TimerStamp();
  int64_t NowMs() { return clock_.nowMs(); }
  kit::Clock& clock() { return clock_; }

 private:
  void Program(uint8_t mode);
  kit::Clock& clock_;
  PortIo* ports_;
};

}  // namespace acquire
