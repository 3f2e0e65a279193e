#include "multifit/core/rateplot.h"

#include <gtest/gtest.h>

namespace multifit {
namespace {

CurveMemory Curves(const std::vector<std::pair<float, float>>& rs) {
  CurveMemory mem;
  for (const auto& [r, s] : rs) {
    CurveEntry& e = mem.curve(++mem.curveCount);
    e.decay.cReakt = r;
    e.decay.cScav = s;
  }
  return mem;
}

TEST(RatePlot, ScavengerGroupsWithinTenPerCent) {
  const CurveMemory mem = Curves({{1e12, 2.5e15}, {2e12, 0}, {3e12, 2.6e15}, {4e12, 5e8}, {5e12, 2.9e15}});
  const ScavengerGroups g = GroupByScavenger(mem);
  ASSERT_EQ(g.mean.size(), 3u);
  // Of the 32-bit concentrations.
  EXPECT_NEAR(g.mean[0], 2.5e8, 1);
  EXPECT_NEAR(g.mean[1], (2.5e15 + 2.6e15) / 2, 1e9);
  EXPECT_NEAR(g.mean[2], 2.9e15, 1e9);
  EXPECT_EQ(g.ofCurve, (std::vector<int>{0, 1, 0, 1, 0, 2}));
}

// Every mark inside the plot area, also a negative rate of a degenerate eFit; one with a second
// exponential gets two marks, and no kFit draws no model line.
TEST(RatePlot, DegenerateRatesStayInsideTheAxes) {
  CurveMemory mem = Curves({{0, 0}, {2e12, 0}, {4e12, 0}});
  const long double w1[] = {5, -40, 1e5};
  for (int c = 1; c <= 3; ++c) {
    CurveEntry& e = mem.curve(c);
    e.singleChi2 = 10;
    e.curveParams[kW1] = w1[c - 1];
    e.curveParams[kI2] = c == 3 ? 100 : 0;
    e.curveParams[kW2] = 20;
    e.eFitRateErr = {3, 1};
  }
  ParamState ps;
  const figure::Figure f = RatePlot(mem, ps, "t");
  size_t data = 0;
  for (const figure::Marker& m : f.markers) {
    if (m.colour == figure::kBlack) continue;  // the legend's key
    ++data;
    if (m.at.first > 590) continue;  // the legend's group swatch
    EXPECT_GE(m.at.second, 50 - 1e-9);
    EXPECT_LE(m.at.second, 450 + 1e-9);
  }
  EXPECT_EQ(data, 4u + 1);
  for (const figure::Line& l : f.lines) EXPECT_NE(l.width == kModelWidth && l.points.size() > 2, true);
}

}  // namespace
}  // namespace multifit
