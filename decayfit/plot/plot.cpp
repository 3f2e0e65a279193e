/*
 * Draws a decay and its fit on the graphics layer and builds the caption for saved pictures.
 * PlotDecay comes first: it sets up the axes, draws the fixed parts and then switches to
 * exclusive-or for everything that follows. saved_ holds the component lines now on the screen,
 * which RedrawComponents needs to erase them before drawing new ones. The other drawing calls do
 * nothing until PlotDecay has succeeded.
 */
#include "decayfit/plot/plot.h"

#include <cmath>
#include <cstdio>

namespace decayfit {

namespace {

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

}  // namespace

kit::Caption PlotCaption(const PlotAxes& ax, const std::string& title) {
  const DecayView& d = ax.data();
  const DisplayConsts& c = ax.consts();
  // Without bins the span is 0. With L = 0.001 and a last T of 13 it is 13 ms, and a spreizung of
  // 4 leaves 3.25 ms across the screen.
  const double tLast = d.lastChan >= 1 ? 1e3 * d.L * d.T[d.lastChan] : 0;  // ms
  kit::Caption cap;
  cap.lines.push_back("decayfit   Decay " + title);
  cap.lines.push_back("Bildbreite 0.." + Number(tLast / c.spreizung) + " ms;  Residuen (ab " +
                      Number(100 * c.residualStart) + " % der Breite): 0.." + Number(tLast) + " ms");
  // logRange is in natural-log units, so 7 gives 7 / ln 10 = 3.04 decades.
  cap.lines.push_back("log. Achse " + Number(c.logRange / kLn10) + " Dekaden: " + Number(std::exp(ax.lnTop())) +
                      " bis " + Number(std::exp(ax.lnBottom())) + " Counts/s pro Sweep");
  cap.legend = {{colour::Red, "Daten im Fitfenster"},
                {colour::LightGrey, "Daten außerhalb"},
                {colour::LightGreen, "Fenstergrenzen"},
                {colour::Yellow, "Modell"},
                {colour::LightBlue, "Komponenten, Untergrund"},
                {colour::LightRed, "negative Amplitude"},
                {colour::Red, "Residuen", true},
                {colour::Yellow, "ihre Nulllinie", true}};
  return cap;
}

bool FitPlot::PlotDecay(const DecayView& d, const DisplayConsts& c, const long double* p, const std::string& title) {
  // Cleared before graphics start, so that active() is false after a failure and no line of an
  // earlier picture is later "erased" into the new one.
  axes_.reset();
  for (auto& s : saved_) s.reset();
  if (!g_.enterGraphics()) return false;
  axes_.emplace(d, c, g_.maxX(), g_.maxY());
  g_.setCaption(PlotCaption(*axes_, title));
  for (const Segment& s : WindowLimitLines(*axes_)) {
    g_.setColor(s.colour);
    g_.line(s.a.x, s.a.y, s.b.x, s.b.y);
  }
  std::vector<Segment> trace = DecayTrace(*axes_);
  // Only the end point of each segment is used from here on, so a segment has to begin where the
  // one before it ended.
  if (!trace.empty()) g_.moveTo(trace.front().a.x, trace.front().a.y);
  for (const Segment& s : trace) {
    g_.setColor(s.colour);
    g_.lineTo(s.b.x, s.b.y);
  }
  g_.setColor(colour::White);
  g_.setWriteMode(kit::WriteMode::Xor);
  DrawComponents(p);
  return true;
}

void FitPlot::DrawSaved() {
  const int xEnd = axes_->LineEndX();
  for (const auto& s : saved_) {
    if (!s) continue;
    g_.setColor(s->colour);
    g_.line(0, s->y0, xEnd, s->y1);
  }
}

void FitPlot::DrawComponents(const long double* p) {
  for (int c = 1; c <= 3; ++c)
    saved_[c] = ComponentLine(*axes_, static_cast<float>(p[2 * c - 1]), static_cast<float>(p[2 * c]));
  saved_[0] = BackgroundLine(*axes_, static_cast<float>(p[7]));
  // Draws from saved_, so what is on the screen and what the next erase repeats are the same
  // lines.
  DrawSaved();
  g_.present();
}

void FitPlot::RedrawComponents(const long double* p) {
  if (!active()) return;
  // Must run before DrawComponents replaces saved_. The screen is presented only once, after the
  // new lines are drawn.
  DrawSaved();  // exclusive-or: erases the lines drawn last
  DrawComponents(p);
}

// A single point only moves the position and draws no line.
void FitPlot::Polyline(const std::vector<Point>& pts) {
  if (pts.empty()) return;
  g_.moveTo(pts.front().x, pts.front().y);
  for (size_t i = 1; i < pts.size(); ++i) g_.lineTo(pts[i].x, pts[i].y);
}

void FitPlot::PlotModelCurve(const std::vector<float>& v) {
  if (!active()) return;
  g_.setColor(colour::Yellow);
  Polyline(ModelCurve(*axes_, v));
  g_.present();
}

void FitPlot::PlotResiduals(const std::vector<long double>& m) {
  if (!active()) return;
  ResidualPlot r = Residuals(*axes_, m);
  g_.setColor(colour::Yellow);
  g_.setLineStyle(kit::LineStyle::Dotted);
  g_.setViewport(0, 0, g_.maxX(), r.viewBottom, true);
  g_.line(r.zeroLine.a.x, r.zeroLine.a.y, r.zeroLine.b.x, r.zeroLine.b.y);
  g_.setColor(colour::Red);
  Polyline(r.points);
  // DrawSaved sets only the colour, so a dotted style or small viewport left behind would keep it
  // from erasing solid lines completely.
  g_.setColor(colour::White);
  g_.setLineStyle(kit::LineStyle::Solid);
  g_.setViewport(0, 0, g_.maxX(), g_.maxY(), true);
  g_.present();
}

}  // namespace decayfit
