// Geometry of the log plot as plain data: pixel mappings, the decay trace with its half-segment
// colouring, window limits, component and background lines, model curve and residual points.
// Drawing these on the graphics layer is plot.h; everything here is testable without a canvas.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "decayfit/files/decayview.h"
#include "decayfit/files/display.h"

namespace decayfit {

struct Point { int x = 0, y = 0; };
struct Segment { Point a, b; int colour = 0; };

class PlotAxes {
 public:
  PlotAxes(const DecayView& d, const DisplayConsts& c, int maxX, int maxY);
  int Y(float v) const;         // count rate -> row; v <= 0 is not handled here
  int YLn(float lnv) const;     // natural log of a count rate -> row
  int X(float channel) const;   // channel position -> column
  int LineEndX() const;         // right end of component and background lines
  float lnTop() const { return lnTop_; }
  float lnBottom() const { return lnTop_ - c_.logRange; }
  plotcore::LogAxis logAxis() const { return {lnTop_, c_.logRange, maxY_}; }
  int maxX() const { return maxX_; }
  int maxY() const { return maxY_; }
  const DecayView& data() const { return d_; }
  const DisplayConsts& consts() const { return c_; }

 private:
  DecayView d_;
  DisplayConsts c_;
  int maxX_, maxY_;
  float lnTop_;
  float tLast_;
};

// Top of the plot: ln(y[1]/L) + 0.5; when bin 1 has no counts, one decade above the largest
// positive bin rate; 0.5 when there is none.
float LnTop(const DecayView& d);

// Green vertical lines at the fit-window limits, only where the window is narrower than the data.
std::vector<Segment> WindowLimitLines(const PlotAxes& ax);
// The decay polyline: each half-segment in the colour of its nearer bin (red inside the fit
// window, grey outside).
std::vector<Segment> DecayTrace(const PlotAxes& ax);

// Line of a component with amplitude A and rate k; none for A = 0 or a fall of 20000 pixels or more.
std::optional<CompLine> ComponentLine(const PlotAxes& ax, float A, float k);
// Horizontal background line; none for ug = 0.
std::optional<CompLine> BackgroundLine(const PlotAxes& ax, float ug);

// Model curve through the bin ends; v[i] = model count rate at L*T[i], i = firstChan..lastChan.
std::vector<Point> ModelCurve(const PlotAxes& ax, const std::vector<float>& v);

struct ResidualPlot {
  int viewBottom = 0;  // viewport (0,0)-(maxX, viewBottom)
  Segment zeroLine;
  std::vector<Point> points;
};
// Residual window; m[i - firstChan] = bin model value of bin i. The residuals are divided by y[2];
// when that is 0 (or missing), by the largest |y| of the decay, or 1 when all are 0.
ResidualPlot Residuals(const PlotAxes& ax, const std::vector<long double>& m);
float ResidualScale(const DecayView& d);

}  // namespace decayfit
