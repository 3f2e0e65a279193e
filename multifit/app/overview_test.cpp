// The overview: mapping, circles of the decays, the rubber band and its step.
#include "multifit/app/overview.h"

#include <gtest/gtest.h>

#include "kit/graph/png_backend.h"
#include "kit/session.h"
#include "testsupport/testfiles.h"

namespace multifit {
namespace {

TEST(Overview, MappingAndBack) {
  const OverviewMap m{OverviewWindow{}, 639, 479};  // ln p 1.4 .. 6.7, T 230 .. 440
  EXPECT_EQ(m.X(std::exp(1.4f)), 0);
  EXPECT_EQ(m.X(std::exp(6.7f)), 639);
  EXPECT_EQ(m.Y(440), 0);  // higher temperatures at the top
  EXPECT_EQ(m.Y(230), 479);
  EXPECT_EQ(m.Y(335), 240);  // round(239.5)
  const SelectionWindow s{96, 104, 298, 305};
  const Frame f = FrameOf(m, s);
  EXPECT_LT(f.left, f.right);
  EXPECT_LT(f.top, f.bottom);
  const SelectionWindow back = WindowOf(m, f);
  EXPECT_NEAR(back.pLow, 96, 1.0);
  EXPECT_NEAR(back.Thigh, 305, 0.5);
}

// Held keys accelerate the rectangle, the step decays while no key comes.
TEST(Overview, RubberBandStep) {
  RubberBand b(Frame{10, 20, 30, 40});
  b.Key(kit::extKey(kit::ext::Right));
  EXPECT_EQ(b.frame, (Frame{32, 20, 52, 40}));
  EXPECT_EQ(b.n, 24);  // round((22 + 1) * 0.9999) + 1
  kit::Key shiftUp = kit::extKey(kit::ext::Up);
  shiftUp.shift = true;
  b.Key(shiftUp);  // resizes: only the bottom edge moves
  EXPECT_EQ(b.frame, (Frame{32, 20, 52, 16}));
  b.Key(kit::charKey('x'));  // any other key counts too, without moving
  EXPECT_EQ(b.frame, (Frame{32, 20, 52, 16}));
  EXPECT_EQ(b.n, 26);
  RubberBand idle(Frame{});
  for (int i = 0; i < 10000; ++i) idle.Idle();  // ten seconds of polls without a key
  EXPECT_NEAR(idle.s, 22 * std::exp(-1.0f), 0.05);
  EXPECT_EQ(idle.n, 9);
}

// Circles for the decays with p > 0 at their places; the rectangle is moved and resized with
// the keys, erased at the end, and gives the selection window.
TEST(Overview, CirclesAndRubberBandRun) {
  testing::WriteDecayFile("o.dec", {{1, 100, 300}, {2, 20, 250}, {3, 0, 300}, {4, -5, 400}});
  common::DecReader dec([](common::DecMsg, std::string_view) {});
  dec.Open("o.dec");
  ASSERT_TRUE(dec.isOpen());
  CurveMemory mem;
  kit::Session s(": <Right> <Right> <S-Down> <Enter>\n");
  kit::Graph g;
  ASSERT_TRUE(RunOverview(g, s.keys(), dec, mem));
  EXPECT_FALSE(g.inGraphics());
  const OverviewMap m{OverviewWindow{}, g.maxX(), g.maxY()};
  const kit::Canvas& c = g.canvas();
  auto circleAt = [&c](int x, int y) { return c.at(x + 2, y) == 15 && c.at(x - 2, y) == 15 && c.at(x, y) == 0; };
  EXPECT_TRUE(circleAt(m.X(100), m.Y(300)));
  EXPECT_TRUE(circleAt(m.X(20), m.Y(250)));
  int lit = 0;
  for (uint8_t px : c.pixels()) lit += px != 0;
  EXPECT_EQ(lit, 2 * 12);  // two circles of radius 2 and nothing else (the rectangle erased)
  Frame f = FrameOf(m, SelectionWindow{});
  f.left += 22 + 24;
  f.right += 22 + 24;
  f.bottom += 25;
  const SelectionWindow w = WindowOf(m, f);
  EXPECT_FLOAT_EQ(mem.selection.pLow, w.pLow);
  EXPECT_FLOAT_EQ(mem.selection.pHigh, w.pHigh);
  EXPECT_FLOAT_EQ(mem.selection.Tlow, w.Tlow);
  EXPECT_FLOAT_EQ(mem.selection.Thigh, w.Thigh);
  EXPECT_GT(mem.selection.pLow, 96.0f);
  EXPECT_LT(mem.selection.Tlow, 298.0f);
}


// Without a display (pictures saved as files) the bounds are told as text while the window
// moves, and the accepted rectangle stays in the picture saved at the end.
TEST(Overview, WithoutADisplayTheBoundsAreToldAndTheAcceptedWindowSaved) {
  testing::WriteDecayFile("o.dec", {{1, 100, 300}});
  common::DecReader dec([](common::DecMsg, std::string_view) {});
  dec.Open("o.dec");
  CurveMemory mem;
  kit::Session s(": <Right> <S-Down> <Enter>\n");
  std::vector<std::string> saved;
  kit::Graph g(std::make_unique<kit::PngBackend>("plots", nullptr,
                                                 [&saved](const std::string& path, std::string_view, std::string*) {
                                                   saved.push_back(path);
                                                   return true;
                                                 }));
  std::vector<std::string> told;
  ASSERT_TRUE(RunOverview(g, s.keys(), dec, mem, [&told](const std::string& l) { told.push_back(l); }));
  ASSERT_EQ(told.size(), 3u);  // at the start and after each of the two keys
  const OverviewMap m{OverviewWindow{}, g.maxX(), g.maxY()};
  EXPECT_EQ(told.front(), BoundsText(WindowOf(m, FrameOf(m, SelectionWindow{}))));  // to a pixel
  EXPECT_EQ(told.back(), BoundsText(mem.selection));
  EXPECT_EQ(BoundsText(SelectionWindow{}), "Fenster: pLow 96  pHigh 104 mbar   Tlow 298  Thigh 305 K");
  // The first picture when it waited for keys, the last with the accepted rectangle in it.
  ASSERT_EQ(saved.size(), 2u);
  int lit = 0;
  for (uint8_t px : g.canvas().pixels()) lit += px != 0;
  EXPECT_GT(lit, 12);  // more than the circle
}

}  // namespace
}  // namespace multifit
