/*
 * Checks CardHardware against the exact port accesses it makes. Each test builds a Rig, whose
 * CardHardware talks to a PortTrace in front of the CardPorts fake, with a FakeClock for the time
 * and msgs for the output lines. Tests set port latches, converter codes or the table first and
 * then call the methods. Many compare the whole trace text, so an access that is added, missing or
 * out of order fails as well.
 */
#include "acquire/hw/hardware.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace acquire {
namespace {

// Cards that read back what was last written to a port; the converter answers adCode, with
// noise in the unused upper bits of its high byte.
struct CardPorts : PortIo {
  std::map<uint16_t, uint8_t> latch;
  uint16_t adCode = 0;
  std::vector<uint16_t> firstCodes;  // results of the first conversions, before adCode
  std::size_t conversion = 0;
  // The high byte moves on to the next code, so a conversion has to read kAdLow before kAdHigh, as
  // Convert does; the other order would mix bytes of two codes.
  uint8_t In(uint16_t p) override {
    if (p == port::kAdLow && conversion < firstCodes.size()) return static_cast<uint8_t>(firstCodes[conversion] & 0xFF);
    if (p == port::kAdHigh && conversion < firstCodes.size()) return static_cast<uint8_t>(firstCodes[conversion++] >> 8);
    if (p == port::kAdLow) return static_cast<uint8_t>(adCode & 0xFF);
    // 0x9AB answers 0xAB and 0xA9, so a missing mask in Convert would show as a wrong voltage.
    if (p == port::kAdHigh) return static_cast<uint8_t>(0xA0 | (adCode >> 8));
    return latch[p];
  }
  void Out(uint16_t p, uint8_t v) override { latch[p] = v; }
  uint8_t ReadMem(uint16_t) override { return 0; }
  void WriteMem(uint16_t, uint8_t) override {}
};

std::string Hex(const char* fmt, int a, int b) {
  char buf[40];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

// The order of the members matters: hw keeps references to trace and clock, and its sink writes to
// msgs through this, so all of them are declared before it. The captured pointer also ties a Rig
// to its address, so it must not be copied or moved.
struct Rig {
  kit::FakeClock clock;
  CardPorts cards;
  PortTrace trace{cards};
  std::vector<std::string> msgs;
  CardHardware hw{trace, clock, [this](std::string_view l) { msgs.emplace_back(l); }};
  Rig() {
    CalibTable t;
    t[Sig::Flow1].name = "flow1";
    t[Sig::Flow1].gain = 20;
    t[Sig::Flow1].ad = 8;
    t[Sig::Flow1].da = 5;
    t[Sig::Flow1].io = 3;
    t[Sig::pSetze1000].name = "psetze1000";
    t[Sig::pSetze1000].gain = 100;
    t[Sig::pSetze1000].da = 3;
    // Shares bit 5 with pSetze10 below in the opposite sense, so one line selects between the two
    // controllers.
    t[Sig::pSetze1000].io = 1005;
    t[Sig::pSetze10].name = "psetze10";
    t[Sig::pSetze10].gain = 1;
    t[Sig::pSetze10].da = 0;
    t[Sig::pSetze10].io = 5;
    t[Sig::TbadSoll].name = "tbadsoll";
    t[Sig::TbadSoll].gain = 30;
    t[Sig::TbadSoll].offset = 173.15f;
    t[Sig::TbadSoll].da = 2;
    t[Sig::TbadSoll].io = -1;
    t[Sig::Bltrigger].name = "bltrigger";
    t[Sig::Bltrigger].io = 1003;
    for (int i = 0; i < kCalibEntries; ++i) {
      auto& e = t[static_cast<Sig>(i)];
      // 0 would be a valid channel and output, so entries without a gain get -1 for both.
      // bltrigger is among them and keeps its io.
      if (e.gain == 0) e.ad = e.da = -1;
    }
    hw.setCalib(t);
  }
};

// The five accesses of one conversion with the given control byte.
std::string Conversion(int control, uint16_t code) {
  return Hex("out 702 %02X\n", control, 0) + Hex("out 702 %02X\n", control + 1, 0) + Hex("out 702 %02X\n", control, 0) +
         Hex("in 700 %02X\n", code & 0xFF, 0) + Hex("in 701 %02X\n", 0xA0 | (code >> 8), 0);
}

TEST(Hardware, InitCardsAsksAndOnYesSetsUpThe8255) {
  for (bool yes : {true, false}) {
    Rig r;
    std::string asked;
    r.hw.InitCards([&](std::string_view q) { asked = q; return yes; });
    EXPECT_EQ(asked, "IC 8255 initialisieren");
    EXPECT_EQ(r.trace.Text(), yes ? "out 703 92\nout 70B 88\n" : "out 703 92\n");
    ASSERT_EQ(r.msgs.size(), 3u);
    EXPECT_EQ(r.msgs[0], "Das 'Umschalten auf OUTPUT' des IC 8255 (24-Bit-I/O) auf der PC30-Karte");
    EXPECT_EQ(r.msgs[2], "ist aber nur nötig nach Stromausfall (nicht mal nach <Ctrl><Alt><Del>).");
  }
}

TEST(Hardware, ReadVoltageAveragesConversionsDirectAndThroughTheMultiplexer) {
  struct Case {
    uint8_t channel;
    std::string prefix;  // multiplexer accesses
    int control;
    int64_t ms;  // time the reading takes
  };
  // 14 is the last direct channel, 15 the first multiplexed one with address 0 and 30 the last
  // with address 15. The multiplexed ones share control byte 0xF2, converter input 15. The
  // conversions take 256 * 25 us = 6.4 ms, seen as 6 in whole milliseconds.
  const std::vector<Case> cases = {
      {3, "", 0x32, 6},
      {14, "", 0xE2, 6},
      {15, "in 70A C7\nout 70A C0\n", 0xF2, 99 + 6},
      {20, "in 70A C7\nout 70A C5\n", 0xF2, 99 + 6},  // address 5, upper half kept
      {30, "in 70A C7\nout 70A CF\n", 0xF2, 99 + 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "channel " << int(c.channel));
    Rig r;
    r.cards.latch[port::kPpiC] = 0xC7;
    r.cards.adCode = 0x9AB;
    const float v = r.hw.ReadVoltage(c.channel);
    std::string want = c.prefix;
    for (int i = 0; i < 256; ++i) want += Conversion(c.control, 0x9AB);
    EXPECT_EQ(r.trace.Text(), want) << int(c.channel);
    EXPECT_NEAR(v, 0x9AB * 0.002435 - 0.01918, 1e-5);
    EXPECT_EQ(r.clock.nowMs(), c.ms) << int(c.channel);  // 256 conversions of 25 us, 99 ms multiplexer
  }
}

TEST(Hardware, ReadVoltageDiscardsTheFirstConversionAndAveragesTheRest) {
  Rig r;
  // The 255 summed codes average 2000, or 4.85082 V. Counting the 4095 in place of a later 2000
  // would raise the result by 0.02 V, far above the tolerance.
  r.cards.firstCodes = {4095, 1000, 3000};  // discarded, then two of the 255 summed
  r.cards.adCode = 2000;
  const double sum = 1000 + 3000 + 253 * 2000.0;
  EXPECT_NEAR(r.hw.ReadVoltage(0), sum * 0.002435 / 255 - 0.01918, 1e-5);
}

TEST(Hardware, PrintCalibrationWritesTheTable) {
  Rig r;
  r.hw.PrintCalibration();
  ASSERT_EQ(r.msgs.size(), 19u);
  EXPECT_EQ(r.msgs[0], CalibHeading());
  EXPECT_EQ(r.msgs[1], "       Traum   -1   -1    0    0.00   0.000 0.0000 ");
  EXPECT_EQ(r.msgs[12], "       flow1    8    5    3    0.00  20.000 0.0000 ");
  EXPECT_EQ(r.msgs[18], "   bltrigger   -1   -1 1003    0.00   0.000 0.0000 ");
}

TEST(Hardware, ReadChannelAndReadActuals) {
  Rig r;
  // flow1: 20 sccm per volt; 0.1 V and below read as zero.
  struct Case {
    uint16_t code;
    float flow;
  };
  // Code 800 is 1.92882 V or 38.58 sccm. Code 47 is 0.09527 V, under the 0.1 V limit, so the flow
  // is 0 while lastVoltage still has the voltage.
  for (const Case c : {Case{800, 20 * (800 * 0.002435f - 0.01918f)}, Case{47, 0}}) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code);
    r.cards.adCode = c.code;
    EXPECT_NEAR(r.hw.ReadChannel(Sig::Flow1), c.flow, 1e-4);
    EXPECT_NEAR(r.hw.measured().lastVoltage, c.code * 0.002435f - 0.01918f, 1e-5);
  }
  r.cards.adCode = 1000;
  // The previous reading left a voltage behind, so the 0 shows that ReadChannel resets
  // lastVoltage.
  EXPECT_EQ(r.hw.ReadChannel(Sig::Traum), 0.0f);  // no A/D input
  EXPECT_EQ(r.hw.measured().lastVoltage, 0.0f);

  // Every input in the order of the readings, each into its own index.
  CalibTable t;
  const Sig order[] = {Sig::Traum, Sig::TzellPt100, Sig::Tbad, Sig::TOHq, Sig::TReakt, Sig::pZelle1000, Sig::pZelle10,
                       Sig::pSat, Sig::Flow1, Sig::Flow2, Sig::Flow3, Sig::Flow4, Sig::Flow5};
  for (int i = 0; i < kCalibEntries; ++i) t[static_cast<Sig>(i)].ad = -1;
  for (int i = 0; i < 13; ++i) {
    t[order[i]].ad = static_cast<int16_t>(i);
    // The gain stays 0, so the value equals the offset at any voltage and tells which input it
    // came from. The flow cut-off is 0 as well and takes nothing away.
    t[order[i]].offset = static_cast<float>(100 * i);
  }
  r.hw.setCalib(t);
  r.trace.Clear();
  r.hw.ReadActuals();
  std::vector<int> controls;
  // A write with bit 0 set is the start of a conversion, and its upper half is the channel.
  // Channels 0..12 are direct, so no multiplexer write is mixed in.
  for (const auto& a : r.trace.log)
    if (a.kind == PortAccess::kOut && (a.value & 1)) controls.push_back(a.value >> 4);
  ASSERT_EQ(controls.size(), 13u * 256);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(controls[static_cast<std::size_t>(i) * 256], i);
  const Actual index[] = {Actual::Traum, Actual::Tzelle, Actual::Tbad, Actual::TOHq, Actual::TReakt,
                          Actual::pZelle1000, Actual::pZelle10, Actual::pSat, Actual::Flow1, Actual::Flow2,
                          Actual::Flow3, Actual::Flow4, Actual::Flow5};
  for (int i = 0; i < 13; ++i) {
    EXPECT_FLOAT_EQ(r.hw.Ist(index[i]), static_cast<float>(100 * i)) << i;
    EXPECT_NEAR(r.hw.Spannung(index[i]), 1000 * 0.002435 - 0.01918, 1e-5);
  }
}

TEST(Hardware, WriteOutputConvertsAndLimits) {
  struct Case {
    uint8_t kind;
    float volts;
    std::string trace;
  };
  // Kinds 2 and 3 write the high byte and then the low one; 10 V there is 4095 * 16 = 0xFFF0. On
  // kind 11, -5.3 V comes to -1.87 and is limited to 0. Kind 12 is past the last output and writes
  // nothing, yet returns true.
  const std::vector<Case> cases = {
      {0, 5.0f, "out 714 80\n"},  // 127.5 rounds up
      {0, -0.5f, "out 714 00\n"},
      {1, 10.0f, "out 715 FF\n"},
      {1, 11.0f, "out 715 FF\n"},
      {2, 5.0f, "out 70D 80\nout 70C 00\n"},  // 2047.5 -> 2048, times 16
      {2, 10.0f, "out 70D FF\nout 70C F0\n"},
      {2, 12.5f, "out 70D FF\nout 70C F0\n"},
      {3, -1.0f, "out 711 00\nout 710 00\n"},
      {3, 0.01f, "out 711 00\nout 710 40\n"},  // 4.095 -> 4
      {4, 0.0f, "out 219 80\n"},  // 127.8
      {4, 5.3f, "out 219 FF\n"},  // 257.2 limited
      {9, 0.0f, "out 200 80\n"},
      {10, 1.0f, "out 210 98\n"},  // 151.73
      {11, -5.3f, "out 218 00\n"},
      {12, 1.0f, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << ", " << c.volts << " V");
    Rig r;
    EXPECT_TRUE(r.hw.WriteOutput(c.kind, c.volts));
    EXPECT_EQ(r.trace.Text(), c.trace) << int(c.kind) << " " << c.volts;
  }
  Rig r;
  // Infinity is refused and not limited to full scale like 12.5 V. Both messages are the same
  // because they name only the output.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    EXPECT_FALSE(r.hw.WriteOutput(2, bad));
  }
  EXPECT_EQ(r.trace.Text(), "");
  EXPECT_EQ(r.msgs, std::vector<std::string>(2, "Ausgang 2: Spannung nicht endlich, Ausgang unverändert"));
}

TEST(Hardware, SetChannelDrivesOutputAndLines) {
  struct Case {
    Sig sig;
    float x;
    uint8_t portA;  // before
    std::string trace;
  };
  // A line's read and write come before the output, and the other preset bits of port A must come
  // back unchanged. 5 V on Flow1 is 24.5 * 5 + 127.9 = 250.4, so 0xFA; 500 on pSetze1000 is 5 V,
  // 2048 * 16 = 0x8000.
  const std::vector<Case> cases = {
      // Flow1 (20 sccm/V, line 3, second card c = 2 at 211h): 100 sccm -> 5 V, valve opened.
      {Sig::Flow1, 100.0f, 0x00, "in 708 00\nout 708 08\nout 211 FA\n"},
      // at 0.1*gain and below: valve closed and 10 V (limited to 255 on this card)
      {Sig::Flow1, 2.0f, 0xFF, "in 708 FF\nout 708 F7\nout 211 FF\n"},
      {Sig::Flow1, -3.0f, 0x08, "in 708 08\nout 708 00\nout 211 FF\n"},
      // pSetze1000 with io 1005: line 5 off selects it; pSetze10 with io 5: line 5 on.
      {Sig::pSetze1000, 500.0f, 0xFF, "in 708 FF\nout 708 DF\nout 711 80\nout 710 00\n"},
      {Sig::pSetze10, 5.0f, 0x00, "in 708 00\nout 708 20\nout 714 80\n"},
      // Bath set point (linear, 12-bit output 2): 233.15 K -> 2 V -> 819
      {Sig::TbadSoll, 233.15f, 0x00, "out 70D 33\nout 70C 30\n"},
      // No output: nothing at all.
      {Sig::Traum, 300.0f, 0x00, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "signal " << int(c.sig) << ", x " << c.x << ", port A " << int(c.portA));
    Rig r;
    r.cards.latch[port::kPpiA] = c.portA;
    EXPECT_TRUE(r.hw.SetChannel(c.sig, c.x));
    EXPECT_EQ(r.trace.Text(), c.trace) << kCalibNames[static_cast<std::size_t>(Index(c.sig))] << " " << c.x;
  }
}

TEST(Hardware, SetChannelRefusesValuesThatAreNotFinite) {
  Rig r;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Without the early test NaN would count as a closed flow, since NaN > 2 is false, and the valve
  // would close with 10 V on the output.
  EXPECT_FALSE(r.hw.SetChannel(Sig::Flow1, nan));
  EXPECT_FALSE(r.hw.SetChannel(Sig::TbadSoll, std::numeric_limits<float>::infinity()));
  // A calibration that cannot give the value (gain and linear zero).
  CalibTable t = r.hw.calib();
  t[Sig::TbadSoll].gain = 0;
  r.hw.setCalib(t);
  EXPECT_FALSE(r.hw.SetChannel(Sig::TbadSoll, 300.0f));
  EXPECT_EQ(r.trace.Text(), "");  // output and lines untouched
  EXPECT_EQ(r.msgs, (std::vector<std::string>{"flow1: Sollwert nicht endlich, Ausgang unverändert",
                                              "tbadsoll: Sollwert nicht endlich, Ausgang unverändert",
                                              "tbadsoll: Sollwert 300.000 nicht erreichbar, Ausgang unverändert"}));
}

TEST(Hardware, BitsAreReadModifyWrite) {
  Rig r;
  r.cards.latch[port::kPpiA] = 0x81;
  r.cards.latch[port::kPpiB] = 0x10;
  // Port A goes from 0x81 to 0x89 and then 0x88. Bits 15 and 12 are bits 7 and 4 of port B: 0x10,
  // 0x90, 0x80. 16 and -1 lie outside 0..15 and make no access.
  r.hw.SetBit(3);
  r.hw.ClearBit(0);
  r.hw.SetBit(15);
  r.hw.ClearBit(12);
  r.hw.SetBit(16);
  r.hw.ClearBit(-1);
  EXPECT_EQ(r.trace.Text(), "in 708 81\nout 708 89\nin 708 89\nout 708 88\nin 709 10\nout 709 90\nin 709 90\nout 709 80\n");
  r.trace.Clear();
  r.hw.SwitchLine(1007, true);  // inverted: active is off
  r.hw.SwitchLine(0, true);     // bit 0 is a line
  r.hw.SwitchLine(-1, true);
  EXPECT_EQ(r.trace.Text(), "in 708 88\nout 708 08\nin 708 08\nout 708 09\n");
}

// Passes accesses on and notes the time of every write.
struct WriteTimes : PortIo {
  PortIo& inner;
  kit::Clock& clock;
  std::vector<int64_t> ms;
  WriteTimes(PortIo& i, kit::Clock& c) : inner(i), clock(c) {}
  uint8_t In(uint16_t p) override { return inner.In(p); }
  void Out(uint16_t p, uint8_t v) override {
    ms.push_back(clock.nowMs());
    inner.Out(p, v);
  }
  uint8_t ReadMem(uint16_t o) override { return inner.ReadMem(o); }
  void WriteMem(uint16_t o, uint8_t v) override { inner.WriteMem(o, v); }
};

TEST(Hardware, FlashPulseOnTheTriggerLine) {
  struct Case {
    int16_t io;
    const char* trace;
  };
  // Each pulse is two read-and-write pairs, on and off, and ends with the port as it began. io 9
  // is bit 1 of port B, whose bit 0 stays set.
  const std::vector<Case> cases = {
      {1003, "in 708 FF\nout 708 F7\nin 708 F7\nout 708 FF\n"},  // inverted: bit 3 low for the pulse
      {3, "in 708 00\nout 708 08\nin 708 08\nout 708 00\n"},
      {9, "in 709 01\nout 709 03\nin 709 03\nout 709 01\n"},
      {0, "in 708 00\nout 708 01\nin 708 01\nout 708 00\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "io " << c.io);
    Rig r;
    // The inverted line rests at 1, so port A starts at 0xFF for it and at 0 for the others.
    r.cards.latch[port::kPpiA] = c.io == 1003 ? 0xFF : 0x00;
    r.cards.latch[port::kPpiB] = 0x01;
    WriteTimes times(r.trace, r.clock);
    // The hw in the Rig writes straight to trace, so a second one is built with WriteTimes in
    // between; it has no sink.
    CardHardware hw(times, r.clock, {});
    CalibTable t = r.hw.calib();
    t[Sig::Bltrigger].io = c.io;
    hw.setCalib(t);
    hw.FlashPulse();
    EXPECT_EQ(r.trace.Text(), c.trace) << c.io;
    EXPECT_EQ(times.ms, (std::vector<int64_t>{0, 96})) << c.io;
  }
}

}  // namespace
}  // namespace acquire
