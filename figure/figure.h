// A figure for papers as a display list: lines, markers and texts in figure coordinates (points,
// x to the right, y downwards), drawn by a vector renderer (figure/cairo.h writes PNG and SVG).
// Building a figure needs no graphics library, so the programs lay it out and test it without one.
//
//   figure::Figure f{.width = 640, .height = 480};
//   f.lines.push_back({.points = {{10, 10}, {100, 50}}, .width = 1.5});
//   f.texts.push_back({.x = 320, .y = 20, .text = "Title", .size = 14, .align = figure::Align::Centre});
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace figure {

struct Colour {
  double r = 0, g = 0, b = 0;  // 0..1
  bool operator==(const Colour&) const = default;
};
inline constexpr Colour kBlack{0, 0, 0};
inline constexpr Colour kGrey{0.6, 0.6, 0.6};

using Point = std::pair<double, double>;

enum class Dash { Solid, Dashed };
struct Line {
  std::vector<Point> points{};  // a polyline
  Colour colour = kBlack;
  double width = 1;
  Dash dash = Dash::Solid;
};

enum class Shape { Circle, Square };
struct Marker {
  Point at{};
  Shape shape = Shape::Circle;
  Colour colour = kBlack;
  double size = 6;  // width
};

enum class Align { Left, Centre, Right };
struct Text {
  double x = 0, y = 0;  // baseline point
  std::string text{};   // UTF-8
  double size = 10;
  Align align = Align::Left;
  bool upright = false;  // turned a quarter left (a y axis label)
  Colour colour = kBlack;
};

struct Figure {
  double width = 640, height = 480;
  std::vector<Line> lines{};  // drawn first
  std::vector<Marker> markers{};
  std::vector<Text> texts{};
};

// Draws figures into files' bytes; false and why on failure.
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual bool Png(const Figure& f, std::string& bytes, std::string& why) = 0;
  virtual bool Svg(const Figure& f, std::string& bytes, std::string& why) = 0;
};

// Ticks for an axis from lo to hi: about `count` round values (1, 2 or 5 times a power of ten).
std::vector<double> NiceTicks(double lo, double hi, int count);

}  // namespace figure
