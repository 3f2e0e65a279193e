#include "acquire/sim/scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "acquire/hw/hardware.h"
#include "acquire/sim/lab.h"
#include "acquire/hw/sweeps.h"
#include "acquire/hw/timer.h"

namespace acquire::sim {
namespace {

// The program's hardware unit and flash cycle on the simulated lab.
struct ScalerRun {
  explicit ScalerRun(LabSettings s = {}) : lab(clock, s), hw(lab, clock, [this](std::string_view l) { msgs.emplace_back(l); }) {
    hw.InitCards([](std::string_view) { return true; });
    EXPECT_TRUE(hw.LoadCalibration(std::string(FPK_SOURCE_DIR) + "/examples/calibr.dat"));
    lab.Wire(hw.calib());
  }
  // One flash and its whole sweep; false when it did not start.
  bool Sweep(float& dwell, int16_t length) {
    const FireResult r = FireSweep(fc, dwell, length, 0.5f, falseTriggers);
    if (r.outcome != FireOutcome::Started) return false;
    while (hw.SweepRunning()) clock.advance(1);
    return true;
  }
  kit::FakeClock clock;
  std::vector<std::string> msgs;
  Lab lab;
  CardHardware hw;
  Timer timer{clock, &lab};
  FlashCycle fc{hw, timer, {}};
  int16_t falseTriggers = 0;
};

LabSettings Quiet() {
  LabSettings s;
  s.falseTriggerProb = 0;
  return s;
}

TEST(Scaler, DecodesTheTimerChipAndSumsPoissonSweeps) {
  ScalerRun r(Quiet());
  r.lab.SetCell({5e13, 5e12, 0, 0, 2.0});
  r.hw.ResetMCS();
  float dwell = 0.0005f;
  constexpr int kSweeps = 40;
  for (int i = 0; i < kSweeps; ++i) ASSERT_TRUE(r.Sweep(dwell, 4096));
  Scaler& sc = r.lab.scaler();
  EXPECT_EQ(sc.length(), 4096);
  EXPECT_DOUBLE_EQ(sc.dwell(), 0.0005);
  EXPECT_EQ(sc.sweepsStarted(), kSweeps);
  // The memory holds the sum of the sweeps: within counting noise of kSweeps times the mean,
  // over blocks of channels along the decay and in the background at its end.
  const kinetics::Exponentials e = sc.Signal();
  ASSERT_GT(e.A1, 0);
  ASSERT_GT(e.A2, 0);  // both exponentials at this reactant concentration
  for (int first : {2, 20, 200, 1000, 3000}) {
    const int n = first < 100 ? 8 : 200;
    double counts = 0, mean = 0;
    for (int k = first; k < first + n; ++k) {
      counts += r.hw.McsCount(k);
      mean += kSweeps * ChannelMean(e, 3000, k, dwell);
    }
    SCOPED_TRACE(first);
    EXPECT_NEAR(counts, mean, 4 * std::sqrt(mean));
  }
  // A sweep without the summing flag overwrites the memory (the hardware unit always sums).
  r.hw.ResetMCS();
  EXPECT_EQ(r.hw.McsCount(100), 0u);
}

TEST(Scaler, StatusWhileRunningAndAfterAFalseTrigger) {
  LabSettings s = Quiet();
  s.falseTriggerProb = 1;  // no flash starts a sweep
  ScalerRun r(s);
  r.hw.ResetMCS();
  EXPECT_FALSE(r.hw.SweepRunning());
  float dwell = 0.0005f;
  const FireResult res = FireSweep(r.fc, dwell, 4096, 0.5f, r.falseTriggers);
  EXPECT_EQ(res.outcome, FireOutcome::FalseTriggers);
  EXPECT_EQ(r.falseTriggers, 5);
  EXPECT_EQ(r.lab.scaler().flashes(), 5);
  EXPECT_EQ(r.lab.scaler().sweepsStarted(), 0);

  ScalerRun q(Quiet());
  q.hw.ResetMCS();
  float d2 = 0.0005f;
  ASSERT_EQ(FireSweep(q.fc, d2, 4096, 0.5f, q.falseTriggers).outcome, FireOutcome::Started);
  EXPECT_TRUE(q.hw.SweepRunning());  // 2.048 s sweep, 96 ms after the flash
  q.clock.advance(2048 - 96 - 1);
  EXPECT_TRUE(q.hw.SweepRunning());
  q.clock.advance(2);
  EXPECT_FALSE(q.hw.SweepRunning());
  EXPECT_FALSE(q.hw.FalseTrigger());
  // A flash without arming starts nothing.
  q.hw.FlashPulse();
  EXPECT_EQ(q.lab.scaler().sweepsStarted(), 1);
}

TEST(Scaler, SomeFlashesFailAtTheSetProbability) {
  LabSettings s;
  s.falseTriggerProb = 0.2;
  ScalerRun r(s);
  r.hw.ResetMCS();
  float dwell = 2e-6f;
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(r.Sweep(dwell, 100));
  const int flashes = r.lab.scaler().flashes();
  EXPECT_EQ(flashes - 200, r.falseTriggers);
  EXPECT_NEAR(r.falseTriggers / static_cast<double>(flashes), 0.2, 0.07);
}

}  // namespace
}  // namespace acquire::sim
