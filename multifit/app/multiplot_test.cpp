// The multi-curve plot on the headless canvas: bands, lines, exclusive-or redraw, residuals.
#include "multifit/app/multiplot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "kit/keyboard.h"
#include "testsupport/kfitsim.h"

namespace multifit {
namespace {

struct Keys : PlotInput {
  std::deque<kit::Key> keys;
  int lines = 0;
  kit::Key ReadKey() override {
    if (keys.empty()) return kit::kEnter;
    kit::Key k = keys.front();
    keys.pop_front();
    return k;
  }
  void WaitLine() override { ++lines; }
};

struct PlotRun {
  explicit PlotRun(int curves) {
    sim::SimulateClass(mem, layout, curves, 7);
    for (int k = 1; k <= 7; ++k) ps.params[static_cast<size_t>(k)] = sim::kTruth[static_cast<size_t>(k)];
    for (int c = 1; c <= curves; ++c) mem.curve(c).curveParams[kI1] = 1e6L;  // the simulated amplitude
  }
  common::ChannelLayout layout = sim::Layout();
  plotcore::MultiDisplayConsts consts;  // band 6, offset 1, screen 12, stretch 2
  CurveMemory mem;
  ParamState ps;
  kit::Graph g;
  Keys in;
  MultiPlot plot{g, layout, consts, in};
};

int CountColour(const kit::Canvas& c, int colour, int y0, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = 0; x < c.width(); ++x) n += c.at(x, y) == colour;
  return n;
}

// Defaults: a band is half the screen, each next curve one twelfth lower; a curve not marked
// 'D' takes no band; a band that would start at the bottom is not shown.
TEST(MultiPlot, BandsWithTheDefaults) {
  PlotRun t(14);
  t.mem.curve(2).toBeDrawn = false;
  ASSERT_TRUE(t.plot.DrawAllCurves(t.mem, t.ps.params.data()));
  const int maxY = t.g.maxY();
  EXPECT_FALSE(t.plot.band(2).shown);
  struct Case { int c, k; };  // curve c has the k-th band (k from 0)
  for (const Case& e : {Case{1, 0}, Case{3, 1}, Case{4, 2}, Case{13, 11}}) {
    SCOPED_TRACE(::testing::Message() << "curve " << e.c);
    const MultiPlot::Band& b = t.plot.band(e.c);
    ASSERT_TRUE(b.shown) << e.c;
    EXPECT_EQ(b.top, static_cast<int>(maxY * (e.k / 12.0f))) << e.c;
    EXPECT_EQ(b.bottom, static_cast<int>(maxY * std::fmin(e.k / 12.0f + 0.5f, 1.0f))) << e.c;
    EXPECT_FLOAT_EQ(b.lnTop, std::log(t.mem.curve(e.c).decay.signal[1] / t.mem.curve(e.c).decay.dwellTime) + 0.1f);
  }
  EXPECT_FALSE(t.plot.band(14).shown);  // its band would start at 12/12 of the screen
  // The decays are drawn in red (inside the fit window), the component lines in light blue.
  EXPECT_GT(CountColour(t.g.canvas(), plotcore::colour::LightRed, 0, maxY), 500);
  EXPECT_GT(CountColour(t.g.canvas(), plotcore::colour::LightBlue, 0, maxY), 500);
  EXPECT_EQ(t.plot.line(1, 0).colour, plotcore::colour::LightBlue);
  EXPECT_EQ(t.plot.line(1, 0).y0, (plotcore::LogAxis{t.plot.band(1).lnTop, 12, maxY}.Y(std::log(1e6f))));
}

// A component whose line would fall 20000 pixels or more is not drawn; a zero amplitude none.
TEST(MultiPlot, ComponentTooSteepIsNotDrawn) {
  PlotRun t(1);
  t.mem.curve(1).decay.cReakt = 0;  // one exponential: w1 = a0
  ASSERT_TRUE(t.plot.DrawAllCurves(t.mem, t.ps.params.data()));
  EXPECT_NE(t.plot.line(1, 0).colour, -1);
  EXPECT_EQ(t.plot.line(1, 1).colour, -1);
  t.ps.params[1] = 1e6L;
  ASSERT_TRUE(t.plot.DrawAllCurves(t.mem, t.ps.params.data()));
  EXPECT_EQ(t.plot.line(1, 0).colour, -1);
}

// During an eFit only the curve being fitted is redrawn, and its background line appears once
// ug is not 0; drawing the same lines again restores the picture.
TEST(MultiPlot, RedrawInExclusiveOrAndTheBackgroundLine) {
  PlotRun t(3);
  ASSERT_TRUE(t.plot.DrawAllCurves(t.mem, t.ps.params.data()));
  const std::vector<uint8_t> before = t.g.canvas().pixels();
  std::vector<long double> p(t.ps.params.begin(), t.ps.params.end());
  p[8] = 1e6L;
  p[9] = 0;
  t.plot.RedrawModels(t.mem, p.data(), kModeEFit, 2);
  EXPECT_EQ(t.plot.line(2, 2).colour, -1);
  EXPECT_EQ(t.g.canvas().pixels(), before);  // the same lines: erased and drawn again
  p[1] = 50;
  p[9] = 3000;
  const plotcore::CompLine line1 = t.plot.line(1, 0);
  t.plot.RedrawModels(t.mem, p.data(), kModeEFit, 2);
  EXPECT_EQ(t.plot.line(2, 2).colour, plotcore::colour::LightBlue);
  EXPECT_EQ(t.plot.line(2, 2).y0, (plotcore::LogAxis{t.plot.band(2).lnTop, 12, t.g.maxY()}.Y(std::log(3000.0f))));
  EXPECT_EQ(t.plot.line(1, 0).y1, line1.y1);  // curve 1 is not the one fitted
  EXPECT_NE(t.g.canvas().pixels(), before);
  p[1] = t.ps.params[1];
  p[9] = 0;
  t.plot.RedrawModels(t.mem, p.data(), kModeEFit, 2);
  EXPECT_EQ(t.g.canvas().pixels(), before);
}

// A curve whose first channel holds no counts takes its top from its largest rate; a channel
// without counts is drawn far below its band.
TEST(MultiPlot, EmptyFirstChannel) {
  PlotRun t(1);
  common::DecayRecord& d = t.mem.curve(1).decay;
  d.signal[1] = 0;
  d.signal[5] = -3;
  ASSERT_TRUE(t.plot.DrawAllCurves(t.mem, t.ps.params.data()));
  const float best = d.signal[2] / d.dwellTime;  // channel 2 is one raw channel wide
  EXPECT_TRUE(std::isfinite(t.plot.band(1).lnTop));
  EXPECT_NEAR(t.plot.band(1).lnTop, std::log(best) + plotcore::kLn10, 0.5);
}

// "'r' or 'RETURN'": upper-case R does not open the residuals; 'r' shows one screen per curve
// of the eFit with its zero line in the middle.
TEST(MultiPlot, ClosePlotAndResiduals) {
  PlotRun t(3);
  t.ps.fitMode = kModeEFit;
  for (int c : {1, 3}) {
    CurveEntry& e = t.mem.curve(c);
    const kinetics::Exponentials x = kinetics::CurveExponentials(t.ps.params.data(), 1e6L, e.decay.cReakt, e.decay.cScav);
    e.curveParams = {x.a, x.bc, x.d, x.A1, x.L1, x.A2, x.L2};
    e.singleChi2 = 60;
  }
  ASSERT_TRUE(t.plot.DrawAllCurves(t.mem, t.ps.params.data()));
  t.in.keys = {kit::charKey('R')};
  t.plot.ClosePlot(t.mem, t.ps);
  EXPECT_EQ(t.in.lines, 0);
  EXPECT_FALSE(t.g.inGraphics());

  ASSERT_TRUE(t.plot.DrawAllCurves(t.mem, t.ps.params.data()));
  t.in.keys = {kit::charKey('r')};
  t.plot.ClosePlot(t.mem, t.ps);
  EXPECT_EQ(t.in.lines, 2);  // curves 1 and 3
  // The last residual screen: a yellow zero line across the middle, residuals of a good model
  // near it.
  const kit::Canvas& cv = t.g.canvas();
  const int mid = t.g.maxY() / 2;
  EXPECT_EQ(cv.at(0, mid), plotcore::colour::Yellow);
  EXPECT_EQ(cv.at(t.g.maxX(), mid), plotcore::colour::Yellow);
  const int near = CountColour(cv, plotcore::colour::LightRed, mid - 100, mid + 100);
  EXPECT_GT(near, 200);
  EXPECT_EQ(CountColour(cv, plotcore::colour::LightRed, 0, mid - 150) + CountColour(cv, plotcore::colour::LightRed, mid + 150, t.g.maxY()), 0);
}

// kFit residuals: a drawn curve with no amplitude of its own (not in the kFit, never fitted
// alone) is skipped; the others use their own amplitude wherever the list put them.
TEST(MultiPlot, KFitResidualsUseEachCurvesAmplitude) {
  PlotRun t(3);
  t.ps.fitMode = kModeKFit;
  t.ps.kFitValid = true;
  t.mem.curve(1).inKFit = true;
  t.mem.curve(1).kFitAmp = 1e6L;
  t.mem.curve(3).inKFit = true;
  t.mem.curve(3).kFitAmp = 1e6L;
  std::swap(t.mem.slot[1], t.mem.slot[2]);  // reordered after the fit
  t.ps.params[8] = t.ps.params[9] = t.ps.params[10] = 1;  // stale entries by position
  ASSERT_TRUE(t.plot.DrawAllCurves(t.mem, t.ps.params.data()));
  t.in.keys = {kit::charKey('r')};
  t.plot.ClosePlot(t.mem, t.ps);
  EXPECT_EQ(t.in.lines, 2);
  const int mid = t.g.maxY() / 2;
  EXPECT_EQ(CountColour(t.g.canvas(), plotcore::colour::LightRed, 0, mid - 150), 0);  // a good model
}

// A kFit with a background per curve: the residuals count the curve's background in the model.
// Data with 1e5/s left in them lie near the zero line with that background, far off without.
TEST(MultiPlot, KFitResidualsCountTheCurvesBackground) {
  for (long double bg : {100000.0L, 0.0L}) {
    PlotRun t(1);
    t.ps.fitMode = kModeKFit;
    t.ps.kFitValid = true;
    CurveEntry& e = t.mem.curve(1);
    e.inKFit = true;
    e.kFitAmp = 1e6L;
    e.kFitBg = bg;
    for (int i = t.layout.firstChan; i <= t.layout.lastChan; ++i) {
      const int width = t.layout.chanEnd[static_cast<size_t>(i)] - t.layout.chanEnd[static_cast<size_t>(i - 1)];
      e.decay.signal[static_cast<size_t>(i)] += static_cast<float>(width * e.decay.dwellTime * 100000.0L);
    }
    ASSERT_TRUE(t.plot.DrawAllCurves(t.mem, t.ps.params.data()));
    t.in.keys = {kit::charKey('r')};
    t.plot.ClosePlot(t.mem, t.ps);
    const int mid = t.g.maxY() / 2;
    const int near = CountColour(t.g.canvas(), plotcore::colour::LightRed, mid - 100, mid + 100);
    const int far = CountColour(t.g.canvas(), plotcore::colour::LightRed, 0, mid - 100);
    if (bg != 0) {
      EXPECT_GT(near, 1000);
      EXPECT_EQ(far, 0);
    } else {
      EXPECT_LT(near, 500);
      EXPECT_GT(far, 100);
    }
  }
}

TEST(MultiPlot, ChannelIntegral) {
  EXPECT_NEAR(static_cast<double>(ChannelIntegral(100, 10, 0, 0, 0, 0.1L)), 10 * (1 - std::exp(-1.0)), 1e-12);
  EXPECT_NEAR(static_cast<double>(ChannelIntegral(0, 0, 5, 0, 1, 3)), 10, 1e-12);  // rate 0: constant
  EXPECT_EQ(ChannelIntegral(100, 10, 0, 0, 1.0L, 2.0L), 0);  // e^-10 < 1e-4: cut off
}

}  // namespace
}  // namespace multifit
