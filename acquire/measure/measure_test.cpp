// The measurement run on the simulated lab in fake time: the unit alone (keys, displays, the
// end after false triggers), then Messung and SaveMeas through the whole program.
#include "acquire/measure/measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "acquire/sim/lab.h"
#include "acquire/wiring.h"
#include "kit/graph/png_backend.h"
#include "testsupport/textfiles.h"

namespace acquire {
namespace {

namespace fs = std::filesystem;

using fpk::Slurp;

sim::LabSettings Settings(double falseTriggerProb = 0) {
  sim::LabSettings s;
  s.falseTriggerProb = falseTriggerProb;
  return s;
}

// The measurement unit on the lab, with the example calibration and a cell of OH source and
// reactant.
// With savePictures the graphics are those of a run without a display: PNG files in plots/.
struct Unit {
  explicit Unit(std::string_view keys, sim::LabSettings set = Settings(), bool savePictures = false)
      : s(keys), lab(*s.fakeClock(), set), hw(lab, *s.fakeClock(), [](std::string_view) {}), timer(*s.fakeClock(), &lab),
        prompt(s.screen, s.keys()),
        graph(savePictures ? std::make_unique<kit::PngBackend>(
                                 "plots", [this](const std::string& l) { s.screen.writeLine(l); },
                                 [](const std::string& path, std::string_view bytes, std::string*) {
                                   fs::create_directories(fs::path(path).parent_path());
                                   std::ofstream(path, std::ios::binary) << bytes;
                                   return true;
                                 })
                           : nullptr),
        m(MeasureDevices{s, prompt, graph, hw, timer}, MeasureState{soll, rec, layout, measState, falseTriggers}) {
    s.fakeClock()->setPollStepUs(1000);
    EXPECT_TRUE(hw.LoadCalibration(std::string(FPK_SOURCE_DIR) + "/examples/calibr.dat"));
    lab.Wire(hw.calib());
    layout.rawChannels = 4096;
    common::ComputeChannelLayout(layout);
    rec.dwellTime = 0.0001f;  // sweeps of 0.41 s
    rec.blEnergie = 2;
    soll.sollBlFrequ = 2;
    soll.sollSweeps = 20;
    soll.sollcReakt = rec.cReakt = 5e12f;
    rec.cOHq = 5e13f;
    rec.nameReakt = "Toluol";
    m.hooks.cellFilled = [this] { lab.SetCell({rec.cOHq, rec.cReakt, rec.cScav, 0, rec.blEnergie}); };
    EXPECT_TRUE(m.Start());
  }
  kit::Session s;
  sim::Lab lab;
  CardHardware hw;
  Timer timer;
  common::PromptLine prompt;
  kit::Graph graph;
  Sollwerte soll;
  common::DecayRecord rec;
  common::ChannelLayout layout;
  MeasState measState = MeasState::Nothing;
  int16_t falseTriggers = 0;
  Measurement m;
};

bool Has(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

TEST(Measurement, RunsItsSweepsAndEvaluatesThem) {
  Unit u(": x\n");  // a key left for later, so polls never see the script run dry
  const int64_t t0 = u.s.fakeClock()->nowMs();
  EXPECT_EQ(u.m.MeasurementRun(), "");
  EXPECT_EQ(u.measState, MeasState::Complete);
  EXPECT_EQ(u.rec.sweeps, 20);
  EXPECT_EQ(u.lab.scaler().sweepsStarted(), 20);
  // Flashes at 2/s: 20 periods of 0.5 s, the last one ends when its sweep has been processed.
  const int64_t ms = u.s.fakeClock()->nowMs() - t0;
  EXPECT_GE(ms, 19 * 500 + 410);
  EXPECT_LT(ms, 20 * 500 + 100);
  EXPECT_NEAR(u.rec.bgRate, 3000, 300);
  // The first exponential at 5e12/cm3 of reactant.
  const kinetics::Exponentials e = u.lab.scaler().Signal();
  EXPECT_GT(u.m.ev.wAnf, 0.5 * static_cast<double>(e.L2));
  EXPECT_LT(u.m.ev.wAnf, 1.5 * static_cast<double>(e.L1));
  EXPECT_GT(u.m.ev.snRatio, 0);
  EXPECT_EQ(u.s.screen.bellCount(), 1);  // at the flash after the 15th sweep
  const std::string page = u.s.screen.text();
  EXPECT_TRUE(Has(page, "Sweeps:  20 von  20   0 Fehltrigger")) << page;
  EXPECT_TRUE(Has(page, "4096 Kanäle à 0.000100 Sek. komprimiert auf Intervalle 1..61")) << page;
  EXPECT_TRUE(Has(page, "Auswertungsintervalle ]12,55] = [1.4,205] ms")) << page;
  EXPECT_TRUE(Has(page, "i: ZeigeIstWerte")) << page;  // drawn while the last sweep ran
}

TEST(Measurement, TimeOnlyWaitedThroughJumpsToTheNextEvent) {
  // Long dwell times and slow flashes: the fake clock jumps to each sweep's end and to each
  // flash, so the run takes a few passes of its loop however long it lasts in lab time.
  const struct {
    float dwell, frequency;
    int16_t sweeps;
  } cases[] = {
      {8.0f, 2.0f, 3},       // sweeps of 9 h, the next flash at once
      {0.0001f, 1e-5f, 3},   // flashes 28 h apart (longer than a timer stamp lasts)
  };
  for (const auto& c : cases) {
    Unit u(": x\n");
    u.rec.dwellTime = c.dwell;
    u.soll.sollBlFrequ = c.frequency;
    u.soll.sollSweeps = c.sweeps;
    const int64_t t0 = u.s.fakeClock()->nowUs(), polls0 = u.s.fakeClock()->polls();
    EXPECT_EQ(u.m.MeasurementRun(), "");
    EXPECT_EQ(u.measState, MeasState::Complete);
    EXPECT_EQ(u.rec.sweeps, c.sweeps);
    const double sweepS = 4096.0 * c.dwell, periodS = 1.0 / c.frequency;
    const double labS = static_cast<double>(u.s.fakeClock()->nowUs() - t0) / 1e6;
    EXPECT_GE(labS, (c.sweeps - 1) * std::max(sweepS, periodS) + sweepS) << c.dwell;
    EXPECT_LT(labS, c.sweeps * std::max(sweepS, periodS) + 60) << c.dwell;
    EXPECT_LT(u.s.fakeClock()->polls() - polls0, 200 * c.sweeps) << c.dwell;
  }
}

TEST(Measurement, KeysDuringTheRun) {
  {  // r: the card is cleared and the run starts anew after the pause; the sums stay per sweep.
    Unit u(": <Poll 1000> r\n: x\n");
    const int64_t t0 = u.s.fakeClock()->nowMs();
    EXPECT_EQ(u.m.MeasurementRun(), "");
    EXPECT_EQ(u.measState, MeasState::Complete);
    EXPECT_EQ(u.rec.sweeps, 20);
    EXPECT_GE(u.lab.scaler().sweepsStarted(), 25);  // a few sweeps before the restart, which are not in the sums
    EXPECT_GE(u.s.fakeClock()->nowMs() - t0, kRestartPauseMs + 19 * 500);
    EXPECT_NEAR(u.rec.bgRate, 3000, 300);
  }
  {  // Esc: the run ends after the running sweep.
    Unit u(": <Poll 1000> <Esc>\n: x\n");
    EXPECT_EQ(u.m.MeasurementRun(), "");
    EXPECT_EQ(u.measState, MeasState::Aborted);
    EXPECT_GE(u.rec.sweeps, 1);
    EXPECT_LT(u.rec.sweeps, 20);
    EXPECT_EQ(u.rec.sweeps, u.lab.scaler().sweepsStarted());  // the running one was processed
  }
  {  // p twice: the display waits, then the run goes on.
    Unit u(": <Poll 1000> p\n: p\n: x\n");
    EXPECT_EQ(u.m.MeasurementRun(), "");
    EXPECT_EQ(u.measState, MeasState::Complete);
    EXPECT_EQ(u.rec.sweeps, 20);
    EXPECT_FALSE(u.m.paused);
  }
}

// Without a display, d during a run saves one picture of the plot and says so on the text
// page, which goes on counting the sweeps.
TEST(Measurement, DWithoutADisplaySavesAPictureAndTheTextPageGoesOn) {
  Unit u(": <Poll 1000> d\n: x\n", Settings(), true);
  EXPECT_EQ(u.m.MeasurementRun(), "");
  EXPECT_EQ(u.measState, MeasState::Complete);
  EXPECT_TRUE(fs::exists("plots/plot0001.png"));
  EXPECT_FALSE(fs::exists("plots/plot0002.png"));
  const std::string page = u.s.screen.text();
  EXPECT_TRUE(Has(page, "Sweeps:  20 von  20")) << page;
  EXPECT_TRUE(Has(page, "d: Grafik gespeichert: plots/plot0001.png (")) << page;
}

TEST(Measurement, TextPageOfTheFifteenthSweep) {
  Unit u(": x\n");
  u.soll.sollSweeps = 15 + kBellBeforeEnd;
  u.soll.sollcReakt = 5e12f;
  // Run 15 sweeps by hand: the page then shows the last-five line while running.
  u.measState = MeasState::Running;
  u.rec.sweeps = 15;
  u.rec.bgRate = 3000;
  u.m.ev.signalAmp = 90000;
  u.m.ev.snRatio = 1643;
  u.m.ev.wAnf = 100;
  u.m.ShowRunText();
  const std::string page = u.s.screen.text();
  EXPECT_TRUE(Has(page, "in Arbeit:    0/0    [Toluol]   5.00")) << page;
  EXPECT_TRUE(Has(page, "letzte 5 Sweeps, guck nochmal hin, gleich wirds weggespeichert")) << page;
  EXPECT_TRUE(Has(page, "Signal/Untergrund:  30.0")) << page;
  EXPECT_TRUE(Has(page, "S/N  ( 15/wAnf) : 636.3")) << page;
  EXPECT_TRUE(Has(page, "S/N  ( 20/wAnf) : 734.8")) << page;
  EXPECT_TRUE(Has(page, "r: restart Messung       ESC: Abbruch        p: toggle Pause")) << page;
  // A window the evaluation cannot use keeps the last amplitude: the page shows the error's
  // number as wAnf, and no noise figure is computed from it.
  u.m.ev.error = EvalError::HalvesUnbalanced;
  u.m.ev.wAnf = 0;
  u.m.ShowRunText();
  EXPECT_TRUE(Has(u.s.screen.text(), "wAnf: 10004.0/s")) << u.s.screen.text();
  EXPECT_TRUE(Has(u.s.screen.text(), "S/N  (dt = 1 s) :1643.0")) << u.s.screen.text();
  EXPECT_FALSE(Has(u.s.screen.text(), "/wAnf) :")) << u.s.screen.text();
  u.rec.bgRate = 0;
  u.m.ShowRunText();
  EXPECT_TRUE(Has(u.s.screen.text(), "ugnd<0.2kHz, MW-Lampe ist wohl aus, kein ugnd-Abzug!"));
}

TEST(Measurement, FiveFalseTriggersEndTheRun) {
  Unit u(": x\n", Settings(1.0));
  EXPECT_EQ(u.m.MeasurementRun(), "");
  EXPECT_EQ(u.measState, MeasState::FalseTriggers);
  EXPECT_EQ(u.falseTriggers, 5);
  EXPECT_EQ(u.rec.sweeps, 0);
  EXPECT_EQ(u.s.screen.bellCount(), 5);
}

TEST(Measurement, RefusedDwellTimeStartsNoRun) {
  Unit u(": x\n");
  u.rec.dwellTime = 0;  // never set
  u.measState = MeasState::Complete;       // the last run, not yet saved, stays
  u.rec.sweeps = 20;
  EXPECT_EQ(u.m.MeasurementRun(), "dwell = 0.000E+00s, zu klein");
  EXPECT_EQ(u.measState, MeasState::Complete);
  EXPECT_EQ(u.rec.sweeps, 20);
  EXPECT_EQ(u.lab.scaler().flashes(), 0);
  u.rec.dwellTime = 0.0001f;
  u.layout.rawChannels = 3;
  EXPECT_EQ(u.m.MeasurementRun(), "length =3, zu klein!");
}

TEST(Measurement, KeysAfterTheRun) {
  // t: a malformed answer and 0 are asked again; y limited to 5; a beyond the sweep asked
  // again, then 0 selects channel 1; e beyond the sweep selects the last channel; x leaves.
  Unit u(": t\nabc\n<Esc>\n0\n: <Esc>\n0.2\n: y\n9\n: a\n999999\n: <Esc>\n0\n: e\n999999\n: x\n");
  u.measState = MeasState::Complete;
  u.rec.sweeps = 20;
  u.m.HandleRunKey();
  EXPECT_FLOAT_EQ(u.m.tMax, 0.2f);
  EXPECT_FLOAT_EQ(u.m.yDecades, 5.0f);
  EXPECT_EQ(u.m.ev.evalFrom, 1);
  EXPECT_EQ(u.m.ev.evalTo, u.layout.lastChan);
  EXPECT_FALSE(u.m.paused);
  EXPECT_EQ(u.measState, MeasState::Complete);
  // a at the end of the sweep as the question's bound shows it (409.600 ms): the last channel.
  Unit v(": a\n409.6\n: x\n");
  v.measState = MeasState::Complete;
  v.rec.sweeps = 20;
  v.m.HandleRunKey();
  EXPECT_EQ(v.m.ev.evalFrom, v.layout.lastChan);
}

// After the run r and p are no view keys: like any key but d, i, t, y, a and e they end the
// view, and the decay stays as it was.
TEST(Measurement, RestartAndPauseAfterTheRunEndTheView) {
  for (const char* script : {": r\n", ": p\n", ": <Esc>\n", ": <F1>\n"}) {
    SCOPED_TRACE(script);
    Unit u(script);
    u.measState = MeasState::Complete;
    u.rec.sweeps = 20;
    u.m.HandleRunKey();
    EXPECT_EQ(u.measState, MeasState::Complete);
    EXPECT_FALSE(u.m.paused);
    EXPECT_EQ(u.lab.scaler().flashes(), 0);
  }
}

TEST(Measurement, PlotLabels) {
  Unit u(": d\n: x\n");
  u.measState = MeasState::Complete;
  u.rec.sweeps = 20;
  u.m.ev.error = EvalError::HalvesUnbalanced;
  u.m.HandleRunKey();  // d: the plot, x: back
  EXPECT_TRUE(u.m.graphView);
  EXPECT_FALSE(u.graph.inGraphics());  // text mode again after the view
  u.m.PlotRun();
  // "  500" right-aligned at the top: its last digit ends near the right edge.
  const kit::Canvas& c = u.graph.canvas();
  int lit = 0;
  for (int x = c.width() - 40; x < c.width(); ++x)
    for (int y = 2; y < 2 + u.graph.textHeight("M"); ++y) lit += u.graph.getPixel(x, y) != 0;
  EXPECT_GT(lit, 0);
  u.graph.leaveGraphics();
}

TEST(Measurement, AWellMeasuredSlowDecayLengthensTheSweep) {
  // Without reactant the decay is a0 = 8/s: after ten sweeps of 0.41 s the signal-to-noise
  // figure is far above 60 and the sweep covers less than 10/wAnf, so it doubles and the run
  // starts anew (18 s pause); at 1.64 s it covers enough.
  Unit u(": x\n");
  u.rec.cReakt = 0;
  u.soll.sollBlFrequ = 0.5f;
  const int64_t t0 = u.s.fakeClock()->nowMs();
  EXPECT_EQ(u.m.MeasurementRun(), "");
  EXPECT_EQ(u.measState, MeasState::Complete);
  EXPECT_FLOAT_EQ(u.rec.dwellTime, 0.0004f);
  EXPECT_EQ(u.rec.sweeps, 20);
  EXPECT_EQ(u.lab.scaler().sweepsStarted(), 10 + 10 + 20);
  EXPECT_GE(u.s.fakeClock()->nowMs() - t0, 2 * kRestartPauseMs + 37 * 2000);
  EXPECT_NEAR(u.m.ev.wAnf, 8, 1);
}

TEST(Measurement, WithoutBackgroundNoNoiseFigureAndNoLengthening) {
  // At 22/s the decay has gone below 200 counts/s in the last channel; a sweep of 0.41 s is
  // less than 10/wAnf, so only the missing noise figure keeps it from being lengthened.
  sim::LabSettings set = Settings();
  set.backgroundPerS = 0;
  set.a0 = 22;
  Unit u(": x\n", set);
  u.rec.cReakt = 0;
  u.soll.sollBlFrequ = 0.5f;
  EXPECT_EQ(u.m.MeasurementRun(), "");
  EXPECT_EQ(u.rec.bgRate, 0);
  EXPECT_EQ(u.m.ev.snRatio, 0);
  EXPECT_FLOAT_EQ(u.rec.dwellTime, 0.0001f);  // kept
  EXPECT_EQ(u.lab.scaler().sweepsStarted(), 20);
  EXPECT_TRUE(Has(u.s.screen.text(), "ugnd<0.2kHz, MW-Lampe ist wohl aus, kein ugnd-Abzug!"));
}

TEST(Measurement, TimeAxisLabel) {
  EXPECT_EQ(TimeAxisLabel(0.5f), "  500");
  EXPECT_EQ(TimeAxisLabel(0.05f), "  050");
  EXPECT_EQ(TimeAxisLabel(2.0f), "2.0");
}

TEST(Measurement, GraphicsThatCannotStartEndTheStartUp) {
  kit::Session s(": x\n\n");
  kit::FakeClock& clock = *s.fakeClock();
  sim::Lab lab(clock, Settings());
  CardHardware hw(lab, clock, {});
  Timer timer(clock, &lab);
  common::PromptLine prompt(s.screen, s.keys());
  kit::Graph graph(std::make_unique<kit::HeadlessBackend>("kein Grafiktreiber"));
  Sollwerte soll;
  common::DecayRecord rec;
  common::ChannelLayout layout;
  MeasState measState = MeasState::Nothing;
  int16_t ft = 0;
  Measurement m(MeasureDevices{s, prompt, graph, hw, timer}, MeasureState{soll, rec, layout, measState, ft});
  EXPECT_FALSE(m.Start());
  EXPECT_TRUE(Has(s.screen.text(), "kein Grafiktreiber")) << s.screen.text();
  EXPECT_TRUE(Has(s.screen.text(), "RETURN"));
  EXPECT_TRUE(s.script().dry());  // x was not Enter: it waited for the Enter after it
}

class MessungOnTheLab : public ::testing::Test {
 protected:
  void SetUp() override {
    // The demo series' lab: the reactant's small controller and cooled saturator.
    const fs::path ex = fs::path(FPK_SOURCE_DIR) / "examples";
    fs::copy_file(ex / "demo_calibr.dat", "calibr.dat");
    fs::copy_file(ex / "antoine.dat", "antoine.dat");
    fs::copy_file(ex / "demo_lab.ini", "lab.ini");
    setenv("FPK_LAB", "lab.ini", 1);
  }
  void TearDown() override { unsetenv("FPK_LAB"); }
};

TEST_F(MessungOnTheLab, SavedDecayIsTheSimulatedTruthWithinCountingNoise) {
  std::ofstream("run.bat", std::ios::binary)
      << "Inert He OHq H2O Reakt Toluol 1 Scav NC 0 SollSumflow 1300 SollpZelle 100 EinstTbad 293 0\r\n"
         "SollcOHq 200 SollcReakt 5 EinstKonz\r\n"
         "SollBlEnergie 2 SolltEnd 0.8192 SollSweeps 20 SollblFrequ 1 Messung SaveMeas Ende\r\n";
  kit::Session s("n\nrun1\n3\n: <Enter>\n: <A-x>\n");
  kinetics::Exponentials truth;
  sim::CellContents cell;
  double background = 0;
  int rc = -1;
  {
    kit::Graph graph;
    LabUnits lab(s);
    App app(s, {"run.bat"});
    WireLab(app, lab);
    WireMeasurement(app, lab, graph);
    rc = app.Run();
    s.runExitHandlers();
    truth = lab.rig.lab().scaler().Signal();
    cell = lab.rig.lab().scaler().cell();
    background = lab.rig.lab().settings().backgroundPerS;
  }
  ASSERT_EQ(rc, 0);
  const std::string prt = Slurp("run1.prt");
  EXPECT_NE(prt.find("   Messung  [   3/1 ab 9.1"), std::string::npos) << prt;
  EXPECT_NE(prt.find(", 20(20), "), std::string::npos) << prt;
  EXPECT_NE(prt.find("Ft, ok]\r\n   SaveMeas  [   3/1]\r\n"), std::string::npos) << prt;
  ASSERT_GT(truth.A1, 0);
  ASSERT_GT(truth.A2, 0);

  common::DecReader dec;
  dec.Open("run1.dec");
  common::DecayRecord r;
  ASSERT_TRUE(dec.Read(r));
  EXPECT_EQ(r.sweeps, 20);
  EXPECT_FLOAT_EQ(r.dwellTime, 0.0002f);
  // The gas mixture set the cell, and the record's estimate is close to what it holds.
  EXPECT_NEAR(cell.cReakt, 5e12, 0.05 * 5e12);
  EXPECT_NEAR(r.cReakt, cell.cReakt, 0.02 * cell.cReakt);
  EXPECT_NEAR(r.cOHq, cell.cOHq, 0.02 * cell.cOHq);
  EXPECT_FLOAT_EQ(r.blEnergie, 2);
  EXPECT_NEAR(r.bgRate, background, 0.05 * background);
  const common::ChannelLayout& lay = dec.layout();
  const double d = r.dwellTime, n = r.sweeps;
  const int last = lay.lastChan;
  const int wLast = lay.chanEnd[last] - lay.chanEnd[last - 1];
  const double bgPerChannel = background * d;
  double chi2 = 0;
  for (int i = lay.firstChan; i < last; ++i) {
    const int w = lay.chanEnd[i] - lay.chanEnd[i - 1];
    double mean = 0;  // signal counts per sweep
    for (int k = lay.chanEnd[i - 1] + 1; k <= lay.chanEnd[i]; ++k) mean += sim::ChannelMean(truth, 0, k, d);
    // Counting noise of the channel and of the background taken from the last channel.
    const double var = (mean + w * bgPerChannel) / n + w * w * bgPerChannel / (n * wLast);
    const double z = (r.signal[i] - mean) / std::sqrt(var);
    EXPECT_LT(std::fabs(z), 5) << "channel " << i << ": " << r.signal[i] << " for " << mean;
    chi2 += z * z;
  }
  EXPECT_LT(chi2, 2.0 * (last - 1));
}

}  // namespace
}  // namespace acquire
