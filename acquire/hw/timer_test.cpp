#include "acquire/hw/timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "acquire/hw/ports.h"

namespace acquire {
namespace {

TEST(Timer, ElapsedMsBetweenStamps) {
  struct Case {
    uint32_t start, now;
    double ms;
  };
  const std::vector<Case> cases = {
      {0x00050000, 0x00060000, 54.9254},       // one tick
      {0x00051234, 0x00051234, 0.0},
      {0x7FFFFF00, 0x80000100, 512 * kStampUnitMs},  // across the sign of the stamps
      {0xFFFF8000, 0x00008000, 54.9254},       // the tick word wraps from FFFFh to 0
      {0x00010000, 0x00000000, kStampPeriodMs - 54.9254},  // a later stamp below: one wrap assumed
  };
  // The one-hour correction is 1.2 us longer than 2^32 units.
  for (const auto& c : cases) EXPECT_NEAR(ElapsedMs(c.start, c.now), c.ms, 2e-3 * (1 + c.ms / 1000)) << std::hex << c.start;
}

TEST(Timer, StampsFollowTheClockAcrossTheHourWrap) {
  kit::FakeClock clock;
  Timer t(clock);
  const uint32_t a = t.TimerStamp();
  clock.advance(1000);
  EXPECT_NEAR(ElapsedMs(a, t.TimerStamp()), 1000.0, 0.01);
  clock.spinUs(25);
  const uint32_t b = t.TimerStamp();
  EXPECT_NEAR(ElapsedMs(a, b), 1000.025, 0.002);
  // Just before the stamps wrap and 2 s later.
  clock.advance(3599592 - 1000 - 1);
  const uint32_t c = t.TimerStamp();
  clock.advance(2000);
  const uint32_t d = t.TimerStamp();
  EXPECT_LT(d, c);
  EXPECT_NEAR(ElapsedMs(c, d), 2000.0, 0.01);
  EXPECT_EQ(t.NowMs(), 3599592 + 1999);  // the 64-bit time base does not wrap
}

// Records the writes of the timer programming.
struct Sink : PortIo {
  uint8_t In(uint16_t) override { return 0; }
  void Out(uint16_t, uint8_t) override {}
  uint8_t ReadMem(uint16_t) override { return 0; }
  void WriteMem(uint16_t, uint8_t) override {}
};

TEST(Timer, StartAndRestoreProgramChannelZero) {
  kit::FakeClock clock;
  Sink none;
  PortTrace trace(none);
  Timer t(clock, &trace);
  t.Start();
  t.Restore();
  EXPECT_EQ(trace.Text(), "out 43 34\nout 40 00\nout 40 00\nout 43 36\nout 40 00\nout 40 00\n");
}

}  // namespace
}  // namespace acquire
