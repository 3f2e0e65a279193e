// The multi-curve plot: every curve marked 'D' in a band of its own, the bands overlapping and
// shifted down curve by curve, each curve on a log rate axis with the lines of its two
// exponential components; the live display of the fits (the lines redrawn in exclusive-or),
// the closing prompt and the weighted residuals, one curve per screen.
//
//   multifit::MultiPlot plot(graph, layout, env.display, io);
//   plot.DrawAllCurves(mem, ps.params.data());          // stays in graphics mode
//   plot.RedrawModels(mem, fitterParams, kModeKFit, 0);  // after a step
//   plot.ClosePlot(mem, ps);                            // "'r' or 'RETURN'", back to text mode
#pragma once
#include <array>
#include <optional>

#include "common/decfile.h"
#include "kit/graph/graph.h"
#include "kit/keycode.h"
#include "multifit/curves/curves.h"
#include "multifit/curves/fitdriver.h"
#include "plotcore/plotrules.h"

namespace multifit {

// The keys the plot waits for.
class PlotInput {
 public:
  virtual ~PlotInput() = default;
  virtual kit::Key ReadKey() = 0;
  virtual void WaitLine() = 0;  // a line of input (Enter)
};

// The amplitude of a curve's kFit model: its own from the last kFit when it took part, else the
// one of its individual fit when it has one, else none.
std::optional<long double> KFitAmplitude(const CurveEntry& e);

// The integral over [t0, t1] of the exponentials (A1, L1) and (A2, L2), counts per sweep; a
// component whose exponential at t0 is below 1e-4 contributes nothing.
long double ChannelIntegral(long double A1, long double L1, long double A2, long double L2, long double t0,
                            long double t1);

class MultiPlot : public FitPlot {
 public:
  MultiPlot(kit::Graph& g, const common::ChannelLayout& l, const plotcore::MultiDisplayConsts& c, PlotInput& in)
      : g_(g), l_(l), c_(c), in_(in) {}

  // Enters graphics mode and draws; false (nothing drawn) when graphics cannot start.
  bool DrawAllCurves(const CurveMemory& mem, const long double* params);
  void RedrawModels(const CurveMemory& mem, const long double* params, uint8_t fitMode, int curve);
  // "'r' or 'RETURN'": 'r' shows the residuals; then text mode.
  void ClosePlot(const CurveMemory& mem, const ParamState& ps);
  void ShowResiduals(const CurveMemory& mem, const ParamState& ps);

  // FitPlot
  void Start(const CurveMemory& mem, const ParamState& ps) override { DrawAllCurves(mem, ps.params.data()); }
  void Progress(const CurveMemory& mem, const long double* params, uint8_t fitMode, int curve) override {
    RedrawModels(mem, params, fitMode, curve);
  }
  void End(const CurveMemory& mem, const ParamState& ps) override { ClosePlot(mem, ps); }

  // The band of a curve (rows of its drawing area) and its lines as last drawn (colour -1: none).
  struct Band {
    bool shown = false;
    int top = 0, bottom = 0;
    float lnTop = 0;
  };
  const Band& band(int c) const { return bands_[static_cast<size_t>(c)]; }
  const plotcore::CompLine& line(int c, int k) const { return lines_[static_cast<size_t>(c)][static_cast<size_t>(k)]; }

 private:
  kit::Caption Caption(const CurveMemory& mem) const;  // under a saved picture
  void PlaceBands(const CurveMemory& mem);
  plotcore::LogAxis Axis(int c) const;
  int X(float rawChannel) const;
  void DrawCurve(const CurveEntry& e, int c, const long double* params);
  // Component lines for the amplitude x (and the background line for ug when drawn): erases
  // what was drawn before, draws and keeps the new lines.
  void Lines(const CurveEntry& e, int c, const long double* params, long double x, std::optional<long double> ug);
  void Draw(const plotcore::CompLine& l);

  kit::Graph& g_;
  const common::ChannelLayout& l_;
  const plotcore::MultiDisplayConsts& c_;
  PlotInput& in_;
  bool drawn_ = false;
  std::array<Band, kCurveSlots> bands_{};
  // Per curve: component 1, component 2, background.
  std::array<std::array<plotcore::CompLine, 3>, kCurveSlots> lines_{};
};

}  // namespace multifit
