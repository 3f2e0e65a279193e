/*
 * Checks how decays are loaded into the curve memory. Each test fills slot 0, offers it through
 * InsideWindow between StartClass and FinishClass, and looks at the count, the appended curve or
 * the statistics. The cases cover the window edges, stale slots, very large values and a full
 * memory.
 */
#include "multifit/curves/curves.h"

#include <gtest/gtest.h>

namespace multifit {
namespace {

common::DecayRecord Decay(float p, float T) {
  common::DecayRecord d;
  d.pZelle = p;
  d.TZelle = T;
  d.dwellTime = 1e-4f;
  d.signal[2] = 50;
  return d;
}

// The four window comparisons are strict: a decay on an edge is not taken.
TEST(CurveMemory, WindowEdgesAreOutside) {
  struct Case { float p, T; bool in; };
  // Each bound is tried on its own with the other quantity at a valid value; the cases 0.01 inside
  // show that only the edge itself is excluded.
  const Case cases[] = {{100, 300, true},   {96, 300, false},     {104, 300, false},
                        {100, 298, false},  {100, 305, false},    {96.01f, 298.01f, true},
                        {103.99f, 304.99f, true}, {0, 300, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "p " << c.p << ", T " << c.T);
    CurveMemory m;
    m.StartClass();
    m.slot[0].decay = Decay(c.p, c.T);
    EXPECT_EQ(m.InsideWindow(common::ChannelLayout{}), c.in) << c.p << " " << c.T;
    EXPECT_EQ(m.curveCount, c.in ? 1 : 0);
  }
}

TEST(CurveMemory, AcceptedCurveIsMarkedAndCountedInStatistics) {
  CurveMemory m;
  m.StartClass();
  // With no decay loaded yet, the minimum stands at the upper bound and the maximum at the lower
  // one.
  EXPECT_EQ(m.stats.pMin, 104.0f);
  EXPECT_EQ(m.stats.pMax, 96.0f);
  common::ChannelLayout lay;
  lay.firstChan = 3;
  lay.lastChan = 55;
  m.slot[0].decay = Decay(99, 300);
  m.slot[0].decay.cReakt = 5e13f;
  m.slot[1].singleChi2 = 7;  // left from an older class
  m.slot[1].curveParams[kW1] = 123;
  ASSERT_TRUE(m.InsideWindow(lay));
  m.slot[0].decay = Decay(101, 302);
  m.slot[0].decay.cScav = 2e15f;
  ASSERT_TRUE(m.InsideWindow(lay));
  m.FinishClass();
  const CurveEntry& e = m.curve(1);
  EXPECT_EQ(e.singleChi2, 0);
  EXPECT_TRUE(e.toBeFitted && e.toBeDrawn);
  EXPECT_EQ(e.fitFrom, 3);
  EXPECT_EQ(e.fitTo, 55);
  // I1 is 50 / 1e-4 = 5e5; the tolerance absorbs the rounding of the float dwell time.
  EXPECT_NEAR(static_cast<double>(e.curveParams[kI1]), 5e5, 1);
  EXPECT_EQ(e.curveParams[kI2], 0);
  EXPECT_EQ(e.curveParams[kW1], 123);  // loading leaves the rates alone
  EXPECT_EQ(m.stats.pMin, 99.0f);
  EXPECT_EQ(m.stats.pMax, 101.0f);
  EXPECT_EQ(m.stats.Tmin, 300.0f);
  EXPECT_EQ(m.stats.Tmax, 302.0f);
  EXPECT_EQ(m.stats.maxReact, 5e13f);
  EXPECT_EQ(m.stats.maxScav, 2e15f);
  EXPECT_FLOAT_EQ(m.stats.meanP, 100.0f);
  EXPECT_FLOAT_EQ(m.stats.meanT, 301.0f);
}

// Pressures and temperatures near the largest float: their means are the values, not Inf.
TEST(CurveMemory, MeansOfTheLargestValuesDoNotOverflow) {
  CurveMemory m;
  // The upper bounds lie just below the largest float, so the values used here still pass the
  // strict comparison.
  m.selection = {0, 3.4e38f, 0, 3.4e38f};
  m.StartClass();
  for (int i = 0; i < 69; ++i) {
    m.slot[0].decay = Decay(3.3e38f, 3.2e38f);
    ASSERT_TRUE(m.InsideWindow(common::ChannelLayout{}));
  }
  m.FinishClass();
  // The sum of 69 pressures is about 2.3e40, too large for a float but not for the double that
  // holds it.
  EXPECT_EQ(m.stats.meanP, 3.3e38f);
  EXPECT_EQ(m.stats.meanT, 3.2e38f);
}

TEST(CurveMemory, HoldsAtMost69Curves) {
  CurveMemory m;
  m.StartClass();
  for (int i = 0; i < 80; ++i) {
    m.slot[0].decay = Decay(100, 300);
    m.slot[0].decay.mrNr = static_cast<int16_t>(i);
    m.InsideWindow(common::ChannelLayout{});
  }
  EXPECT_EQ(m.curveCount, kMaxCurves);
  // Of the decays numbered 0 to 79 the first 69 are kept, so the last slot holds number 68 and the
  // later ones have overwritten nothing.
  EXPECT_EQ(m.curve(69).decay.mrNr, 68);
}

}  // namespace
}  // namespace multifit
