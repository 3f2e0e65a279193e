/*
 * Checks FitPlot by reading the pixels of an in-memory canvas. The fixture supplies one small
 * decay, and the tests compare whole pixel arrays before and after drawing to show that
 * exclusive-or lines vanish without trace. Others look for single colours, for the drawing state
 * left behind, for a graphics start that fails and for the caption handed to the backend.
 */
#include "decayfit/plot/plot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace decayfit {
namespace {

// Twelve bins of one raw channel, 1 ms each, a clean decay at 300/s.
struct PlotTest : ::testing::Test {
  int16_t T[13];
  float y[13];
  kit::Graph g;
  FitPlot plot{g};
  void SetUp() override {
    // Bin i covers T[i-1] to T[i], so bin 1 runs from channel 1 to 2 and bin 12 ends at 13.
    for (int i = 0; i <= 12; ++i) T[i] = static_cast<int16_t>(i + 1);
    for (int i = 1; i <= 12; ++i) y[i] = 100.0f * std::exp(-0.3f * static_cast<float>(i));
  }
  DecayView view(int first = 1, int last = 12) {
    return DecayView{T, y, 1e-3f, 1, 12, first, last};
  }
  // Finds pure colours only: where exclusive-or lines cross something else the pixel has another
  // number, so the tests ask for none or some and not for an exact count.
  int count(int colourNumber) const {
    int n = 0;
    for (uint8_t px : g.canvas().pixels()) n += px == colourNumber;
    return n;
  }
};

TEST_F(PlotTest, RedrawErasesTheOldComponentLinesExactly) {
  const long double p1[8] = {0, 1e5L, 300, 2e4L, 50, -3e3L, 900, 20};
  const long double p2[8] = {0, 8e4L, 250, 0, 50, -3e3L, 1200, -40};
  // Draws p2 directly as the reference, then p1, then changes to p2. Between the two, component 2
  // disappears and the background turns from 20 to -40, so lines must be both removed and
  // replaced.
  ASSERT_TRUE(plot.PlotDecay(view(), DisplayConsts{}, p2));
  const std::vector<uint8_t> fresh = g.canvas().pixels();
  ASSERT_TRUE(plot.PlotDecay(view(), DisplayConsts{}, p1));
  EXPECT_NE(g.canvas().pixels(), fresh);
  plot.RedrawComponents(p2);
  EXPECT_EQ(g.canvas().pixels(), fresh);
}

TEST_F(PlotTest, ComponentsWithAmplitudeZeroDrawNothing) {
  // The rates are not 0, so it is the amplitudes that suppress the lines.
  const long double none[8] = {0, 0, 300, 0, 50, 0, 900, 0};
  ASSERT_TRUE(plot.PlotDecay(view(), DisplayConsts{}, none));
  EXPECT_EQ(count(colour::LightBlue) + count(colour::LightRed), 0);
  const std::vector<uint8_t> before = g.canvas().pixels();
  plot.RedrawComponents(none);  // nothing saved, nothing erased
  EXPECT_EQ(g.canvas().pixels(), before);
  const long double one[8] = {0, 1e5L, 300, 0, 50, 0, 900, 0};
  plot.RedrawComponents(one);
  EXPECT_GT(count(colour::LightBlue), 0);
}

TEST_F(PlotTest, DecayColoursAndWindowLimits) {
  const long double none[8] = {};
  ASSERT_TRUE(plot.PlotDecay(view(), DisplayConsts{}, none));
  EXPECT_GT(count(colour::Red), 0);
  EXPECT_EQ(count(colour::LightGrey), 0);
  EXPECT_EQ(count(colour::LightGreen), 0);
  DisplayConsts unstretched;
  // Puts all 13 ms on the screen; at the default stretch it ends at 3.25 ms and the right limit at
  // channel 11 would lie outside.
  unstretched.spreizung = 1;
  ASSERT_TRUE(plot.PlotDecay(view(3, 10), unstretched, none));
  EXPECT_GT(count(colour::LightGrey), 0);
  // Bin 3 starts at T[2] = 3 and bin 10 ends at T[10] = 11.
  for (int x : {plot.axes()->X(3), plot.axes()->X(11)}) {
    EXPECT_EQ(g.getPixel(x, 0), colour::LightGreen) << x;
    EXPECT_EQ(g.getPixel(x, g.maxY()), colour::LightGreen) << x;
  }
}

TEST_F(PlotTest, ModelCurveTwiceRemovesItAndResidualsRestoreTheState) {
  const long double p[8] = {0, 1e5L, 300, 0, 0, 0, 0, 0};
  ASSERT_TRUE(plot.PlotDecay(view(), DisplayConsts{}, p));
  const std::vector<uint8_t> before = g.canvas().pixels();
  std::vector<float> v;
  for (int i = 1; i <= 12; ++i) v.push_back(1e5f * std::exp(-0.3f * static_cast<float>(T[i])));
  plot.PlotModelCurve(v);
  EXPECT_NE(g.canvas().pixels(), before);
  plot.PlotModelCurve(v);
  EXPECT_EQ(g.canvas().pixels(), before);

  // The state is checked because later component lines rely on it: they must be solid and in
  // exclusive-or to erase what is there.
  plot.PlotResiduals(std::vector<long double>(12, 0));
  EXPECT_EQ(g.lineStyle(), kit::LineStyle::Solid);
  EXPECT_EQ(g.color(), colour::White);
  EXPECT_EQ(g.writeMode(), kit::WriteMode::Xor);
}

TEST_F(PlotTest, NothingIsDrawnWithoutGraphics) {
  // A backend built with an error text makes entering graphics fail.
  kit::Graph broken(std::make_unique<kit::HeadlessBackend>("kein Grafiktreiber"));
  FitPlot p(broken);
  const long double params[8] = {0, 1e5L, 300, 0, 0, 0, 0, 0};
  EXPECT_FALSE(p.PlotDecay(view(), DisplayConsts{}, params));
  p.RedrawComponents(params);
  // Two values do not match the twelve bins; that is harmless here because the call returns before
  // it reads them.
  p.PlotModelCurve({1, 2});
  p.PlotResiduals({1, 2});
  EXPECT_FALSE(p.active());
}

// The caption of a saved picture: what the axes span (13 ms of data at 4 screen widths, the
// residuals over the right 70 %), the decades, and the colours.
TEST_F(PlotTest, CaptionSaysWhatTheAxesSpanAndWhatTheColoursShow) {
  struct Recording : kit::HeadlessBackend {
    std::vector<kit::Caption> captions;
    void setCaption(const kit::Caption& c, kit::Font&) override { captions.push_back(c); }
  };
  auto backend = std::make_unique<Recording>();
  // Taken before the move: the graph then owns the backend, but the object keeps its address, so
  // rec is valid as long as pg lives.
  Recording& rec = *backend;
  kit::Graph pg(std::move(backend));
  FitPlot p(pg);
  const long double none[8] = {};
  ASSERT_TRUE(p.PlotDecay(view(), DisplayConsts{}, none, "1/12   known.dec"));
  ASSERT_FALSE(rec.captions.empty());
  const kit::Caption& c = rec.captions.back();
  EXPECT_EQ(c.lines, (std::vector<std::string>{
                         "decayfit   Decay 1/12   known.dec",
                         "Bildbreite 0..3.25 ms;  Residuen (ab 30 % der Breite): 0..13 ms",
                         "log. Achse 3.04 Dekaden: 1.221e+05 bis 111.4 Counts/s pro Sweep"}));
  // Red and yellow occur twice, first for data and model, then for the residuals and their zero
  // line.
  std::vector<int> colours;
  for (const kit::Caption::Swatch& s : c.legend) colours.push_back(s.colour);
  EXPECT_EQ(colours, (std::vector<int>{colour::Red, colour::LightGrey, colour::LightGreen, colour::Yellow,
                                       colour::LightBlue, colour::LightRed, colour::Red, colour::Yellow}));
}

}  // namespace
}  // namespace decayfit
