// The kinetic fit of the Python module: a list of decays loaded as one pT class and fitted by
// multifit's own driver, with the rows of multifit --batch's CSV tables as results.
//
//   pyfpk::ClassFitOptions o;                 // window, start point, steps as multifit --batch
//   pyfpk::ClassFitResult r = pyfpk::FitClass(decays, o);
//   if (r.cls.valid) Use(r.cls.p[2], r.cls.kFit.sigma[2]);   // k1 and its standard error
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "multifit/core/batch.h"
#include "multifit/core/files.h"
#include "multifit/fit/kfitout.h"
#include "multifit/core/results.h"
#include "python/decays.h"

namespace pyfpk {

struct ClassFitOptions {
  std::optional<multifit::SelectionWindow> window;  // else every decay given
  multifit::StartPoint start;                       // rate parameters and kFit flags
  std::vector<multifit::BatchStep> steps{multifit::BatchStep::EFit, multifit::BatchStep::KFit};
  bool bgPerCurve = false;  // the kFit fits a background per curve
};

struct ClassFitResult {
  multifit::ClassResult cls;                   // the row of multifit --batch --csv
  std::vector<multifit::CurveResult> curves;   // the rows of --csv-curves
  multifit::RateCovariance cov;                // of the last converged kFit
  std::vector<multifit::FitOutcome> outcomes;  // one per step
  int leftOut = 0;      // decays inside the window beyond a class's 69 curves
  std::string screen;   // what the fits showed (the dump's lines)
};

// Throws std::invalid_argument when the decays have different channel layouts or none lies
// inside the window.
ClassFitResult FitClass(const std::vector<Decay>& decays, const ClassFitOptions& o);

}  // namespace pyfpk
