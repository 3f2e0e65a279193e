/*
 * Tests the drawing, text and mode switching of Graph by reading back the pixels of its canvas.
 * The GraphTest cases start in graphics mode on a default Graph, and inked() gives the set of
 * non-zero pixels to compare with an expected one. The remaining cases build their own Graph, to
 * pass in a particular size, backend or font. Expected positions from inked() are screen
 * coordinates, while the drawing calls and getPixel() measure from the viewport's corner.
 */
#include "kit/graph/graph.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>

namespace kit {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// Every pixel that is not 0.
Pixels inked(const Graph& g) {
  Pixels out;
  for (int y = 0; y <= g.maxY(); ++y)
    for (int x = 0; x <= g.maxX(); ++x)
      if (g.canvas().at(x, y) != 0) out.insert({x, y});
  return out;
}

// googletest builds a new fixture for each test, so colours, styles and viewport do not carry
// over. A failed assertion in SetUp() skips the test body.
struct GraphTest : ::testing::Test {
  Graph g;
  void SetUp() override { ASSERT_TRUE(g.enterGraphics()) << g.errorText(); }
};

TEST_F(GraphTest, DrawingTwiceWithXorRestoresThePicture) {
  struct Shape {
    const char* name;
    void (*draw)(Graph&);
  };
  const Shape shapes[] = {
      {"line", [](Graph& gr) { gr.line(-50, 7, 700, 300); }},
      {"dotted line", [](Graph& gr) { gr.setLineStyle(LineStyle::Dotted); gr.line(3, 400, 600, 2); }},
      {"polyline", [](Graph& gr) { gr.moveTo(5, 5); gr.lineTo(60, 40); gr.lineRel(30, -20); gr.lineTo(5, 5); }},
      {"circle", [](Graph& gr) { gr.circle(100, 100, 17); }},
      {"rectangle", [](Graph& gr) { gr.rectangle(30, 200, 10, 180); }},
      {"text", [](Graph& gr) { gr.outTextXY(40, 40, "Ärger 12.5"); }},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    // Each round ends in Xor mode, and the dotted shape leaves its line style set; entering again
    // has to bring back copy mode and solid lines before the background is drawn.
    g.enterGraphics();
    g.setColor(colour::LightGreen);
    g.rectangle(0, 0, 200, 150);  // something underneath
    g.line(0, 0, 639, 479);
    // A copy, not a reference: the canvas changes under the next calls.
    const std::vector<uint8_t> before = g.canvas().pixels();
    g.setWriteMode(WriteMode::Xor);
    g.setColor(colour::Yellow);
    s.draw(g);
    // Without this check a shape that draws nothing would pass as restored.
    EXPECT_NE(g.canvas().pixels(), before);
    s.draw(g);
    EXPECT_EQ(g.canvas().pixels(), before);
  }
}

TEST_F(GraphTest, ColoursAndWriteModes) {
  g.setColor(colour::Red);
  g.putPixel(1, 1, colour::LightGreen);
  g.line(0, 0, 3, 0);
  EXPECT_EQ(g.getPixel(2, 0), colour::Red);
  EXPECT_EQ(g.getPixel(1, 1), colour::LightGreen);
  g.setWriteMode(WriteMode::Xor);
  g.putPixel(1, 1, colour::Red);
  EXPECT_EQ(g.getPixel(1, 1), colour::Yellow);  // 10 ^ 4 = 14
  // A colour number past the 16 of the palette wraps round, so 16 more than White is White again.
  g.setColor(16 + colour::White);
  EXPECT_EQ(g.color(), colour::White);
}

TEST_F(GraphTest, DottedLinesRepeatTwoOnTwoOffFromTheirStart) {
  g.setLineStyle(LineStyle::Dotted);
  g.line(0, 0, 9, 0);
  g.line(9, 2, 0, 2);  // drawn from the right: the pattern starts there
  g.line(20, 0, 20, 5);
  EXPECT_EQ(inked(g), (Pixels{{0, 0}, {1, 0}, {4, 0}, {5, 0}, {8, 0}, {9, 0},  //
                              {9, 2}, {8, 2}, {5, 2}, {4, 2}, {1, 2}, {0, 2},  //
                              {20, 0}, {20, 1}, {20, 4}, {20, 5}}));
  // A clipped start keeps the pattern where it was: from x = -3 the dots are at 1-2, 5-6.
  g.clearDevice();
  // Counted from the unclipped start, -3 and -2 are on, -1 and 0 off, 1 and 2 on, 3 and 4 off, 5
  // and 6 on. A pattern restarted at the screen edge would give 0, 1, 4 and 5 instead.
  g.line(-3, 0, 6, 0);
  EXPECT_EQ(inked(g), (Pixels{{1, 0}, {2, 0}, {5, 0}, {6, 0}}));
}

TEST_F(GraphTest, ViewportMeasuresFromItsCornerAndClipsAtItsEdges) {
  // Both corners belong to the viewport, which makes it 21 pixels wide and 6 high.
  g.setViewport(10, 20, 30, 25);
  EXPECT_EQ(std::pair(g.getX(), g.getY()), std::pair(0, 0));
  g.line(-100, 2, 100, 2);     // crosses both side edges
  g.line(0, -50, 0, 50);       // crosses top and bottom
  g.line(25, 0, 40, 0);        // wholly outside
  // The centre lands on screen pixel (30, 25), the viewport's bottom right corner, so most of the
  // ring has to be clipped.
  g.circle(20, 5, 3);          // partly outside
  const Pixels got = inked(g);
  for (auto [x, y] : got) EXPECT_TRUE(x >= 10 && x <= 30 && y >= 20 && y <= 25) << x << "," << y;
  EXPECT_TRUE(got.count({10, 22}) && got.count({30, 22}) && got.count({10, 20}) && got.count({10, 25}));
  EXPECT_EQ(g.getPixel(0, 2), colour::White);  // read back relative to the viewport

  // The origin still moves to (10, 20) when clipping is off, so (-10, 100) becomes screen pixel
  // (0, 120).
  g.setViewport(10, 20, 30, 25, false);  // without clipping the whole screen is open
  g.line(-10, 100, 0, 100);
  EXPECT_EQ(g.canvas().at(0, 120), colour::White);
}

TEST_F(GraphTest, RelativeLinesMoveThePositionByTheirDifferences) {
  // A segment from (0, 0) to (5, 3) drawn in two halves: (5/2, 3/2) then the rest.
  g.moveTo(0, 0);
  g.setColor(colour::Red);
  // Integer division gives the step (2, 1); the lineTo() below covers what remains up to (5, 3).
  g.lineRel(5 / 2, 3 / 2);
  EXPECT_EQ(std::pair(g.getX(), g.getY()), std::pair(2, 1));
  g.setColor(colour::LightGray);
  g.lineTo(5, 3);
  EXPECT_EQ(g.getPixel(2, 1), colour::LightGray);  // the shared point has the later colour
  EXPECT_EQ(g.getPixel(0, 0), colour::Red);
  EXPECT_EQ(g.getPixel(5, 3), colour::LightGray);
  g.line(100, 100, 200, 200);
  EXPECT_EQ(std::pair(g.getX(), g.getY()), std::pair(5, 3));  // line() leaves the position alone
}

TEST_F(GraphTest, CircleOfRadiusTwoIsARingOfTwelvePixels) {
  g.circle(50, 60, 2);
  // These are the 16 border pixels of a 5x5 square without its four corners.
  Pixels expected;
  for (auto [dx, dy] : {std::pair{0, 2}, {0, -2}, {2, 0}, {-2, 0}, {1, 2}, {-1, 2}, {1, -2}, {-1, -2}, {2, 1},
                        {-2, 1}, {2, -1}, {-2, -1}})
    expected.insert({50 + dx, 60 + dy});
  EXPECT_EQ(inked(g), expected);
}

TEST_F(GraphTest, RectangleIsAnOutline) {
  // The corners are given right to left and bottom to top, and must be sorted into columns 1 to 5
  // and rows 6 to 8. The pixels (2, 7) to (4, 7) inside stay 0.
  g.rectangle(5, 8, 1, 6);
  EXPECT_EQ(inked(g), (Pixels{{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {1, 7}, {5, 7},
                              {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}}));
}

TEST_F(GraphTest, CoordinatesFarOutsideAreClippedWithoutOverflow) {
  g.line(-32768, 240, 32767, 240);
  g.line(-32768, -32768, 32767, 32767);
  // The difference of these ends does not fit in an int, nor does the position after the lineRel()
  // below.
  g.line(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  g.moveTo(INT_MAX, 0);
  g.lineRel(INT_MAX, INT_MAX);
  g.circle(INT_MAX, INT_MIN, INT_MAX);
  g.outTextXY(INT_MIN, INT_MAX, "x");
  for (int x = 0; x <= g.maxX(); ++x) EXPECT_EQ(g.canvas().at(x, 240), colour::White) << x;
  // The diagonal is followed down to maxY(), since the screen is wider than it is high.
  for (int d = 0; d <= g.maxY(); ++d) EXPECT_EQ(g.canvas().at(d, d), colour::White) << d;
}

TEST_F(GraphTest, TextBoxFollowsTheJustification) {
  EXPECT_EQ(g.textHeight("R"), 8);
  EXPECT_EQ(g.textWidth("MMM"), 24);
  EXPECT_EQ(g.textWidth("Öl"), 16);  // counted in characters, not bytes
  struct Case {
    HJust h;
    VJust v;
    int left, top;  // of the 24x8 box for "MMM" at (100, 100)
  };
  // The anchor is a pixel of the box, not a point beside it: right-justified text 24 wide ends on
  // pixel 100 and starts at 100 - 23 = 77, and a bottom row of 100 puts the top at 100 - 7 = 93.
  // Centring takes off half the size, giving 88 and 96.
  const Case cases[] = {
      {HJust::Left, VJust::Top, 100, 100},   {HJust::Center, VJust::Top, 88, 100},
      {HJust::Right, VJust::Top, 77, 100},   {HJust::Left, VJust::Center, 100, 96},
      {HJust::Left, VJust::Bottom, 100, 93}, {HJust::Right, VJust::Bottom, 77, 93},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "box at " << c.left << "," << c.top);
    g.clearDevice();
    g.setTextJustify(c.h, c.v);
    g.outTextXY(100, 100, "MMM");
    const Pixels ink = inked(g);
    ASSERT_FALSE(ink.empty());
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    for (auto [x, y] : ink) {
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    // The ink may stay up to two columns inside the box, as a glyph need not fill its cell, but it
    // may not leave the box on any side.
    EXPECT_GE(minX, c.left);
    EXPECT_LE(minX, c.left + 2);
    EXPECT_LE(maxX, c.left + 23);
    EXPECT_GE(maxX, c.left + 21);
    EXPECT_GE(minY, c.top);
    EXPECT_LE(maxY, c.top + 7);
    EXPECT_GE(maxY - minY, 4);  // capitals several rows high
  }
}

TEST_F(GraphTest, OutTextAdvancesThePositionOnlyWhenLeftJustified) {
  g.moveTo(10, 10);
  g.outText("ab");
  // Two characters of 8 pixels each: 10 + 16 = 26.
  EXPECT_EQ(g.getX(), 26);
  g.setTextJustify(HJust::Center, VJust::Top);
  g.outText("ab");
  EXPECT_EQ(g.getX(), 26);
}

TEST(GraphMode, EnteringResetsTheStateAndLeavingReturnsToText) {
  auto backend = std::make_unique<HeadlessBackend>();
  // Graph takes over the pointer, but the object stays where it is, so this reference is good for
  // reading the counters as long as g lives.
  HeadlessBackend& b = *backend;
  Graph g(std::move(backend), GraphConfig{320, 200});
  EXPECT_EQ(std::pair(g.maxX(), g.maxY()), std::pair(319, 199));
  ASSERT_TRUE(g.enterGraphics());
  g.setColor(colour::Red);
  g.setWriteMode(WriteMode::Xor);
  g.setLineStyle(LineStyle::Dotted);
  g.setViewport(10, 10, 20, 20);
  g.line(0, 0, 5, 5);
  g.waitingForInput();
  g.leaveGraphics();
  // Leaving a second time, already in text mode, must not reach the backend again; closes stays at
  // 1.
  g.leaveGraphics();
  EXPECT_EQ(b.closes, 1);
  EXPECT_EQ(b.waits, 1);
  ASSERT_TRUE(g.enterGraphics());
  EXPECT_EQ(b.opens, 2);
  EXPECT_TRUE(inked(g).empty());
  EXPECT_EQ(g.color(), colour::White);
  EXPECT_EQ(g.writeMode(), WriteMode::Copy);
  EXPECT_EQ(g.lineStyle(), LineStyle::Solid);
  // Column 300 lies far outside the viewport set before, which ended at 20.
  g.line(0, 0, 300, 0);
  EXPECT_EQ(g.canvas().at(300, 0), colour::White);  // full-screen viewport again
}

TEST(GraphMode, FailedStartGivesAnErrorText) {
  Graph g(std::make_unique<HeadlessBackend>("kein Bildschirm"));
  EXPECT_FALSE(g.enterGraphics());
  EXPECT_FALSE(g.inGraphics());
  EXPECT_NE(g.errorText().find("kein Bildschirm"), std::string::npos);
}

TEST(GraphText, MissingFontDrawsNothingButKeepsTheMetrics) {
  // With no backend the graphics still start and draw on the canvas. The width comes from the
  // fixed cell, 5 * 8 = 40, so layouts hold even when the font cannot be loaded.
  Graph g(nullptr, GraphConfig{64, 32, "/nonexistent/font.ttf"});
  ASSERT_TRUE(g.enterGraphics());
  g.outTextXY(0, 0, "Hallo");
  EXPECT_TRUE(inked(g).empty());
  EXPECT_EQ(g.textWidth("Hallo"), 40);
}

}  // namespace
}  // namespace kit
