/*
 * Pins down the decade scale, the stacking geometry and the clipping of curves with small worked
 * tables. Channels are built backwards from wanted decade levels, run through clipCurve at depth 3
 * and compared row by row within a tolerance, so the expected crossings can be checked by hand.
 */
#include "tools/decexport/curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace decexport {

// Must stay in Row's own namespace, where GoogleTest finds it by argument-dependent lookup;
// PrintToString below then shows points instead of raw bytes.
void PrintTo(const Row& r, std::ostream* os) {
  if (r.gap) *os << "gap";
  else *os << "(" << r.t << ", " << r.y << ")";
}

namespace {

TEST(Decades, ScaleDividesByTwoPointThreeAndFloorsEmptyChannels) {
  // The limit 1e-9 itself already counts as empty, and so does NaN, because it fails the
  // comparison x > 1e-9.
  struct Case { float x; float want; } cases[] = {
      {1.0f, 0.0f}, {10.0f, 1.001124f}, {std::exp(2.3f * -2.0f), -2.0f},
      {1e-9f, -99.0f}, {0.0f, -99.0f}, {-4.0f, -99.0f}, {NAN, -99.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(decades(c.x), c.want, 1e-5) << "x=" << c.x;
}

TEST(Geometry, DefaultsStackThirteenCurvesHalfADecadeApart) {
  Geometry g;
  // (9 - 3) / 0.5 + 1 = 13 curves; the first lies at (13 - 1) * 0.5 + 3 = 9 and the last at the
  // clip depth, 3.
  EXPECT_EQ(decaysFor(g, g.spacing), 13);
  EXPECT_FLOAT_EQ(curveOffset(g, 1), 9.0f);
  EXPECT_FLOAT_EQ(curveOffset(g, 13), 3.0f);
  g.plotDecades = 21.9f;
  g.clipDecades = 0.1f;
  EXPECT_EQ(decaysFor(g, 1e-9f), INT16_MAX);  // kept inside the int16 range
}

// Channels one second apart (t = 1, 2, ...) whose values lie at the given decades.
std::vector<Channel> at(std::initializer_list<float> levels) {
  std::vector<Channel> chans;
  float t = 1.0f;
  // exp(2.3 d) undoes the ln(x) / 2.3 scale; a level below -90 becomes the value 0, which
  // decades() maps to -99.
  for (float d : levels) chans.push_back({t++, d < -90.0f ? 0.0f : std::exp(2.3f * d)});
  return chans;
}

constexpr Row gap{true, 0.0f, 0.0f};

// Crossings are linear: from -2 at t = 2 to -4 at t = 3, level -3 is met at 2.5. A fall to an
// empty channel is computed to -6, so it crosses at 1.5; a start at -99 stays there and crosses at
// 1 + 96 / 99.
TEST(ClipCurve, CutsAtTheClipLevelWithCrossingPointsAndGaps) {
  struct Case {
    const char* name;
    std::vector<Channel> chans;
    std::vector<Row> want;
  } cases[] = {
      {"all above", at({0, -1, -2}), {{false, 1, 0}, {false, 2, -1}, {false, 3, -2}, gap}},
      {"dips below and rises again", at({0, -2, -4, -2, -1}),
       {{false, 1, 0}, {false, 2, -2}, {false, 2.5f, -3}, gap, {false, 3.5f, -3}, {false, 4, -2},
        {false, 5, -1}, gap}},
      {"empty channel counts as -99, raised to -6 for the crossing", at({0, -99, 0}),
       {{false, 1, 0}, {false, 1.5f, -3}, gap, {false, 2.5f, -3}, {false, 3, 0}, gap}},
      {"ends below the clip level", at({0, -1, -5}),
       {{false, 1, 0}, {false, 2, -1}, {false, 2.5f, -3}, gap}},
      {"starts below the clip level", at({-4, 0}), {{false, 1.25f, -3}, {false, 2, 0}, gap}},
      {"starts at an empty channel, whose level is not raised", at({-99, 0}),
       {{false, 1.0f + 96.0f / 99.0f, -3}, {false, 2, 0}, gap}},
      {"no channel with counts: nothing to draw, not a line at the top", at({-99, -99, -99}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Row> got = clipCurve(c.chans, 3.0f);
    // A fatal check, because the loop indexes want with the size of got.
    ASSERT_EQ(got.size(), c.want.size()) << ::testing::PrintToString(got);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].gap, c.want[i].gap) << "row " << i;
      EXPECT_NEAR(got[i].t, c.want[i].t, 1e-5) << "row " << i;
      EXPECT_NEAR(got[i].y, c.want[i].y, 1e-5) << "row " << i;
    }
  }
}

}  // namespace
}  // namespace decexport
