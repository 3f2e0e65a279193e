/*
 * Checks the plot geometry as plain numbers. The tests take a view of the small decay in Fixture,
 * build PlotAxes with the default display constants, and compare the results with worked figures
 * or with the axes' own mappings. Where a mapping supplies the expected value, only its use is
 * tested. Counts are changed before the axes are built, because the constructor computes the top
 * of the scale.
 */
#include "decayfit/files/plotgeom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace decayfit {
namespace {

// Four bins of widths 1, 1, 2, 4 raw channels at 1 ms each.
struct Fixture {
  // T has one entry more than there are bins, because bin i covers T[i-1] to T[i]; bin 4 is 9 - 5
  // = 4 channels wide. y[0] belongs to no bin.
  int16_t T[5] = {1, 2, 3, 5, 9};
  float y[5] = {0, 100, 50, 40, 10};
  // The view points into the fixture, so the fixture must outlive it, and a later change to y
  // shows through views made before.
  DecayView view(int winFirst = 1, int winLast = 4) {
    DecayView d;
    d.T = T;
    d.y = y;
    d.L = 1e-3f;
    d.firstChan = 1;
    d.lastChan = 4;
    d.winFirst = winFirst;
    d.winLast = winLast;
    return d;
  }
};

// Largest column and row, not sizes: the screen is 640 by 480.
constexpr int kMaxX = 639, kMaxY = 479;

TEST(PlotAxes, TopOfPlotIsBinOneRatePlusHalf) {
  Fixture f;
  PlotAxes ax(f.view(), DisplayConsts{}, kMaxX, kMaxY);
  // Bin 1 has 100 counts in 1 ms, a rate of 1e5 per second, so the top is ln(1e5) + 0.5, about
  // 12.01.
  EXPECT_FLOAT_EQ(ax.lnTop(), std::log(100.0f / 1e-3f) + 0.5f);
  EXPECT_EQ(ax.YLn(ax.lnTop()), 0);
  EXPECT_EQ(ax.YLn(ax.lnBottom()), kMaxY);
  // The last channel lies at spreizung screen widths.
  EXPECT_EQ(ax.X(9), 4 * kMaxX);
  // 9/8 is one eighth of the last channel position. Times spreizung 4 that is half a screen,
  // 319.5, cut to 319 just as the integer division does.
  EXPECT_EQ(ax.X(9.0f / 8), kMaxX / 2);
}

TEST(PlotAxes, TopFallsBackWhenBinOneIsEmpty) {
  Fixture f;
  f.y[1] = 0;
  // Largest positive rate: bin 2 with 50 counts in 1 ms; one decade above it.
  EXPECT_FLOAT_EQ(LnTop(f.view()), std::log(50.0f / 1e-3f) + kLn10);
  // Negative counts have no logarithm either, so no bin is left to set the top.
  f.y[2] = f.y[3] = f.y[4] = -1;
  EXPECT_FLOAT_EQ(LnTop(f.view()), 0.5f);
  DecayView empty;  // no decay read yet
  EXPECT_FLOAT_EQ(LnTop(empty), 0.5f);
  EXPECT_TRUE(DecayTrace(PlotAxes(empty, DisplayConsts{}, kMaxX, kMaxY)).empty());
}

TEST(PlotGeom, WindowLimitLinesOnlyWhereTheWindowIsNarrower) {
  struct Case { int first, last; std::vector<int> xs; };
  Fixture f;
  // X does not depend on the window, so axes for the full window can supply the expected columns.
  // Position 2 is T[1], the start of bin 2, and 5 is T[3], the end of bin 3.
  PlotAxes full(f.view(), DisplayConsts{}, kMaxX, kMaxY);
  const Case cases[] = {
      {1, 4, {}},
      {2, 4, {full.X(2)}},
      {1, 3, {full.X(5)}},
      {2, 3, {full.X(2), full.X(5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "window " << c.first << ".." << c.last);
    PlotAxes ax(f.view(c.first, c.last), DisplayConsts{}, kMaxX, kMaxY);
    auto lines = WindowLimitLines(ax);
    ASSERT_EQ(lines.size(), c.xs.size()) << c.first << ".." << c.last;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].a.x, c.xs[i]);
      EXPECT_EQ(lines[i].b.x, c.xs[i]);
      EXPECT_EQ(lines[i].a.y, 0);
      EXPECT_EQ(lines[i].b.y, kMaxY);
      EXPECT_EQ(lines[i].colour, colour::LightGreen);
    }
  }
}

TEST(PlotGeom, HalfSegmentsTakeTheColourOfTheNearerBin) {
  Fixture f;
  PlotAxes ax(f.view(2, 3), DisplayConsts{}, kMaxX, kMaxY);
  auto segs = DecayTrace(ax);
  // Four bins have three connections of two halves each. Only the halves touching bins 1 and 4 lie
  // outside the window 2..3.
  ASSERT_EQ(segs.size(), 6u);
  const int want[] = {colour::LightGrey, colour::Red, colour::Red, colour::Red, colour::Red, colour::LightGrey};
  for (size_t i = 0; i < segs.size(); ++i) EXPECT_EQ(segs[i].colour, want[i]) << i;
  // The first half ends at the previous point plus half the difference, truncated toward zero.
  Point p1{ax.X(1.5f), ax.Y(1e5f)}, p2{ax.X(2.5f), ax.Y(5e4f)};
  EXPECT_EQ(segs[0].a.x, p1.x);
  EXPECT_EQ(segs[0].b.x, p1.x + (p2.x - p1.x) / 2);
  EXPECT_EQ(segs[0].b.y, p1.y + (p2.y - p1.y) / 2);
  EXPECT_EQ(segs[1].b.y, p2.y);
  for (size_t i = 1; i < segs.size(); ++i) EXPECT_EQ(segs[i].a.x, segs[i - 1].b.x);
}

TEST(PlotGeom, EmptyBinsAreDrawnBelowTheScreen) {
  Fixture f;
  f.y[3] = 0;
  PlotAxes ax(f.view(), DisplayConsts{}, kMaxX, kMaxY);
  auto segs = DecayTrace(ax);
  // Segments 2 and 3 lead from bin 2 to bin 3, so segment 3 ends on the empty bin. The factor 7 is
  // the default logRange, which puts the point near row 718.
  EXPECT_EQ(segs[3].b.y, ax.YLn(ax.lnTop() - 1.5f * 7.0f));
  EXPECT_GT(segs[3].b.y, kMaxY);
}

TEST(PlotGeom, ComponentAndBackgroundLines) {
  Fixture f;
  PlotAxes ax(f.view(), DisplayConsts{}, kMaxX, kMaxY);
  EXPECT_FALSE(ComponentLine(ax, 0, 6));
  EXPECT_FALSE(BackgroundLine(ax, 0));

  auto up = ComponentLine(ax, 1e5f, 100);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->colour, colour::LightBlue);
  EXPECT_EQ(up->y0, ax.Y(1e5f));
  // Fall over the span: 9 channels * 100/s * 1 ms / 7 * 479 = 61.6 pixels, truncated.
  EXPECT_EQ(up->y1 - up->y0, 61);

  // A negative amplitude is placed by its absolute value; the sign shows only in the colour.
  auto down = ComponentLine(ax, -2e4f, 100);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->colour, colour::LightRed);
  EXPECT_EQ(down->y0, ax.Y(2e4f));

  // A fall of 20000 pixels or more is not drawn: k * 9e-3 / 7 * 479 >= 20000 from k = 32475.
  EXPECT_TRUE(ComponentLine(ax, 1e5f, 32470));
  EXPECT_FALSE(ComponentLine(ax, 1e5f, 32480));
  // The limit applies to the size of the fall, so a line rising just as steeply is left out too.
  EXPECT_FALSE(ComponentLine(ax, 1e5f, -32480));

  auto bg = BackgroundLine(ax, -300);
  ASSERT_TRUE(bg);
  EXPECT_EQ(bg->colour, colour::LightRed);
  EXPECT_EQ(bg->y0, ax.Y(300));
  EXPECT_EQ(bg->y1, bg->y0);
  EXPECT_EQ(ax.LineEndX(), 4 * kMaxX);
}

TEST(PlotGeom, ModelCurveThroughBinEnds) {
  Fixture f;
  PlotAxes ax(f.view(), DisplayConsts{}, kMaxX, kMaxY);
  auto pts = ModelCurve(ax, {1e5f, 5e4f, 0, 1e4f});
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_EQ(pts[0].x, ax.X(2));
  EXPECT_EQ(pts[3].x, ax.X(9));
  EXPECT_EQ(pts[1].y, ax.Y(5e4f));
  // The model value 0 has no logarithm and is expected at the fixed level -99, far below the plot.
  EXPECT_EQ(pts[2].y, ax.YLn(-99));
}

TEST(PlotGeom, ResidualWindow) {
  Fixture f;
  PlotAxes ax(f.view(), DisplayConsts{}, kMaxX, kMaxY);
  // Residuals 0, +25, -1e6, 10 against y[2] = 50: scaled by 0.5/50 screen heights.
  auto r = Residuals(ax, {100, 25, 1e6L, 0});
  // The view is twice residualHalf high, 0.6 * 479 = 287.4, cut to 287, with the zero line at half
  // that height.
  EXPECT_EQ(r.viewBottom, static_cast<int>(0.6f * kMaxY));
  EXPECT_EQ(r.zeroLine.a.x, kMaxX);
  EXPECT_EQ(r.zeroLine.b.x, static_cast<int>(0.3f * kMaxX));
  EXPECT_EQ(r.zeroLine.a.y, static_cast<int>(0.3f * kMaxY));
  ASSERT_EQ(r.points.size(), 4u);
  EXPECT_EQ(r.points[0].y, static_cast<int>(0.3f * kMaxY));
  EXPECT_EQ(r.points[1].y, static_cast<int>((0.3f - 0.25f) * kMaxY));
  // The residual of about -1e6 lies some 10000 screen heights down, far beyond the 16-bit range.
  EXPECT_EQ(r.points[2].y, 32767);  // pinned
  EXPECT_EQ(r.points[3].y, static_cast<int>((0.3f - 0.1f) * kMaxY));
  // Channel 0 at 0.3 maxX, the last channel at maxX: bin 4 centre is channel 7 of 9.
  EXPECT_EQ(r.points[3].x, static_cast<int>((0.7f * 7.0f / 9.0f + 0.3f) * kMaxX));
}

TEST(PlotGeom, ResidualScaleFallsBackWhenBinTwoIsZero) {
  Fixture f;
  EXPECT_FLOAT_EQ(ResidualScale(f.view()), 50);
  f.y[2] = 0;
  // With y[2] gone, the 100 counts of bin 1 are the largest left.
  EXPECT_FLOAT_EQ(ResidualScale(f.view()), 100);
  f.y[1] = f.y[3] = f.y[4] = 0;
  EXPECT_FLOAT_EQ(ResidualScale(f.view()), 1);
}

TEST(PlotGeom, PixelsArePinnedToSixteenBits) {
  struct Case { float in; int out; };
  // Fractions are cut toward zero. NaN goes to the upper limit, and at the lower end -32767 itself
  // already becomes -32768.
  const Case cases[] = {{12.9f, 12}, {-12.9f, -12}, {32766.5f, 32766}, {32767, 32767}, {1e30f, 32767},
                        {-32767, -32768}, {-1e30f, -32768}, {NAN, 32767}, {INFINITY, 32767}};
  for (const Case& c : cases) EXPECT_EQ(Pix(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace decayfit
