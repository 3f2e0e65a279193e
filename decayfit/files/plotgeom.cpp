/*
 * Computes the log plot as points and segments in pixels from a DecayView. PlotAxes comes first:
 * it fixes the top of the scale and the last channel once, and the other functions take their
 * mappings from it, so trace, model curve and lines fit together. Residuals has a linear scale of
 * its own. The axes copy only the pointers to T and y, so the caller's arrays must outlive them.
 */
#include "decayfit/files/plotgeom.h"

#include <cmath>

namespace decayfit {

float LnTop(const DecayView& d) { return plotcore::LnTop(d.T, d.y, d.L, d.firstChan, d.lastChan, 0.5f); }

// With no channels tLast_ is 1, which gives X a divisor even before a decay is read.
PlotAxes::PlotAxes(const DecayView& d, const DisplayConsts& c, int maxX, int maxY)
    : d_(d), c_(c), maxX_(maxX), maxY_(maxY), lnTop_(LnTop(d)),
      tLast_(d.lastChan >= 1 ? static_cast<float>(d.T[d.lastChan]) : 1.0f) {}

int PlotAxes::YLn(float lnv) const { return logAxis().Y(lnv); }

int PlotAxes::Y(float v) const { return YLn(std::log(v)); }

// The last channel lands at spreizung screen widths. With spreizung 4 and maxX 639 that is column
// 2556, so the screen shows the first quarter of the channel range.
int PlotAxes::X(float channel) const { return Pix(channel / tLast_ * c_.spreizung * static_cast<float>(maxX_)); }

int PlotAxes::LineEndX() const { return Pix(static_cast<float>(maxX_) * c_.spreizung); }

std::vector<Segment> WindowLimitLines(const PlotAxes& ax) {
  const DecayView& d = ax.data();
  std::vector<Segment> out;
  auto vertical = [&](int x) { out.push_back({{x, 0}, {x, ax.maxY()}, colour::LightGreen}); };
  // Bin i reaches from T[i-1] to T[i], so the window starts at the T value before winFirst and
  // ends at that of winLast.
  if (d.winFirst > d.firstChan) vertical(ax.X(d.T[d.winFirst - 1]));
  if (d.winLast < d.lastChan) vertical(ax.X(d.T[d.winLast]));
  return out;
}

std::vector<Segment> DecayTrace(const PlotAxes& ax) {
  const DecayView& d = ax.data();
  std::vector<Segment> out;
  if (d.lastChan < d.firstChan || !(d.L > 0)) return out;
  auto colourOf = [&](int i) { return (i >= d.winFirst && i <= d.winLast) ? colour::Red : colour::LightGrey; };
  auto pointOf = [&](int i) {
    int x = ax.X(static_cast<float>(d.T[i] + d.T[i - 1]) / 2.0f);
    // A bin without positive counts has no logarithm. It is put half a plot height below the
    // bottom edge, so the trace runs off the screen there instead of breaking.
    float lnv = d.y[i] > 0 ? std::log(BinRate(d, i)) : ax.lnTop() - 1.5f * ax.consts().logRange;
    return Point{x, ax.YLn(lnv)};
  };
  Point prev = pointOf(d.firstChan);
  int current = colourOf(d.firstChan);
  for (int i = d.firstChan + 1; i <= d.lastChan; ++i) {
    Point p = pointOf(i);
    // Both halves share this point, so they meet without a gap although the integer division
    // truncates. The colour changes here.
    Point mid{prev.x + (p.x - prev.x) / 2, prev.y + (p.y - prev.y) / 2};
    out.push_back({prev, mid, current});
    current = colourOf(i);
    out.push_back({mid, p, current});
    prev = p;
  }
  return out;
}

std::optional<CompLine> ComponentLine(const PlotAxes& ax, float A, float k) {
  const DecayView& d = ax.data();
  const float tLast = d.lastChan >= 1 ? static_cast<float>(d.T[d.lastChan]) : 0.0f;
  return plotcore::ComponentLine(ax.logAxis(), A, k, tLast, d.L);
}

std::optional<CompLine> BackgroundLine(const PlotAxes& ax, float ug) { return plotcore::BackgroundLine(ax.logAxis(), ug); }

std::vector<Point> ModelCurve(const PlotAxes& ax, const std::vector<float>& v) {
  const DecayView& d = ax.data();
  std::vector<Point> out;
  // Ends with the shorter of bins and model values, so a short v gives a short curve.
  for (int i = d.firstChan; i <= d.lastChan && static_cast<size_t>(i - d.firstChan) < v.size(); ++i) {
    float val = v[static_cast<size_t>(i - d.firstChan)];
    out.push_back({ax.X(d.T[i]), ax.YLn(val > 0 ? std::log(val) : -99.0f)});
  }
  return out;
}

// The result is a divisor, so it must not be 0; hence the fallbacks.
float ResidualScale(const DecayView& d) {
  if (d.lastChan >= 2 && d.y[2] != 0) return d.y[2];
  float big = 0;
  for (int i = d.firstChan; i <= d.lastChan; ++i) big = std::fmax(big, std::fabs(d.y[i]));
  return big > 0 ? big : 1.0f;
}

ResidualPlot Residuals(const PlotAxes& ax, const std::vector<long double>& m) {
  const DecayView& d = ax.data();
  const DisplayConsts& c = ax.consts();
  const float maxX = static_cast<float>(ax.maxX()), maxY = static_cast<float>(ax.maxY());
  ResidualPlot r;
  r.viewBottom = Pix(2.0f * c.residualHalf * maxY);
  int zeroY = Pix(maxY * c.residualHalf);
  r.zeroLine = {{ax.maxX(), zeroY}, {Pix(maxX * c.residualStart), zeroY}, colour::Yellow};
  // Without a decay the plot still has its viewport and zero line.
  if (d.lastChan < 1) return r;
  const float scale = ResidualScale(d);
  const float tLast = static_cast<float>(d.T[d.lastChan]);
  for (int i = d.firstChan; i <= d.lastChan && static_cast<size_t>(i - d.firstChan) < m.size(); ++i) {
    float centre = static_cast<float>(d.T[i] + d.T[i - 1]) / 2.0f;
    float x = ((1.0f - c.residualStart) * centre / tLast + c.residualStart) * maxX;
    // Subtracted in long double and narrowed afterwards, so that a small difference of two large
    // values keeps its digits.
    float res = static_cast<float>(static_cast<long double>(d.y[i]) - m[static_cast<size_t>(i - d.firstChan)]);
    // Rows count downwards, so a positive residual lies above the zero line. With residualHalf
    // 0.3, residualNorm 0.5 and scale 50, a residual of 25 gives 0.3 - 0.25 = 0.05 of the screen
    // height.
    float y = (c.residualHalf - res * c.residualNorm / scale) * maxY;
    r.points.push_back({Pix(x), Pix(y)});
  }
  return r;
}

}  // namespace decayfit
