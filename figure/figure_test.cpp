/*
 * Tests the axis ticks and the cairo renderer without any picture files. One figure is drawn in
 * both formats: the PNG is decoded again from memory to check its size and single pixels, and the
 * SVG is searched as text for stroke and fill colours. The calls go straight to the cairo
 * renderer, not through the plugin.
 */
#include "figure/figure.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <regex>

#include "figure/cairo.h"

namespace figure {
namespace {

// For 0 to 8.2 with count 4 the raw step is 2.05; step 2 gives 4.1 intervals, nearer to 4 than
// steps 1, 5 or 10, so the ticks end at 8. An empty range and an infinite end give no ticks.
TEST(NiceTicks, RoundValuesCoveringTheRange) {
  const struct {
    double lo, hi;
    int count;
    std::vector<double> ticks;
  } cases[] = {
      {0, 10, 5, {0, 2, 4, 6, 8, 10}},
      {0, 8.2, 4, {0, 2, 4, 6, 8}},
      {-0.3, 0.7, 5, {-0.2, 0, 0.2, 0.4, 0.6}},
      {0, 530, 5, {0, 100, 200, 300, 400, 500}},
      {3, 3, 5, {}},
      {0, 1e300 * 1e300, 5, {}},
  };
  for (const auto& c : cases) {
    const std::vector<double> t = NiceTicks(c.lo, c.hi, c.count);
    ASSERT_EQ(t.size(), c.ticks.size()) << c.lo << ".." << c.hi;
    for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.ticks[i], 1e-12) << c.lo << ".." << c.hi;
  }
}

// Feeds cairo from a string; the closure pairs the string with the read position. A request past
// the end is an error, as cairo expects the full length.
cairo_status_t Read(void* closure, unsigned char* data, unsigned int length) {
  auto* s = static_cast<std::pair<const std::string*, size_t>*>(closure);
  if (s->second + length > s->first->size()) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(s->first->data() + s->second, length, data);
  s->second += length;
  return CAIRO_STATUS_SUCCESS;
}

// A figure of two lines, three markers and a text: the PNG has the figure's size and the
// drawing's colours; the SVG holds one path per line and per marker.
TEST(CairoRenderer, PngAndSvgOfAFigure) {
  Figure f{.width = 200, .height = 100};
  f.lines.push_back({.points = {{10, 10}, {190, 90}}, .colour = {1, 0, 0}, .width = 2});
  f.lines.push_back({.points = {{10, 90}, {100, 50}, {190, 10}}, .colour = {0, 0, 1}, .dash = Dash::Dashed});
  for (double x : {50.0, 100.0, 150.0})
    f.markers.push_back({.at = {x, 50}, .shape = x == 100 ? Shape::Square : Shape::Circle, .colour = {0, 0.5, 0}});
  f.texts.push_back({.x = 100, .y = 95, .text = "[O₂] / 10¹² cm⁻³", .size = 9, .align = Align::Centre});
  CairoRenderer r;
  std::string png, svg, why;
  ASSERT_TRUE(r.Png(f, png, why)) << why;
  // The first byte of a PNG signature is not a letter, so the comparison starts at the second.
  ASSERT_EQ(png.substr(1, 3), "PNG");
  std::pair<const std::string*, size_t> in{&png, 0};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(Read, &in);
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(s), 200);
  EXPECT_EQ(cairo_image_surface_get_height(s), 100);
  const unsigned char* px = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  // Rows are stride bytes apart and pixels four bytes. The mask drops the top byte, leaving red,
  // green and blue.
  auto at = [&](int x, int y) { return *reinterpret_cast<const uint32_t*>(px + y * stride + 4 * x) & 0xffffff; };
  EXPECT_EQ(at(2, 2), 0xffffffu);            // white ground
  // Markers are drawn after lines, so the square hides the crossing of both lines here; green 0.5
  // becomes 0x80.
  EXPECT_EQ(at(100, 50), 0x008000u);         // the square marker
  EXPECT_EQ(at(55, 32) >> 16, 0xffu);        // on the red line
  cairo_surface_destroy(s);

  ASSERT_TRUE(r.Svg(f, svg, why)) << why;
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  const auto count = [&](const std::string& pattern) {
    const std::regex re(pattern);
    return std::distance(std::sregex_iterator(svg.begin(), svg.end(), re), std::sregex_iterator());
  };
  EXPECT_EQ(count("stroke:rgb\\(100%,0%,0%\\)"), 1);
  EXPECT_EQ(count("stroke:rgb\\(0%,0%,100%\\)"), 1);
  // The pattern leaves the decimals of 50% open, as 0.5 may be written with a rounding remainder.
  EXPECT_EQ(count("fill:rgb\\(0%,50[0-9.]*%,0%\\)"), 3);
}

}  // namespace
}  // namespace figure
