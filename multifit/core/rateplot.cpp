/*
 * Turns the curves in memory and the last kFit into a figure of decay rates against reactant
 * concentration. Curves are first sorted into groups of similar scavenger concentration, and the
 * group index then picks the colour of data, model lines and legend entries alike. The order of
 * steps matters: the data fix the x range, the model is sampled over that range and may raise the
 * top of the y range, and only then are axes, lines and marks converted to figure points. Legend,
 * title and caption follow below and beside the plot area.
 */
#include "multifit/core/rateplot.h"

#include <algorithm>
#include <cmath>

#include "common/format.h"
#include "kinetics/kinmodel.h"
#include "multifit/curves/rates.h"

namespace multifit {

namespace {

using figure::Align;
using figure::Colour;
using figure::Point;

// Plot area in figure points.
constexpr double kLeft = 80, kRight = 590, kTop = 50, kBottom = 450;
constexpr int kModelSamples = 200;

// A value as the tables show it: "2.5E15", "99.94(20)".
std::string Shown(long double v, long double err) { return common::Trim(common::FormatValueError(v, err)); }

// Ticks from lo (at most 0) to at least hi, and the axis's ends (the outer ticks).
std::vector<double> AxisTicks(double lo, double hi, double& start, double& end) {
  // Written as a negated comparison so that a NaN also lands here. With no curves, or all of them
  // at zero concentration, hi becomes 1 and the axis keeps a length to divide by.
  if (!(hi > 0) || !std::isfinite(hi)) hi = 1;
  if (!(lo < 0) || !std::isfinite(lo)) lo = 0;
  std::vector<double> t = figure::NiceTicks(lo, hi, 5);
  // The step below needs two ticks, so a shorter list is replaced by the two ends.
  if (t.size() < 2) t = {lo, hi};
  // The outer ticks must enclose the data, so whole steps are added at either end: ticks 0, 2, 4,
  // 6, 8 for a hi of 9.7 gain a 10. The 1e-9 tolerance keeps rounding from adding a needless step.
  const double step = t[1] - t[0];
  while (t.front() > lo + std::fabs(lo) * 1e-9) t.insert(t.begin(), t.front() - step);
  while (t.back() < hi * (1 - 1e-9)) t.push_back(t.back() + step);
  start = t.front();
  end = t.back();
  return t;
}

// %g drops trailing zeros and keeps six significant digits, so 0.5 stays "0.5" and 1000000 becomes
// "1e+06".
std::string TickText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Linear map from data values to figure points. Figure y grows downwards, hence the subtraction
// from kBottom. On an x axis from 0 to 40, x = 10 gives 80 + 510 * 0.25 = 207.5. Start and end
// must differ, or At divides by zero.
struct Axes {
  double xStart = 0, xEnd = 1, yStart = 0, yEnd = 1;
  Point At(double x, double y) const {
    return {kLeft + (kRight - kLeft) * (x - xStart) / (xEnd - xStart), kBottom - (kBottom - kTop) * (y - yStart) / (yEnd - yStart)};
  }
};

void DrawAxes(figure::Figure& f, const Axes& a, const std::vector<double>& xt, const std::vector<double>& yt,
              const std::string& xLabel) {
  // The first corner is repeated at the end to close the frame.
  f.lines.push_back({.points = {{kLeft, kTop}, {kLeft, kBottom}, {kRight, kBottom}, {kRight, kTop}, {kLeft, kTop}},
                     .width = kAxisWidth});
  for (double x : xt) {
    const double px = a.At(x, a.yStart).first;
    f.lines.push_back({.points = {{px, kBottom}, {px, kBottom - 6}}, .width = kAxisWidth});
    f.texts.push_back({.x = px, .y = kBottom + 16, .text = TickText(x), .size = 11, .align = Align::Centre});
  }
  for (double y : yt) {
    const double py = a.At(a.xStart, y).second;
    f.lines.push_back({.points = {{kLeft, py}, {kLeft + 6, py}}, .width = kAxisWidth});
    f.texts.push_back({.x = kLeft - 6, .y = py + 4, .text = TickText(y), .size = 11, .align = Align::Right});
  }
  f.texts.push_back({.x = (kLeft + kRight) / 2, .y = kBottom + 36, .text = xLabel, .size = 12, .align = Align::Centre});
  f.texts.push_back({.x = kLeft - 48, .y = (kTop + kBottom) / 2, .text = "decay rate w / s⁻¹", .size = 12,
                     .align = Align::Centre, .upright = true});
}

// The caption's text on the rate parameters. Without a valid kFit it is the message of the one
// that ran, or "no kFit". Otherwise an error is shown only for a parameter whose flag is set and
// whose sigma is above 0; one with its flag clear is marked as fixed. The units are indexed from 1
// like the parameters, so kRates must not exceed 7.
std::string RateCaption(const ParamState& ps) {
  const KFitSummary& k = ps.lastKFit;
  if (!ps.kFitValid) return k.ran ? "kFit: " + common::Trim(k.message) : "no kFit";
  static const char* const units[8] = {"", "s⁻¹", "cm³ s⁻¹", "cm³ s⁻¹", "cm³", "s⁻¹", "cm³ s⁻¹", "cm³ s⁻¹"};
  const FlagSet& flags = ps.kFitFlags();
  std::string out = "kFit:";
  for (size_t j = 1; j <= size_t{kinetics::kRates}; ++j) {
    const long double e = k.sigma[j];
    out += std::string(j == 1 ? " " : ", ") + kRateLabels[j] + " = ";
    out += (flags[j] && e > 0 ? Shown(ps.params[j], e) : Shown(ps.params[j], 0)) + " " + units[j];
    if (!flags[j]) out += " (fixed)";
  }
  return out;
}

}  // namespace

// The six colours repeat: group 6 looks like group 0.
figure::Colour GroupColour(int g) {
  static constexpr Colour kColours[] = {{0.12, 0.47, 0.71}, {0.89, 0.40, 0.05}, {0.17, 0.56, 0.17},
                                        {0.80, 0.13, 0.15}, {0.52, 0.34, 0.70}, {0.55, 0.34, 0.29}};
  return kColours[static_cast<size_t>(g) % std::size(kColours)];
}

// Walks the curves in order of scavenger concentration and opens a new group when a value exceeds
// the group's lowest by more than 10 % plus 1e9. Comparing with the lowest, not the previous
// value, keeps a group from creeping upwards: 1e16 and 1.08e16 share one, 1.15e16 starts the next.
// The 1e9 lets values near zero join a group that starts at 0. ofCurve is indexed by curve number
// from 1; its entry 0 is unused.
ScavengerGroups GroupByScavenger(const CurveMemory& mem) {
  ScavengerGroups out;
  out.ofCurve.assign(static_cast<size_t>(mem.curveCount) + 1, 0);
  std::vector<std::pair<double, int>> byS;
  for (int c = 1; c <= mem.curveCount; ++c) byS.push_back({mem.curve(c).decay.cScav, c});
  std::sort(byS.begin(), byS.end());
  std::vector<int> count;
  double first = 0;
  for (const auto& [s, c] : byS) {
    if (out.mean.empty() || s > first * 1.1 + 1e9) {
      first = s;
      out.mean.push_back(0);
      count.push_back(0);
    }
    out.mean.back() += s;
    ++count.back();
    out.ofCurve[static_cast<size_t>(c)] = static_cast<int>(out.mean.size()) - 1;
  }
  // The sums become means here; a group is opened only for a curve that joins it, so no count is
  // 0.
  for (size_t g = 0; g < out.mean.size(); ++g) out.mean[g] /= count[g];
  return out;
}

// Builds the whole figure without changing mem or ps. With no curves it still returns axes, legend
// keys and captions.
figure::Figure RatePlot(const CurveMemory& mem, const ParamState& ps, const std::string& title) {
  figure::Figure f{.width = kPlotWidth, .height = kPlotHeight};
  const ScavengerGroups groups = GroupByScavenger(mem);
  // The data: w1 and (with a second exponential) w2 of every curve its eFit left values for.
  struct DataPoint {
    double R, w, err;
    int group;
    figure::Shape shape;
  };
  std::vector<DataPoint> data;
  double rMax = 0, wMax = 0, wMin = 0;
  for (int c = 1; c <= mem.curveCount; ++c) {
    const CurveEntry& e = mem.curve(c);
    // R is kept in units of 10¹² cm⁻³, as the axis label says: 3e13 becomes 30. The model call
    // below multiplies it back.
    const double R = e.decay.cReakt / 1e12;
    // Taken before the test on singleChi2, so the axis also spans curves that have no eFit values
    // to plot.
    rMax = std::max(rMax, R);
    if (!(e.singleChi2 > 0)) continue;
    const int g = groups.ofCurve[static_cast<size_t>(c)];
    const double w[2] = {static_cast<double>(e.curveParams[kW1]), static_cast<double>(e.curveParams[kW2])};
    for (int j = 0; j < 2; ++j) {
      // A second intensity of exactly 0 means a single exponential, so w2 has nothing to show.
      if (j == 1 && e.curveParams[kI2] == 0) break;
      if (!std::isfinite(w[j])) continue;
      // An error of 0 stands for "none" and later suppresses the bar.
      const double err = e.eFitRateErr[static_cast<size_t>(j)] > 0 ? static_cast<double>(e.eFitRateErr[static_cast<size_t>(j)]) : 0;
      data.push_back({R, w[j], err, g, j == 0 ? figure::Shape::Circle : figure::Shape::Square});
      wMax = std::max(wMax, w[j] + err);
      wMin = std::min(wMin, w[j] - err);  // a degenerate fit may give a negative rate
    }
  }
  Axes a;
  const std::vector<double> xt = AxisTicks(0, rMax, a.xStart, a.xEnd);
  // The model's two rates over the range, for each scavenger concentration.
  std::vector<std::vector<Point>> model[2];
  if (ps.kFitValid) {
    for (double S : groups.mean) {
      for (int j = 0; j < 2; ++j) {
        std::vector<Point> line;
        // From the first R above 0: at R = 0 the model has one exponential, and the fast and the
        // slow rate trade places there.
        for (int i = 1; i <= kModelSamples; ++i) {
          // With xEnd = 40 the samples run from 0.2 to 40 in steps of 0.2.
          const double R = a.xEnd * i / kModelSamples;
          const kinetics::Exponentials x = kinetics::CurveExponentials(ps.params.data(), 1, R * 1e12, S);
          const double L = static_cast<double>(j == 0 ? x.L1 : x.L2);
          // A sample that cannot be used is left out, and the line joins its neighbours directly.
          if (x.fault || !std::isfinite(L) || (j == 1 && x.A2 == 0)) continue;
          line.push_back({R, L});
          wMax = std::max(wMax, L);
        }
        // Pushed even when empty, because the position in model[j] is the group number that
        // selects the colour.
        model[j].push_back(line);
      }
    }
  }
  // Has to wait for the model loop, which may have raised wMax. The 2 % keeps the highest value
  // off the frame.
  const std::vector<double> yt = AxisTicks(wMin, wMax * 1.02, a.yStart, a.yEnd);
  // The first curve's reactant name labels the axis for the whole class.
  std::string xLabel = "[" + (mem.curveCount > 0 ? mem.curve(1).decay.nameReakt : std::string("R")) + "] / 10¹² cm⁻³";
  DrawAxes(f, a, xt, yt, xLabel);

  for (int j = 0; j < 2; ++j) {
    for (size_t g = 0; g < model[j].size(); ++g) {
      std::vector<Point> pts;
      for (const Point& p : model[j][g]) {
        // The line ends at the first point outside the axis. Model rates raise wMax but do not
        // lower wMin, so a line can leave through the bottom.
        if (p.second > a.yEnd || p.second < a.yStart) break;
        pts.push_back(a.At(p.first, p.second));
      }
      f.lines.push_back({.points = pts, .colour = GroupColour(static_cast<int>(g)), .width = kModelWidth,
                         .dash = j == 0 ? figure::Dash::Solid : figure::Dash::Dashed});
    }
  }
  for (const DataPoint& d : data) {
    const Point p = a.At(d.R, d.w);
    if (d.err > 0) {
      const double y0 = a.At(d.R, d.w - d.err).second, y1 = a.At(d.R, d.w + d.err).second, cap = 3;
      // The bar is one unbroken stroke: lower cap, back to the middle, up the stem, then the upper
      // cap.
      f.lines.push_back({.points = {{p.first - cap, y0}, {p.first + cap, y0}, {p.first, y0}, {p.first, y1},
                                    {p.first - cap, y1}, {p.first + cap, y1}},
                         .colour = GroupColour(d.group), .width = kErrorBarWidth});
    }
    f.markers.push_back({.at = p, .shape = d.shape, .colour = GroupColour(d.group), .size = 7});
  }

  // Legend: the scavenger concentrations, then what the marks and lines are.
  const std::string scav = mem.curveCount > 0 ? mem.curve(1).decay.nameScav : std::string("S");
  double y = kTop + 14;
  const double lx = kRight + 18;
  for (size_t g = 0; g < groups.mean.size(); ++g, y += 20) {
    const Colour c = GroupColour(static_cast<int>(g));
    f.lines.push_back({.points = {{lx, y - 4}, {lx + 24, y - 4}}, .colour = c, .width = kModelWidth});
    f.markers.push_back({.at = {lx + 12, y - 4}, .colour = c, .size = 7});
    f.texts.push_back({.x = lx + 32, .y = y, .text = "[" + scav + "] = " + Shown(groups.mean[g], 0) + " cm⁻³", .size = 11});
  }
  y += 10;
  // For a marker entry only the shape counts, for a line entry only the dash.
  const struct {
    const char* text;
    bool marker;
    figure::Shape shape;
    figure::Dash dash;
  } keys[] = {{"w1, eFit", true, figure::Shape::Circle, figure::Dash::Solid},
              {"w2, eFit", true, figure::Shape::Square, figure::Dash::Solid},
              {"w1, kFit model", false, figure::Shape::Circle, figure::Dash::Solid},
              {"w2, kFit model", false, figure::Shape::Circle, figure::Dash::Dashed}};
  for (const auto& k : keys) {
    if (k.marker) f.markers.push_back({.at = {lx + 12, y - 4}, .shape = k.shape, .colour = figure::kBlack, .size = 7});
    else f.lines.push_back({.points = {{lx, y - 4}, {lx + 24, y - 4}}, .width = kModelWidth, .dash = k.dash});
    f.texts.push_back({.x = lx + 32, .y = y, .text = k.text, .size = 11});
    y += 18;
  }

  // Title and caption.
  f.texts.push_back({.x = kPlotWidth / 2, .y = 28, .text = title, .size = 15, .align = Align::Centre});
  const SelectionWindow& w = mem.selection;
  std::string window = "Window p " + Shown(w.pLow, 0) + " – " + Shown(w.pHigh, 0) + " mbar, T " + Shown(w.Tlow, 0) +
                       " – " + Shown(w.Thigh, 0) + " K; mean p " + Shown(mem.stats.meanP, 0) + " mbar, T " +
                       Shown(mem.stats.meanT, 0) + " K; " + std::to_string(mem.curveCount) + " curves";
  if (ps.kFitValid) {
    std::string chi2;
    common::AppendReal(chi2, ps.lastKFit.chi2, 0, 0);
    window += "; kFit χ² " + chi2 + " for " + std::to_string(ps.lastKFit.dof) + " degrees of freedom";
  }
  f.texts.push_back({.x = 20, .y = kBottom + 66, .text = window, .size = 11});
  // The rate parameters, on lines of at most about 100 characters.
  std::string caption = RateCaption(ps), line;
  double cy = kBottom + 86;
  size_t start = 0;
  while (start < caption.size()) {
    size_t end = caption.size();
    if (end - start > 110) {
      // Looks back for the last separator at or before 110 bytes; the superscripts in the units
      // take several bytes each, so the visible line is shorter.
      end = caption.rfind(", ", start + 110);
      // The + 1 keeps the comma on this line, and Trim drops the space that starts the next. A
      // match at or before start would stall the loop, so the whole rest then goes on one line.
      end = end == std::string::npos || end <= start ? caption.size() : end + 1;
    }
    f.texts.push_back({.x = 20, .y = cy, .text = common::Trim(caption.substr(start, end - start)), .size = 11});
    cy += 18;
    start = end;
  }
  return f;
}

}  // namespace multifit
