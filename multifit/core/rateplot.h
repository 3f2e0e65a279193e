// The pseudo-first-order plot of a class, as kinetics papers show it: each curve's eFit decay
// rates w1 and w2 (with error bars from their standard errors) against its reactant
// concentration, one colour per scavenger concentration, and the kFit model's two rates as
// lines over the concentration range for each scavenger concentration; axes with ticks and
// units, a legend, and a caption with the class window and the fitted rate parameters.
//
//   figure::Figure f = multifit::RatePlot(core.mem, core.ps, "Klasse 1");
//   renderer.Png(f, bytes, why);     // figure/cairo.h
#pragma once
#include <string>
#include <vector>

#include "figure/figure.h"
#include "multifit/curves/curves.h"
#include "multifit/curves/fitdriver.h"

namespace multifit {

// The scavenger concentrations of a class: curves within 10 % (or 1e9/cm^3) of a group's
// lowest value share it. Group g holds the mean concentration; group(c) is curve c's group.
struct ScavengerGroups {
  std::vector<double> mean;
  std::vector<int> ofCurve;  // index c (1..curveCount); entry 0 unused
};
ScavengerGroups GroupByScavenger(const CurveMemory& mem);

inline constexpr double kPlotWidth = 800, kPlotHeight = 600;
// Line widths that tell the parts apart (also in the SVG): data error bars, model lines, axes.
inline constexpr double kErrorBarWidth = 1.0, kModelWidth = 1.75, kAxisWidth = 1.25;

figure::Figure RatePlot(const CurveMemory& mem, const ParamState& ps, const std::string& title);

// Colour of group g.
figure::Colour GroupColour(int g);

}  // namespace multifit
