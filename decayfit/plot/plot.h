// The log plot drawn on the graphics layer: decay and window limits in copy mode, then component
// lines, model curve and residuals in exclusive-or, so drawing a line again erases it.
//
//   FitPlot plot(graph);
//   plot.PlotDecay(view, consts, p);   // p[1..7]
//   plot.RedrawComponents(p);          // progress hook of the fit
//   plot.PlotModelCurve(values);       plot.PlotResiduals(binModel);
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "decayfit/files/plotgeom.h"
#include "kit/graph/graph.h"

namespace decayfit {

// The caption of a saved picture: program and decay, the time spans of the full width and of
// the residual window, the decades of the log axis, and what each colour shows.
kit::Caption PlotCaption(const PlotAxes& ax, const std::string& title);

class FitPlot {
 public:
  explicit FitPlot(kit::Graph& g) : g_(g) {}
  // Enters graphics mode and draws; false (and nothing drawn) when graphics cannot start.
  // title names the decay in the caption of saved pictures (PlotCaption).
  bool PlotDecay(const DecayView& d, const DisplayConsts& c, const long double* p, const std::string& title = {});
  void RedrawComponents(const long double* p);
  void PlotModelCurve(const std::vector<float>& v);       // v[i - firstChan]: model at L*T[i]
  void PlotResiduals(const std::vector<long double>& m);  // m[i - firstChan]: bin model of bin i
  bool active() const { return axes_.has_value() && g_.inGraphics(); }
  const PlotAxes* axes() const { return axes_ ? &*axes_ : nullptr; }

 private:
  void DrawComponents(const long double* p);
  void DrawSaved();
  void Polyline(const std::vector<Point>& pts);

  kit::Graph& g_;
  std::optional<PlotAxes> axes_;
  std::optional<CompLine> saved_[4];  // components 1..3, background at 0
};

}  // namespace decayfit
