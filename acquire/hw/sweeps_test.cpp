#include "acquire/hw/sweeps.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace acquire {
namespace {

// A scaler whose status after each flash is scripted: 02h (the sweep did not start) for the
// first falseFlashes flashes, 01h (running) after that. Flashes are counted at the trigger line.
struct ScalerPorts : PortIo {
  std::map<uint16_t, uint8_t> latch;
  std::vector<uint8_t> mem = std::vector<uint8_t>(0x10000, 0xAA);
  int falseFlashes = 0, flashes = 0;
  uint8_t In(uint16_t p) override {
    if (p == port::kScalerControl) return flashes == 0 ? 0x00 : flashes <= falseFlashes ? 0x02 : 0x01;
    return latch[p];
  }
  void Out(uint16_t p, uint8_t v) override {
    if (p == port::kPpiB && (v & 0x02) && !(latch[p] & 0x02)) ++flashes;  // Bltrigger on bit 9
    latch[p] = v;
  }
  uint8_t ReadMem(uint16_t a) override { return mem[a]; }
  void WriteMem(uint16_t a, uint8_t v) override { mem[a] = v; }
};

struct Rig {
  kit::FakeClock clock;
  ScalerPorts cards;
  PortTrace trace{cards, false};
  std::vector<std::string> msgs;
  CardHardware hw{trace, clock, [this](std::string_view l) { msgs.emplace_back(l); }};
  Timer timer{clock};
  int bells = 0;
  FlashCycle fc{hw, timer, [this] { ++bells; }};
  Rig() {
    CalibTable t;
    t[Sig::Bltrigger].io = 9;
    hw.setCalib(t);
  }
};

TEST(SetupMCS, DividersLimitsAndMessages) {
  struct Case {
    float dwell;
    uint16_t length;
    int prescaler, divider;  // 0: refused
    float setDwell;
    const char* message;
  };
  const Case cases[] = {
      {0.001f, 4096, 2, 1000, 0.001f, ""},
      {0.1f, 4096, 20, 10000, 0.1f, ""},
      {1.0f, 4096, 200, 10000, 1.0f, ""},
      {0.0012344f, 4096, 2, 1234, 0.001234f, ""},
      {0.5e-6f, 4096, 0, 0, 0, "dwell = 5.000E-07s, zu klein"},
      {2e-6f, 4096, 2, 2, 2e-6f, ""},
      {655.35f, 4096, 20000, 65535, 655.35f, ""},
      {700.0f, 4096, 0, 0, 0, "dwell =700s, zu groß!"},
      {0.001f, 3, 0, 0, 0, "length =3, zu klein!"},
      {0.001f, 4, 2, 1000, 0.001f, ""},
      {0.001f, 4097, 0, 0, 0, "length =4097, zu groß!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dwell) + " s, length " + std::to_string(c.length));
    Rig r;
    float dwell = c.dwell;
    const bool ok = r.hw.SetupMCS(dwell, c.length, true, true);
    EXPECT_EQ(ok, c.prescaler != 0);
    if (!ok) {
      EXPECT_EQ(r.msgs, std::vector<std::string>{c.message});
      EXPECT_EQ(dwell, c.dwell);                 // the caller's value stays
      EXPECT_EQ(r.trace.Text(), "out 292 00\n");  // nothing programmed
      continue;
    }
    EXPECT_TRUE(r.msgs.empty());
    EXPECT_FLOAT_EQ(dwell, c.setDwell);
    char want[400];
    std::snprintf(want, sizeof want,
                  "out 292 00\nout 297 30\nout 297 74\nout 299 %02X\nout 299 %02X\nout 297 34\nout 297 30\n"
                  "out 297 34\nout 298 %02X\nout 298 %02X\nout 297 B6\nout 296 %02X\nout 296 %02X\n"
                  "out 294 01\nout 294 81\nout 294 01\nout 294 81\nout 294 8B\n",
                  c.divider & 0xFF, c.divider >> 8, c.prescaler & 0xFF, c.prescaler >> 8, c.length & 0xFF,
                  c.length >> 8);
    EXPECT_EQ(r.trace.Text(), want);
  }
}

TEST(SetupMCS, ModeByteFromTheFlagsAndReset) {
  Rig r;
  float d = 0.001f;
  r.hw.SetupMCS(d, 100, true, false);
  EXPECT_EQ(r.trace.log.back().value, 0x83);
  r.hw.SetupMCS(d, 100, false, true);
  EXPECT_EQ(r.trace.log.back().value, 0x88);
  r.trace.Clear();
  r.hw.ResetMCS();
  // Set up for 2 us and 10 channels without flags, then 81h or-ed into the control port, and
  // the whole memory window cleared.
  const std::string t = r.trace.Text();
  EXPECT_NE(t.find("out 299 02\nout 299 00\n"), std::string::npos);
  EXPECT_NE(t.find("out 296 0A\nout 296 00\n"), std::string::npos);
  EXPECT_NE(t.find("out 294 80\nin 294 00\nout 294 81\n"), std::string::npos);
  for (uint8_t b : r.cards.mem) ASSERT_EQ(b, 0);
  r.cards.mem[4] = 0x78;
  r.cards.mem[5] = 0x56;
  r.cards.mem[6] = 0x34;
  r.cards.mem[7] = 0x12;
  EXPECT_EQ(r.hw.McsCount(2), 0x12345678u);  // little endian, channel 1 at offset 0
  EXPECT_EQ(r.hw.McsCount(0), 0u);
  EXPECT_EQ(r.hw.McsCount(4097), 0u);
}

TEST(SetupMCS, StatusTests) {
  Rig r;
  EXPECT_FALSE(r.hw.SweepRunning());
  r.cards.flashes = 1;
  r.cards.falseFlashes = 1;
  EXPECT_TRUE(r.hw.FalseTrigger());
  EXPECT_FALSE(r.hw.SweepRunning());
  r.cards.falseFlashes = 0;
  EXPECT_FALSE(r.hw.FalseTrigger());
  EXPECT_TRUE(r.hw.SweepRunning());
  r.trace.Clear();
  r.hw.SweepRunning();
  EXPECT_EQ(r.trace.Text(), "in 294 01\nin 294 01\n");  // read twice
}

TEST(FireSweep, FalseTriggersInARow) {
  struct Case {
    int falseFlashes;
    FireOutcome outcome;
    int flashes, counted;
  };
  for (const Case& c : {Case{0, FireOutcome::Started, 1, 0}, Case{4, FireOutcome::Started, 5, 4},
                        Case{5, FireOutcome::FalseTriggers, 5, 5}, Case{9, FireOutcome::FalseTriggers, 5, 5}}) {
    SCOPED_TRACE(c.falseFlashes);
    Rig r;
    r.cards.falseFlashes = c.falseFlashes;
    float dwell = 0.0005f;
    int16_t falseTriggers = 2;  // counts on from the run's earlier flashes
    const int64_t t0 = r.clock.nowMs();
    const FireResult res = FireSweep(r.fc, dwell, 4096, 0.5f, falseTriggers);
    EXPECT_EQ(res.outcome, c.outcome);
    EXPECT_EQ(r.cards.flashes, c.flashes);
    EXPECT_EQ(falseTriggers, 2 + c.counted);
    EXPECT_EQ(r.bells, c.counted);
    // 96 ms per flash, twelve flash periods (24 s at 0.5/s) after each false trigger but the fifth.
    const int rests = c.counted < 5 ? c.counted : 4;
    EXPECT_EQ(r.clock.nowMs() - t0, 96 * c.flashes + 24000 * rests);
    if (c.outcome == FireOutcome::Started) {  // the stamp is taken at the flash that started it
      EXPECT_NEAR(ElapsedMs(res.stamp, r.timer.TimerStamp()), 96.0, 0.01);
    }
  }
}

TEST(FireSweep, RefusedSetupFiresNothing) {
  Rig r;
  float dwell = 0;  // never set: the card would run unprogrammed
  int16_t ft = 0;
  EXPECT_EQ(FireSweep(r.fc, dwell, 4096, 0.5f, ft).outcome, FireOutcome::Refused);
  EXPECT_EQ(r.cards.flashes, 0);
  EXPECT_EQ(r.msgs.size(), 1u);
}

}  // namespace
}  // namespace acquire
