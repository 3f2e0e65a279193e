#include "acquire/sim/lab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquire/hardware.h"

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

}  // namespace
}  // namespace acquire::sim
