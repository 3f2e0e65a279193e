#include "acquire/sim/lab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "acquire/hw/hardware.h"
#include "acquire/hw/ports.h"

namespace acquire::sim {
namespace {

// The program's hardware unit on the simulated lab, wired from the example calibration.
struct LabRun {
  explicit LabRun(LabSettings s = {}) : lab(clock, s), hw(lab, clock, [this](std::string_view l) { msgs.emplace_back(l); }) {
    hw.InitCards([](std::string_view) { return true; });
    EXPECT_TRUE(hw.LoadCalibration(std::string(FPK_SOURCE_DIR) + "/examples/calibr.dat"));
    lab.Wire(hw.calib());
  }
  void Wait(int64_t ms) { clock.advance(ms); }
  kit::FakeClock clock;
  std::vector<std::string> msgs;
  Lab lab;
  CardHardware hw;
};

TEST(Lab, FlowReachesItsSetPointWithinTheResponseTimeAndReadsBack) {
  LabRun r;
  EXPECT_EQ(r.hw.ReadChannel(Sig::Flow2), 0.0f);  // valves closed after the 8255 set-up
  ASSERT_TRUE(r.hw.SetChannel(Sig::Flow2, 50.0f));
  EXPECT_TRUE(r.lab.FlowValveOpen(2));
  const double set = r.lab.SetPoint(Sig::Flow2);  // what the output really asks for
  EXPECT_NEAR(set, 50.0, 0.5);                    // 8-bit output of the second card
  r.Wait(750);                                    // half the response time
  const float early = r.hw.ReadChannel(Sig::Flow2);
  EXPECT_GT(early, 0.2 * set);
  EXPECT_LT(early, 0.5 * set);
  r.Wait(7500 - 750);  // five response times
  EXPECT_NEAR(r.hw.ReadChannel(Sig::Flow2), set, 0.25);
  EXPECT_NEAR(r.lab.plant().flow[1], set, 0.01 * set);
}

TEST(Lab, ClosedValveLineStopsTheFlow) {
  LabRun r;
  r.hw.SetChannel(Sig::Flow1, 800.0f);
  r.Wait(10000);
  EXPECT_NEAR(r.hw.ReadChannel(Sig::Flow1), 800.0f, 20.0f);
  // At 0.1*gain the valve line closes: no flow although the output stands at full scale.
  r.hw.SetChannel(Sig::Flow1, 30.0f);
  EXPECT_FALSE(r.lab.FlowValveOpen(1));
  r.Wait(15000);
  EXPECT_EQ(r.hw.ReadChannel(Sig::Flow1), 0.0f);
  EXPECT_LT(r.lab.plant().flow[0], 0.1);  // ten response times
  // Clearing the line by hand does the same to a running flow.
  r.hw.SetChannel(Sig::Flow4, 40.0f);
  r.Wait(10000);
  EXPECT_NEAR(r.hw.ReadChannel(Sig::Flow4), 40.0f, 0.5f);
  r.hw.ClearBit(r.hw.calib()[Sig::Flow4].io);
  r.Wait(15000);
  EXPECT_EQ(r.hw.ReadChannel(Sig::Flow4), 0.0f);
}

// Left alone, the lab keeps the state it settled in: whatever the outputs stand at, no
// controller follows one the program has not written, however long it waits.
TEST(Lab, ControllersHoldTheSettledStateUntilTheProgramDrivesThem) {
  LabRun r;
  r.Wait(2 * 3600 * 1000);
  r.hw.ReadActuals();
  r.lab.Advance();
  EXPECT_NEAR(r.hw.Ist(Actual::Traum), 293.0f, 0.1f);
  EXPECT_NEAR(r.hw.Ist(Actual::Tbad), 294.0f, 0.1f);  // where the cell stands at room temperature
  EXPECT_NEAR(r.hw.Ist(Actual::Tzelle), 293.0f, 0.1f);
  EXPECT_NEAR(r.lab.plant().pCell, 0.0, 1e-9);
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(r.lab.plant().flow[static_cast<std::size_t>(k - 1)], 0.0) << k;
  // One output written: that controller follows it, the others still hold.
  ASSERT_TRUE(r.hw.SetChannel(Sig::Flow2, 50.0f));
  r.Wait(60000);
  r.lab.Advance();
  EXPECT_NEAR(r.lab.plant().flow[1], r.lab.SetPoint(Sig::Flow2), 0.1);
  EXPECT_EQ(r.lab.plant().flow[0], 0.0);
  EXPECT_NEAR(r.lab.plant().tBath, 294.0, 1e-9);
  // Another room: the cell still settles at room temperature.
  LabSettings warm;
  warm.roomK = 300;
  LabRun w(warm);
  w.Wait(3600 * 1000);
  w.lab.Advance();
  EXPECT_NEAR(w.lab.plant().tCell, 300.0, 1e-9);
}

TEST(Lab, BathReachesItsSetPointAndTheCellTheWantedTemperature) {
  LabRun r;
  r.hw.ReadActuals();
  const float room = r.hw.Ist(Actual::Traum);
  EXPECT_NEAR(room, 293.0f, 0.1f);
  const float bathSet = 1.07f * 310.0f - 0.07f * room + 1.0f;  // for a cell at 310 K
  ASSERT_TRUE(r.hw.SetChannel(Sig::TbadSoll, bathSet));
  r.Wait(5 * 60 * 1000);
  r.hw.ReadActuals();
  EXPECT_LT(r.hw.Ist(Actual::Tbad), bathSet - 2.0f);  // minutes, not seconds
  r.Wait(55 * 60 * 1000);
  r.hw.ReadActuals();
  EXPECT_NEAR(r.hw.Ist(Actual::Tbad), bathSet, 0.2f);
  EXPECT_NEAR(r.hw.Ist(Actual::Tzelle), 310.0f, 0.3f);
}

TEST(Lab, PressureFollowsTheControllerItsLineSelects) {
  LabRun r;
  ASSERT_TRUE(r.hw.SetChannel(Sig::pSetze1000, 100.0f));
  EXPECT_EQ(r.lab.ActivePressureController(), Sig::pSetze1000);
  r.Wait(3000);  // one response time
  r.hw.ReadActuals();
  EXPECT_NEAR(r.hw.Ist(Actual::pZelle1000), 63.2f, 3.0f);
  r.Wait(20000);
  r.hw.ReadActuals();
  EXPECT_NEAR(r.hw.Ist(Actual::pZelle1000), 100.0f, 0.5f);
  EXPECT_GT(r.hw.Ist(Actual::pZelle10), 9.9f);  // the 10 mbar gauge stands at the end of its range
  // The 10 mbar controller takes over when its line is switched.
  ASSERT_TRUE(r.hw.SetChannel(Sig::pSetze10, 5.0f));
  EXPECT_EQ(r.lab.ActivePressureController(), Sig::pSetze10);
  r.Wait(30000);
  r.hw.ReadActuals();
  EXPECT_NEAR(r.lab.SetPoint(Sig::pSetze10), 5.0, 0.04);  // 8-bit output
  EXPECT_NEAR(r.hw.Ist(Actual::pZelle10), r.lab.SetPoint(Sig::pSetze10), 0.1);  // noise 0.02
  EXPECT_NEAR(r.hw.Ist(Actual::pZelle1000), 5.0f, 0.3f);
  ASSERT_TRUE(r.hw.SetChannel(Sig::pSetze1000, 200.0f));
  r.Wait(30000);
  r.hw.ReadActuals();
  EXPECT_NEAR(r.hw.Ist(Actual::pZelle1000), 200.0f, 0.5f);
}

TEST(Lab, SaturatorsNearAmbientAndRoomTemperature) {
  for (bool open : {true, false}) {
    LabSettings s;
    s.overflowOpen = open;
    LabRun r(s);
    r.hw.SetChannel(Sig::pSetze1000, 100.0f);
    r.hw.SetChannel(Sig::Flow1, 400.0f);
    r.Wait(60000);
    r.hw.ReadActuals();
    // Open: ambient pressure; closed: the cell pressure plus the drop of the total flow.
    const double want = open ? 1010.0 : 100.0 + 0.5 * r.lab.plant().flow[0];
    EXPECT_NEAR(r.hw.Ist(Actual::pSat), want, 1.0) << open;
    EXPECT_NEAR(r.hw.Ist(Actual::TOHq), 293.3f, 0.1f);  // through the multiplexer, address 1
    EXPECT_NEAR(r.hw.Ist(Actual::TReakt), 292.8f, 0.1f);
    EXPECT_NEAR(r.hw.Ist(Actual::Traum), 293.0f, 0.1f);
  }
}

TEST(Lab, AveragingSuppressesConverterNoiseAndSeedsRepeat) {
  LabSettings s;
  s.adNoiseCounts = 20;  // 49 mV, 0.7 K of the room sensor per conversion
  s.tempNoiseK = 0;
  s.seed = 7;
  auto readings = [&](LabSettings settings) {
    LabRun r(settings);
    std::vector<float> v;
    for (int i = 0; i < 20; ++i) v.push_back(r.hw.ReadChannel(Sig::Traum));
    return v;
  };
  const auto a = readings(s);
  for (float x : a) EXPECT_NEAR(x, 293.0f, 0.15f);
  EXPECT_EQ(readings(s), a);  // the same seed, the same noise
  s.seed = 8;
  EXPECT_NE(readings(s), a);
}

// The converter and the multiplexer driven by hand, to see their timing.
TEST(Lab, ConverterAndMultiplexerNeedTheirTime) {
  LabRun r;
  auto counts = [](double volts) { return (volts + kAdZeroVolts) / kAdVoltsPerCount; };
  auto convert = [&](int channel, int64_t waitUs) {
    const auto control = static_cast<uint8_t>(channel * 16 + 2);
    r.lab.Out(port::kAdControl, control);
    r.lab.Out(port::kAdControl, static_cast<uint8_t>(control + 1));
    r.clock.spinUs(waitUs);
    r.lab.Out(port::kAdControl, control);
    return r.lab.In(port::kAdLow) | (r.lab.In(port::kAdHigh) & 0x0F) << 8;
  };
  const int room = convert(0, 25);  // Traum, 293 K: about 4.67 V
  EXPECT_NEAR(room, counts((293.0 - 223.15) / 15.0), 5);
  // Read too early, the result is still the previous conversion's.
  const int early = convert(7, 5);  // pSat, 1010 mbar: about 6.7 V
  EXPECT_EQ(early, room);
  EXPECT_NEAR(convert(7, 25), counts(1010.0 / 150.0), 5);
  // Multiplexer address 2 (TReakt), converted at once: still address 0 (nothing wired there).
  r.lab.Out(port::kPpiC, 2);
  EXPECT_NEAR(convert(15, 25), counts(0), 5);
  r.clock.advance(99);
  EXPECT_NEAR(convert(15, 25), counts((292.8 - 243.15) / 10.0), 5);
}

// The readings through the card on a lab run faster than real time, the program's computer
// infinitely fast (a fake base clock that only the waits move): the converter's and the
// multiplexer's waits still last their time on the lab, so what the card reads does not depend
// on the lab's speed.
TEST(Lab, ReadingsDoNotDependOnTheLabSpeed) {
  auto readActuals = [](double speed) {
    kit::FakeClock base;
    kit::ScaledClock clock(base, speed);
    Lab lab(clock);
    CardHardware hw(lab, clock, nullptr);
    hw.InitCards([](std::string_view) { return true; });
    EXPECT_TRUE(hw.LoadCalibration(std::string(FPK_SOURCE_DIR) + "/examples/calibr.dat"));
    lab.Wire(hw.calib());
    hw.ReadActuals();
    return hw.measured().istwert;
  };
  const auto atRealSpeed = readActuals(1.0);
  EXPECT_NEAR(atRealSpeed[static_cast<std::size_t>(Actual::Tzelle)], 293.0f, 0.2f);
  for (const double speed : {20.0, 200.0, 10000.0}) {
    const auto fast = readActuals(speed);
    for (int a = 0; a < kActuals; ++a) {
      const auto i = static_cast<std::size_t>(a);
      EXPECT_NEAR(fast[i], atRealSpeed[i], 0.2f + 0.002f * std::abs(atRealSpeed[i])) << "speed " << speed << ", actual " << a;
    }
  }
}

}  // namespace
}  // namespace acquire::sim
