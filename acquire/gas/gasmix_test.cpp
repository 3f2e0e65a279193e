// The gas mixture: its formulas against numbers worked out by hand, its screens, and EinstKonz
// on the simulated lab.
#include "acquire/gas/gasmix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "acquire/gas/gasshow.h"
#include "acquire/sim/lab.h"

namespace acquire {
namespace {

namespace fs = std::filesystem;

const std::string kExamples = std::string(FPK_SOURCE_DIR) + "/examples/";

Measured Actuals(std::initializer_list<std::pair<Actual, float>> values) {
  Measured m;
  m.istwert[static_cast<size_t>(Actual::TOHq)] = m.istwert[static_cast<size_t>(Actual::TReakt)] = 300;
  for (const auto& [a, v] : values) m.istwert[static_cast<size_t>(a)] = v;
  return m;
}

// Vapour pressures that do not depend on temperature (B = 0): 100 mbar and 10 mbar.
const Antoine kHundred{" A", 2, 0, 0}, kTen{" B", 1, 0, 0};
// t = p / k / T / S for p = 100 mbar, T = 300 K, S = 1010 sccm (molecules/cm^3 per sccm).
constexpr double kT = 100 / 1.3805e-19 / 300 / 1010;

TEST(Antoine, PressureAndTheFileOfTheExamples) {
  Antoine ohq, reakt;
  std::string err;
  std::ifstream in(kExamples + "antoine.dat", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(ParseAntoine(text, ohq, reakt, err)) << err;
  EXPECT_EQ(ohq.name, " H2O");  // kept with the blank before it
  EXPECT_EQ(reakt.name, " Toluol");
  EXPECT_FLOAT_EQ(ohq.B, 1435.264f);
  EXPECT_NEAR(AntoinePressure(ohq, 293.15f), 23.3136, 1e-3);  // water at 20 °C
  EXPECT_NEAR(AntoinePressure(reakt, 298.15f), 37.9151, 1e-3);
  EXPECT_EQ(AntoineLines(ohq, reakt), (std::vector<std::string>{"  7.654  1435  -64.8   H2O", "  7.142  1378  -50.5   Toluol"}));
}

TEST(Antoine, MissingOrMalformedLinesAreRefused) {
  const struct {
    const char* text;
    const char* err;
  } cases[] = {
      {"1\n2\n3\n4\n5\n7.6 1435 -64.8 H2O\n", "Zeile 7 fehlt"},
      {"1\n2\n3\n4\n5\n7.6 x -64.8 H2O\n7 1 2 T\n", "Zeile 6: A, B, C und Name erwartet: 7.6 x -64.8 H2O"},
      {"1\r\n2\r\n3\r\n4\r\n5\r\n7 1 2 W\r\n7 1 T\r\n", "Zeile 7: A, B, C und Name erwartet: 7 1 T"},
  };
  for (const auto& c : cases) {
    Antoine o, r;
    std::string err;
    EXPECT_FALSE(ParseAntoine(c.text, o, r, err)) << c.text;
    EXPECT_EQ(err, c.err);
  }
}

class Mix : public ::testing::Test {
 protected:
  Sollwerte soll;
  common::DecayRecord rec;
  MixtureContext ctx{soll, rec, 4096};
  Mixture mx;
};

TEST_F(Mix, ActualConditionsFromTheMeasuredValues) {
  soll.xScav = 0.01f;
  rec.dwellTime = 0.001f;  // 4.096 s sweeps: at most one flash in 4.096 s
  const Measured m = Actuals({{Actual::pSat, 1000}, {Actual::pZelle1000, 100}, {Actual::Tzelle, 300},
                              {Actual::Flow1, 800}, {Actual::Flow2, 90}, {Actual::Flow3, 99}, {Actual::Flow4, 10}});
  EXPECT_EQ(MixtureFromActuals(m, kHundred, kTen, ctx, mx), "");
  EXPECT_FLOAT_EQ(mx.pOHq, 100);
  EXPECT_FLOAT_EQ(mx.pReakt, 10);
  EXPECT_FLOAT_EQ(mx.sumflow, 1010);  // 90·1000/900 + 800 + 99·1000/990 + 10
  EXPECT_NEAR(rec.blFrequ, 0.244, 5e-4);
  EXPECT_FLOAT_EQ(rec.cOHq, static_cast<float>(10 * kT));
  EXPECT_FLOAT_EQ(rec.cReakt, static_cast<float>(kT));
  EXPECT_FLOAT_EQ(rec.cScav, static_cast<float>(0.1 * kT));
  EXPECT_FLOAT_EQ(rec.cInert, static_cast<float>(998.9 * kT));
  EXPECT_FLOAT_EQ(rec.flowZelle, 10231.3f);
  EXPECT_FLOAT_EQ(rec.pZelle, 100);
}

TEST_F(Mix, WhatCannotBeComputedIsZeroAndNamed) {
  const Measured base = Actuals({{Actual::pSat, 100}, {Actual::pZelle1000, 100}, {Actual::Tzelle, 300},
                                 {Actual::Flow1, 800}, {Actual::Flow2, 90}, {Actual::Flow3, 99}});
  // The OH-source saturator at pSat: its flow counts without vapour, its concentration is 0.
  rec.cOHq = 5;
  EXPECT_EQ(MixtureFromActuals(base, kHundred, kTen, ctx, mx), "cOHq nicht berechenbar: pSat<=pOHq");
  EXPECT_EQ(rec.cOHq, 0);
  EXPECT_FLOAT_EQ(mx.sumflow, 90 + 800 + 110);
  EXPECT_GT(rec.cReakt, 0);
  // No cell pressure: nothing can be computed.
  Measured m = base;
  m.istwert[static_cast<size_t>(Actual::pSat)] = 1000;
  m.istwert[static_cast<size_t>(Actual::pZelle1000)] = 0;
  EXPECT_EQ(MixtureFromActuals(m, kHundred, kTen, ctx, mx), "Konzentrationen nicht berechenbar: pZelle=0.00");
  EXPECT_EQ(rec.cReakt, 0);
  EXPECT_EQ(rec.flowZelle, 0);
  // No flow at all: the record keeps its concentrations.
  rec.cReakt = 7;
  m = Actuals({{Actual::pSat, 1000}, {Actual::pZelle1000, 100}, {Actual::Tzelle, 300}});
  EXPECT_EQ(MixtureFromActuals(m, kHundred, kTen, ctx, mx), "");
  EXPECT_EQ(mx.sumflow, 0);
  EXPECT_EQ(rec.cReakt, 7);
}

TEST_F(Mix, TargetFlowsInvertTheMixture) {
  mx.pOHq = 100;
  mx.pReakt = 10;
  soll.sollcOHq = static_cast<float>(10 * kT);
  soll.sollcReakt = static_cast<float>(kT);
  soll.sollcScav = static_cast<float>(0.1 * kT);
  soll.xScav = 0.01f;
  soll.sollcReakt3 = 3e12f;  // without a mole fraction the number is the flow in sccm
  const Flows f = ComputeTargetFlows(1000, 100, 1010, 300, mx, soll);
  EXPECT_NEAR(f[1], 90, 1e-3);
  EXPECT_NEAR(f[2], 99, 1e-3);
  EXPECT_NEAR(f[3], 10, 1e-4);
  EXPECT_NEAR(f[4], 3, 1e-6);
  EXPECT_NEAR(f[0], 1010 - 100 - 100 - 10 - 3, 1e-3);
  EXPECT_EQ(RefusedTargets(f, 1000, mx, soll, rec), "");
}

TEST_F(Mix, CondensationCapsTheReactantAndSaysSo) {
  const Antoine reakt{" T", 3, 300, 0};  // 100 mbar at 300 K, 63.1 mbar at 250 K
  mx.pReakt = 100;
  soll.sollcOHq = 0;
  soll.sollcReakt = static_cast<float>(100 * kT);  // 900 sccm through the saturator, 10 sccm inert
  Flows f{};
  soll.sollTrohr = 300;  // the line as warm as the saturator: no check
  EXPECT_EQ(CheckCondensation(1000, 100, 1010, 300, mx, reakt, soll, "Toluol", f), "");
  EXPECT_NEAR(f[2], 900, 1e-2);
  soll.sollTrohr = 250;  // fmax = 0.9·10/(100/63.0957 − 1) = 15.387
  // sollcReakt·fmax/fReakt = 4087.374e12 (to the precision of a real)
  EXPECT_EQ(CheckCondensation(1000, 100, 1010, 300, mx, reakt, soll, "Toluol", f).substr(0, 41),
            "Kondensation! [Toluol] reduziert auf 4087");
  EXPECT_NEAR(f[2], 15.3874, 1e-3);
  EXPECT_FLOAT_EQ(soll.sollcReakt, static_cast<float>(100 * kT));  // the setting stays
}

TEST_F(Mix, TargetsThatCannotBeDrivenAreRefused) {
  mx.pOHq = 1020;
  mx.pReakt = 10;
  rec.nameOHq = "H2O";
  Flows f{500, 10, 0, 0, 0};
  EXPECT_EQ(RefusedTargets(f, 1010, mx, soll, rec), "Dampfdruck H2O 1020.0 mbar >= pSat 1010.0 mbar");
  soll.sollcOHq = 0;  // no flow through that saturator: its vapour does not matter
  EXPECT_EQ(RefusedTargets(f, 1010, mx, soll, rec), "");
  f[0] = -12.5f;
  EXPECT_EQ(RefusedTargets(f, 1010, mx, soll, rec), "Flow1 = -12.5 sccm nicht einstellbar");
  f[0] = 10;
  f[3] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(RefusedTargets(f, 1010, mx, soll, rec), "Flow4 = unendlich nicht einstellbar");
}

TEST_F(Mix, ActualsScreen) {
  rec.nameOHq = "H2O";
  rec.nameReakt = "NC";  // no concentration columns
  rec.cOHq = 2.5e12f;
  soll.sollcOHq = 3e12f;
  rec.TZelle = 298.25f;
  rec.mrNr = 117;
  Measured m = Actuals({{Actual::Flow2, 12.5f}, {Actual::Tzelle, 1}});
  m.spannung[static_cast<size_t>(Actual::Flow2)] = 0.625f;
  mx.sumflow = 1300;
  auto lines = ActualsLines(m, mx, ctx, 300, MeasState::Nothing);
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0], "             Spannung    Istwert");
  EXPECT_EQ(lines[2], "Tzelle    :  0.000     298.25 K     300 K");
  EXPECT_EQ(lines[10], "Flow2     :  0.625      12.50 sccm        H2O:        2.50        3.00");
  EXPECT_EQ(lines[11], "Flow3     :  0.000       0.00 sccm");
  EXPECT_EQ(lines[14], "      sumflow   :     1300.00 sccm  1300.00 sccm");
  EXPECT_EQ(lines[16], "WartDauer= 300 s");
  lines = ActualsLines(m, mx, ctx, 300, MeasState::Complete);  // a measurement not yet saved: the MR number first
  EXPECT_EQ(lines[16], "17 WartDauer= 300 s");
}

TEST_F(Mix, VapourTable) {
  rec.nameReakt = "Toluol";
  rec.nameOHq = "H2O";
  const auto lines = VapourTableLines(kHundred, kTen, rec);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "Dampfdrücke in mbar und 1e15/cm3");
  EXPECT_EQ(lines[1], "T/K        Toluol           H2O");
  EXPECT_EQ(lines[2], "260 10.000 278.71 100.000 2787.07");  // 10/0.000138/260 = 278.71
}

// ---- on the simulated lab -------------------------------------------------------------------

// Records the set values the gas mixture drives, and passes everything on.
class RecordingHardware : public Hardware {
 public:
  explicit RecordingHardware(Hardware& inner) : in_(inner) {}
  std::vector<std::pair<Sig, float>> sets;
  void InitCards(const YesNoQuestion& ask) override { in_.InitCards(ask); }
  bool LoadCalibration(const std::string& path) override { return in_.LoadCalibration(path); }
  void PrintCalibration() override { in_.PrintCalibration(); }
  float ReadVoltage(uint8_t ch) override { return in_.ReadVoltage(ch); }
  float ReadChannel(Sig s) override { return in_.ReadChannel(s); }
  void ReadActuals() override { in_.ReadActuals(); }
  std::function<void()> onSet;
  bool SetChannel(Sig s, float x) override {
    sets.emplace_back(s, x);
    if (onSet) onSet();
    return in_.SetChannel(s, x);
  }
  bool WriteOutput(uint8_t kind, float v) override { return in_.WriteOutput(kind, v); }
  void SetBit(int b) override { in_.SetBit(b); }
  void ClearBit(int b) override { in_.ClearBit(b); }
  void SwitchLine(int16_t io, bool on) override { in_.SwitchLine(io, on); }
  void FlashPulse() override { in_.FlashPulse(); }
  bool SetupMCS(float& dwell, uint16_t length, bool b, bool c) override { return in_.SetupMCS(dwell, length, b, c); }
  void ResetMCS() override { in_.ResetMCS(); }
  bool SweepRunning() override { return in_.SweepRunning(); }
  bool FalseTrigger() override { return in_.FalseTrigger(); }
  uint32_t McsCount(int channel) override { return in_.McsCount(channel); }
  const CalibTable& calib() const override { return in_.calib(); }
  const Measured& measured() const override { return in_.measured(); }
  std::vector<float> Values(Sig s) const {
    std::vector<float> v;
    for (const auto& [sig, x] : sets)
      if (sig == s) v.push_back(x);
    return v;
  }

 private:
  Hardware& in_;
};

class OnTheLab : public ::testing::Test {
 protected:
  explicit OnTheLab(sim::LabSettings settings = {}) : lab(clock, settings), hw(lab, clock, {}), rec_hw(hw), gas(rec_hw, clock, keys) {
    clock.setPollStepUs(1000);
    EXPECT_TRUE(hw.LoadCalibration(kExamples + "calibr.dat"));
    lab.Wire(hw.calib());
    std::string why;
    EXPECT_TRUE(gas.LoadAntoine(kExamples + "antoine.dat", &why)) << why;
    rec.nameOHq = "H2O";
    rec.nameReakt = "Toluol";
    rec.nameScav = "Scav";
    rec.dwellTime = 0.001f;
    soll.sollpZelle = 100;
    soll.sollTzelle = 300;
  }
  kit::FakeClock clock;
  kit::Keyboard keys{clock};
  sim::Lab lab;
  CardHardware hw;
  RecordingHardware rec_hw;
  GasMixture gas;
  Sollwerte soll;
  common::DecayRecord rec;
  MixtureContext ctx{soll, rec, 4096};
};

TEST_F(OnTheLab, EinstKonzReachesTheWantedConcentrations) {
  soll.sollcOHq = 3000e12f;
  soll.sollcReakt = 1500e12f;
  soll.sollcScav = 1000e12f;
  soll.xScav = 0.01f;
  const std::string msg = gas.SetMixture(ctx, true, false);
  EXPECT_EQ(msg, "");
  EXPECT_NEAR(rec.cOHq / soll.sollcOHq, 1, 0.02);
  EXPECT_NEAR(rec.cReakt / soll.sollcReakt, 1, 0.02);
  EXPECT_NEAR(rec.cScav / soll.sollcScav, 1, 0.02);
  EXPECT_NEAR(rec.pZelle, 100, 1);
  EXPECT_NEAR(gas.mixture().sumflow, 1300, 26);
  EXPECT_FALSE(lab.FlowValveOpen(5));  // no third reactant: its valve is shut
  EXPECT_GT(clock.nowMs(), kSettleWaitMs);
}

TEST_F(OnTheLab, RampStartsClosingFlowsFromZeroBelow20Sccm) {
  for (const auto& [flow4, first] : {std::pair{15.0f, 0.0f}, std::pair{25.0f, 25.0f}}) {
    hw.SetChannel(Sig::Flow4, flow4);
    clock.advance(20000);
    hw.ReadActuals();
    gas.setTargets({500, 0, 0, 0, 0});
    rec_hw.sets.clear();
    gas.RampFlows(ctx, 10);
    const auto v = rec_hw.Values(Sig::Flow4);
    ASSERT_GE(v.size(), 3u);
    EXPECT_NEAR(v.front(), first, 0.3) << flow4;
    EXPECT_EQ(v.back(), 0);
    EXPECT_NEAR(static_cast<double>(v.size()), 10000.0 / kRampStepMs, 3);
  }
}

TEST_F(OnTheLab, AKeyEndsTheRampAndTheWaits) {
  soll.sollcOHq = 3000e12f;
  // The key comes while the first ramp runs (SetMixture empties the buffer at its start).
  rec_hw.onSet = [this] {
    if (rec_hw.sets.size() == 12) keys.push(kit::charKey('x'));
  };
  const int64_t t0 = clock.nowMs();
  EXPECT_EQ(gas.SetMixture(ctx, true, false), "Einstellen abgebrochen");
  EXPECT_LT(clock.nowMs() - t0, kSettleWaitMs);
  // The ramp jumped to its targets.
  EXPECT_NEAR(rec_hw.Values(Sig::Flow2).back(), gas.targets()[1], 1e-3);
  EXPECT_FALSE(keys.keyPressed());  // the buffer is emptied at the end
}

TEST_F(OnTheLab, ConcentrationsBeyondTheTotalFlowDriveNothing) {
  soll.sollcOHq = 100000e12f;  // the saturator flow alone would exceed the total flow
  const std::string msg = gas.SetMixture(ctx, true, false);
  EXPECT_EQ(msg.substr(0, 9), "Flow1 = -") << msg;
  EXPECT_NE(msg.find(" sccm nicht einstellbar, nichts eingestellt"), std::string::npos) << msg;
  EXPECT_TRUE(rec_hw.sets.empty());
}

TEST_F(OnTheLab, N2FlushOnceUntilSwitchedOff) {
  std::string shown;
  const int64_t t0 = clock.nowMs();
  EXPECT_FALSE(gas.StartN2Flush([&](std::string_view s) { shown += s; }));
  EXPECT_EQ(shown, "30 s N2-Vorlauf (oder Taste)");
  EXPECT_GE(clock.nowMs() - t0, kN2PreFlushMs);
  EXPECT_TRUE(lab.LineActive(hw.calib()[Sig::BlitzN2].io));
  const int64_t t1 = clock.nowMs();
  EXPECT_TRUE(gas.StartN2Flush({}));  // already on: no second pre-flush
  EXPECT_LT(clock.nowMs() - t1, 100);
  gas.StopN2Flush();
  EXPECT_FALSE(lab.LineActive(hw.calib()[Sig::BlitzN2].io));
}

class ClosedOverflow : public OnTheLab {
 protected:
  static sim::LabSettings Closed() {
    sim::LabSettings s;
    s.overflowOpen = false;  // the saturators follow the cell pressure and the total flow
    return s;
  }
  ClosedOverflow() : OnTheLab(Closed()) {}
};

TEST_F(ClosedOverflow, EinstKonzFromACold) {
  for (int k = 1; k <= 5; ++k) hw.SetChannel(FlowSig(k), 0);
  hw.SetChannel(Sig::pSetze1000, 100);
  clock.advance(20000);
  soll.sollcOHq = 3000e12f;
  soll.sollcReakt = 1500e12f;
  // A cold start: no flow yet, so the saturator pressure is taken as it stands; the flows
  // then raise it, and the second EinstKonz corrects for that.
  EXPECT_EQ(gas.SetMixture(ctx, false, false), "");
  EXPECT_GT(rec.cOHq, 0);
  EXPECT_EQ(gas.SetMixture(ctx, false, false), "");
  EXPECT_NEAR(rec.cOHq / soll.sollcOHq, 1, 0.02);
  // The second pass leaves the reactant about 2 % low (1.7 % with the cell at 292.1 K, 2.1 %
  // at 293.0 K): the flows it sets raise the saturator pressure once more.
  EXPECT_NEAR(rec.cReakt / soll.sollcReakt, 1, 0.03);
  EXPECT_NEAR(hw.Ist(Actual::pSat), 100 + 0.5 * 1300, 30);
}

class HotSaturator : public OnTheLab {
 protected:
  static sim::LabSettings Hot() {
    sim::LabSettings s;
    s.ambientMbar = 200;  // water at 338 K has 251 mbar
    s.ohqOffsetK = 45;
    return s;
  }
  HotSaturator() : OnTheLab(Hot()) {}
};

TEST_F(HotSaturator, RefusedAndNothingDriven) {
  soll.sollcOHq = 100e12f;
  const std::string msg = gas.SetMixture(ctx, true, false);
  EXPECT_NE(msg.find("Dampfdruck H2O"), std::string::npos) << msg;
  EXPECT_NE(msg.find("nichts eingestellt"), std::string::npos) << msg;
  EXPECT_TRUE(rec_hw.sets.empty());
}

}  // namespace
}  // namespace acquire
