/*
 * Draws the marked curves as data in overlapping bands, with model lines on top that follow a
 * running fit. DrawAllCurves must succeed first: it places the bands and draws the data once, and
 * the later calls rely on its bands and its drawn flag. Each fit step then only exchanges the
 * lines, which are kept per curve as last drawn so that exclusive-or can remove them without
 * touching the data. Closing the plot can lead on to the weighted residuals before text mode
 * returns.
 */
#include "multifit/app/multiplot.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "common/format.h"
#include "kinetics/kinmodel.h"

namespace multifit {

namespace {

using plotcore::colour::LightGrey;
using plotcore::colour::LightRed;
using plotcore::colour::White;
using plotcore::colour::Yellow;

size_t At(int i) { return static_cast<size_t>(i); }

// Counts significant digits, not decimals: with 4 digits 12.3456 becomes 12.35 and 123456 becomes
// 1.235e+05.
std::string Number(double v, int digits = 4) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

}  // namespace

kit::Caption MultiPlot::Caption(const CurveMemory& mem) const {
  int drawn = 0;
  float L = 0;
  for (int c = 1; c <= mem.curveCount; ++c) {
    if (!mem.curve(c).toBeDrawn) continue;
    ++drawn;
    L = mem.curve(c).decay.dwellTime;
  }
  // The dwell time is that of the last drawn curve, and without one the width is 0. For 0.1 ms per
  // raw channel, a last channel end of 1000 and a spread of 2 the picture is 50 ms wide.
  const double width = 1e3 * L * l_.chanEnd[At(l_.lastChan)] / c_.spreizung;  // ms
  kit::Caption cap;
  cap.lines.push_back("multifit   " + std::to_string(drawn) + " Kurven ('D'), von oben in Listenfolge");
  // The ranges are natural logarithms, so 6.91 reads as 3 decades.
  auto decades = [](float ln) { return Number(ln / plotcore::kLn10, 3); };
  cap.lines.push_back("Bildbreite 0.." + Number(width) + " ms; log. Achse " + decades(c_.logRange) +
                      " Dekaden, pro Kurve " + decades(c_.bandRange) + ", Versatz " + decades(c_.curveOffset));
  cap.legend = {{LightRed, "Daten im Fitfenster"},
                {LightGrey, "Daten außerhalb"},
                {plotcore::colour::LightBlue, "Komponenten, Untergrund"},
                {LightRed, "negative Amplitude"},
                // Lines are drawn in exclusive-or: a blue line on red data shows magenta.
                {kit::colour::Magenta, "blaue Linie auf roten Daten"}};
  return cap;
}

std::optional<long double> KFitAmplitude(const CurveEntry& e) {
  if (e.inKFit) return e.kFitAmp;
  // A positive singleChi2 marks an individual fit; the sum of its two amplitudes then serves as
  // the single amplitude of the kFit model.
  if (e.singleChi2 > 0) return e.curveParams[kI1] + e.curveParams[kI2];
  return std::nullopt;
}

long double ChannelIntegral(long double A1, long double L1, long double A2, long double L2, long double t0,
                            long double t1) {
  long double y = 0;
  for (auto [A, L] : {std::pair{A1, L1}, std::pair{A2, L2}}) {
    if (A == 0) continue;
    // A zero rate is a constant: the general formula below would divide by zero, so its limit A *
    // (t1 - t0) is used.
    if (L == 0) {
      y += A * (t1 - t0);
      continue;
    }
    const long double e0 = std::exp(-L * t0);
    if (e0 < 1e-4L) continue;
    // For A = 1000, L = 100 and the interval 0 to 0.01 s this is 10 * (1 - 0.368), about 6.32.
    y += A / L * (e0 - std::exp(-L * t1));
  }
  return y;
}

// All slots are cleared first, so a curve no longer marked keeps no band, and no line of an
// earlier picture is "erased" onto the new one, which in exclusive-or would draw it.
void MultiPlot::PlaceBands(const CurveMemory& mem) {
  const float maxY = static_cast<float>(g_.maxY());
  int placed = 0;  // bands placed so far, shown or not
  for (int c = 0; c < kCurveSlots; ++c) {
    bands_[At(c)] = Band{};
    for (auto& l : lines_[At(c)]) l = plotcore::CompLine{};
  }
  for (int c = 1; c <= mem.curveCount; ++c) {
    const CurveEntry& e = mem.curve(c);
    if (!e.toBeDrawn) continue;
    // The k-th band starts k offsets down (a product, so that twelve offsets of 1/12 are 1).
    const float top = static_cast<float>(placed) * c_.curveOffset / c_.logRange;
    ++placed;
    // With a range of 8, an offset of 1 and a band range of 4, the third curve runs from 0.25 to
    // 0.75 of the height, and the seventh is cut off at the bottom edge. The ninth would start at
    // 1.0 and stays hidden, as do those after it.
    if (top < 1.0f) {
      const float bottom = std::fmin(top + c_.bandRange / c_.logRange, 1.0f);
      Band& b = bands_[At(c)];
      b.shown = true;
      b.top = plotcore::Pix(maxY * top);
      b.bottom = plotcore::Pix(maxY * bottom);
      b.lnTop = plotcore::LnTop(l_.chanEnd.data(), e.decay.signal.data(), e.decay.dwellTime, l_.firstChan,
                                l_.lastChan, 0.1f);
    }
  }
}

// Each curve has its own top value but shares the full log range over the full screen height, the
// same scale PlaceBands uses for the band heights. A decade is therefore equally tall in every
// band.
plotcore::LogAxis MultiPlot::Axis(int c) const { return {bands_[At(c)].lnTop, c_.logRange, g_.maxY()}; }

// With a spread of 2 only the first half of the decay fits the width: raw channel 250 of 1000 on a
// maxX of 639 lands at 319.5 before rounding.
int MultiPlot::X(float rawChannel) const {
  const float last = static_cast<float>(l_.chanEnd[At(l_.lastChan)]);
  return plotcore::Pix(rawChannel / last * c_.spreizung * static_cast<float>(g_.maxX()));
}

void MultiPlot::Draw(const plotcore::CompLine& l) {
  g_.setColor(l.colour);
  g_.line(0, l.y0, g_.maxX(), l.y1);
}

// Expects exclusive-or mode, which DrawCurve sets before its call and leaves on for RedrawModels.
void MultiPlot::Lines(const CurveEntry& e, int c, const long double* params, long double x,
                      std::optional<long double> ug) {
  const Band& b = bands_[At(c)];
  g_.setViewport(0, b.top, g_.maxX(), b.bottom, true);
  auto& saved = lines_[At(c)];
  // Erasing needs the same viewport and the same end points as the drawing did. Each slot is then
  // emptied, so a component without a line this time leaves nothing to erase at the next step.
  for (auto& s : saved) {
    if (s.colour >= 0) Draw(s);  // exclusive-or: erases it
    s = plotcore::CompLine{};
  }
  const kinetics::Exponentials ex = kinetics::CurveExponentials(params, x, e.decay.cReakt, e.decay.cScav);
  const plotcore::LogAxis ax = Axis(c);
  // Raw channels across the full screen width, the inverse of the scaling in X, so that lines and
  // data share one time axis.
  const float span = static_cast<float>(l_.chanEnd[At(l_.lastChan)]) / c_.spreizung;
  const float L = e.decay.dwellTime;
  if (auto l = plotcore::ComponentLine(ax, static_cast<float>(ex.A1), static_cast<float>(ex.L1), span, L)) saved[0] = *l;
  if (auto l = plotcore::ComponentLine(ax, static_cast<float>(ex.A2), static_cast<float>(ex.L2), span, L)) saved[1] = *l;
  if (ug) {
    if (auto l = plotcore::BackgroundLine(ax, static_cast<float>(*ug))) saved[2] = *l;
  }
  for (const auto& s : saved)
    if (s.colour >= 0) Draw(s);
}

// Plots the count rate per channel at the middle of the channel. The start of a channel is the end
// of the one before, so firstChan must be at least 1.
void MultiPlot::DrawCurve(const CurveEntry& e, int c, const long double* params) {
  const Band& b = bands_[At(c)];
  g_.setViewport(0, b.top, g_.maxX(), b.bottom, true);
  g_.setWriteMode(kit::WriteMode::Copy);
  const common::DecayRecord& d = e.decay;
  const plotcore::LogAxis ax = Axis(c);
  auto inside = [&e](int i) { return i >= e.fitFrom && i <= e.fitTo; };
  g_.setColor(e.fitFrom > l_.firstChan ? LightGrey : LightRed);
  for (int i = l_.firstChan; i <= l_.lastChan; ++i) {
    const int16_t t0 = l_.chanEnd[At(i - 1)], t1 = l_.chanEnd[At(i)];
    const int x = X(static_cast<float>(t0 + t1) / 2.0f);
    // A channel without counts lies far below its band, where the clipping drops it.
    const float lnv = d.signal[At(i)] > 0
                          ? std::log(d.signal[At(i)] / (static_cast<float>(t1 - t0) * d.dwellTime))
                          : b.lnTop - 1.5f * c_.bandRange;
    const int y = ax.Y(lnv);
    if (i == l_.firstChan) {
      g_.moveTo(x, y);
      continue;
    }
    // The first half of each segment keeps the colour of the previous channel and the second half
    // takes that of this one, so the colour changes midway between two points.
    g_.lineRel((x - g_.getX()) / 2, (y - g_.getY()) / 2);
    g_.setColor(inside(i) ? LightRed : LightGrey);
    g_.lineTo(x, y);
  }
  g_.setWriteMode(kit::WriteMode::Xor);
  Lines(e, c, params, e.curveParams[kI1] + e.curveParams[kI2], std::nullopt);
}

bool MultiPlot::DrawAllCurves(const CurveMemory& mem, const long double* params) {
  // Cleared first, so that after a failed start RedrawModels and ClosePlot do nothing.
  drawn_ = false;
  if (!g_.enterGraphics()) return false;
  drawn_ = true;
  g_.setCaption(Caption(mem));
  PlaceBands(mem);
  for (int c = 1; c <= mem.curveCount; ++c)
    if (bands_[At(c)].shown) DrawCurve(mem.curve(c), c, params);
  g_.present();
  return true;
}

// In a kFit the parameters are shared, so a step changes the lines of every shown curve; in other
// modes only the curve being fitted is redrawn, with its amplitude and background taken straight
// from the parameters.
void MultiPlot::RedrawModels(const CurveMemory& mem, const long double* params, uint8_t fitMode, int curve) {
  if (!drawn_ || !g_.inGraphics()) return;
  const bool kFit = fitMode == kModeKFit;
  for (int c = 1; c <= mem.curveCount; ++c) {
    const CurveEntry& e = mem.curve(c);
    if (!bands_[At(c)].shown || !e.toBeDrawn || (!kFit && c != curve)) continue;
    if (kFit) {
      // A curve outside this kFit has no amplitude in it: it keeps the one it was drawn with.
      const long double x = TakesPart(e) ? params[AmplitudeEntry(c)] : e.curveParams[kI1] + e.curveParams[kI2];
      Lines(e, c, params, x, std::nullopt);
    } else {
      Lines(e, c, params, params[kinetics::kAmplitude], params[kinetics::kBackground]);
    }
  }
  g_.present();
}

void MultiPlot::ClosePlot(const CurveMemory& mem, const ParamState& ps) {
  if (!drawn_ || !g_.inGraphics()) return;
  // Drawing the lines left the viewport on a single band; the prompt needs the whole screen.
  g_.setViewport(0, 0, g_.maxX(), g_.maxY(), true);
  g_.setColor(Yellow);
  g_.outTextXY(g_.maxX() / 2, g_.textHeight("R"), "'r' or 'RETURN'");
  g_.waitingForInput("weiter mit r (Residuen) oder Enter");
  const kit::Key k = in_.ReadKey();
  if (!k.extended() && k.ch == 'r') ShowResiduals(mem, ps);
  // Later progress calls are ignored until the curves are drawn again.
  drawn_ = false;
  g_.leaveGraphics();
}

// Picks the model by the last fit mode: the shared parameters with the curve's own amplitude for a
// kFit, the curve's own amplitudes and rates for an eFit. Any other mode shows nothing.
void MultiPlot::ShowResiduals(const CurveMemory& mem, const ParamState& ps) {
  if (!g_.inGraphics()) return;
  const int maxX = g_.maxX(), maxY = g_.maxY();
  const int first = l_.firstChan, last = l_.lastChan;
  for (int c = 1; c <= mem.curveCount; ++c) {
    const CurveEntry& e = mem.curve(c);
    long double A1 = 0, L1 = 0, A2 = 0, L2 = 0;
    long double bg = 0;  // the curve's own background of a kFit that fitted one (counts/s)
    if (ps.fitMode == kModeKFit) {
      if (!ps.kFitValid || !(e.toBeFitted || e.toBeDrawn)) continue;
      const std::optional<long double> x = KFitAmplitude(e);
      if (!x) continue;  // no amplitude of its own: no model to compare with
      const kinetics::Exponentials ex = kinetics::CurveExponentials(ps.params.data(), *x, e.decay.cReakt, e.decay.cScav);
      A1 = ex.A1, L1 = ex.L1, A2 = ex.A2, L2 = ex.L2;
      // An amplitude borrowed from the individual fit has no kFit background to go with it.
      if (e.inKFit) bg = e.kFitBg;
    } else if (ps.fitMode == kModeEFit) {
      // Written as a negation so that a NaN chi2 is skipped too.
      if (!e.toBeFitted || !(e.singleChi2 > 0)) continue;
      A1 = e.curveParams[kI1], L1 = e.curveParams[kW1], A2 = e.curveParams[kI2], L2 = e.curveParams[kW2];
    } else {
      continue;
    }
    g_.setViewport(0, 0, maxX, maxY, true);
    g_.clearDevice();
    kit::Caption cap;
    cap.lines.push_back("multifit   Residuen " + common::FormatDecayId(e.decay.diskNr, e.decay.mrNr) +
                        (ps.fitMode == kModeKFit ? " (kFit)" : " (eFit)") + ", gewichtet");
    cap.lines.push_back("1 Standardabweichung = 1/20 der Bildhöhe");
    cap.legend = {{LightRed, "im Fitfenster"}, {LightGrey, "außerhalb"}, {Yellow, "Nulllinie"}};
    g_.setCaption(cap);
    g_.setWriteMode(kit::WriteMode::Copy);  // the polyline's corners must not erase each other
    g_.setColor(Yellow);
    g_.outTextXY(maxX / 2, g_.textHeight("R"), common::FormatDecayId(e.decay.diskNr, e.decay.mrNr));
    g_.line(0, maxY / 2, maxX, maxY / 2);
    const long double L = e.decay.dwellTime;
    for (int i = first; i <= last; ++i) {
      long double m = ChannelIntegral(A1, L1, A2, L2, l_.chanEnd[At(i - 1)] * L, l_.chanEnd[At(i)] * L);
      if (bg != 0) m += (l_.chanEnd[At(i)] - l_.chanEnd[At(i - 1)]) * L * bg;
      // The product is formed in long long to keep it out of int range, and a single channel goes
      // to column 0 instead of dividing by zero.
      const int x = last > first ? static_cast<int>(static_cast<long long>(maxX) * (i - first) / (last - first)) : 0;
      // The root of the weight turns the difference into standard deviations. A signal of 120
      // against a model of 100 with weight 0.01 is 2 of them, drawn at 0.4 of the height, above
      // the zero line at 0.5. Beyond 10 the point leaves the screen.
      const long double v =
          (0.5L - (e.decay.signal[At(i)] - m) * std::sqrt(static_cast<long double>(e.decay.weight[At(i)])) * 0.05L) *
          maxY;
      const int y = plotcore::Pix(static_cast<float>(v));
      if (i == first) {
        g_.moveTo(x, y);
        continue;
      }
      // A segment is red only when both its ends lie in the fit window: with fitFrom 4 the first
      // red one runs from channel 4 to 5.
      g_.setColor(e.fitFrom < i && i <= e.fitTo ? LightRed : LightGrey);
      g_.lineTo(x, y);
    }
    g_.waitingForInput("weiter mit Enter");
    in_.WaitLine();
  }
  g_.setColor(White);
  g_.setViewport(0, 0, maxX, maxY, true);
}

}  // namespace multifit
