// One headless fit of a decay and its results: the fit window, the run with covariance,
// the result line and the subtraction of the fitted background.
#pragma once
#include <cstdint>
#include <string>

#include "common/decfile.h"
#include "decayfit/model/decaymodel.h"
#include "fitcore/lmfit.h"
#include "fitcore/runmessage.h"

namespace decayfit {

// Said on the screen and in the protocol when a converged run has no standard errors.
inline constexpr const char* kMsgNoErrors = "Fehler der Parameter nicht berechenbar";

struct FitWindow {
  int16_t first = 1;
  int16_t last = 62;
  bool usable() const { return last > first; }  // at least two bins
};

// First bin: the first whose end dwellTime*chanEnd[i] is at or after tAnf; last bin: the last
// whose end is not after tEnde. Both stay within firstChan..lastChan.
FitWindow FindFitWindow(const common::ChannelLayout& layout, float dwellTime, float tAnf, float tEnde);

struct FitOutcome {
  fitcore::RunStatus status = fitcore::RunStatus::NotRun;
  std::string message;    // fitcore::RunMessage(status): empty = converged
  bool gefittet = false;  // the run converged
  bool errorsOk = false;  // the covariance gives standard errors (converged runs only)
};

// Builds the order list from freigabe, runs the fit from the parameters in fit.state(), then the
// covariance step, and expands both matrices to full order.
FitOutcome FitDecay(fitcore::Fitter& fit);

// The result line of the last run, without line end: identifier, chi-square, the window, then
// value(error) of amplitude/1000 and rate of each component with amplitude not 0, and ug/1000
// when ug is free or not 0. Errors come from the expanded covariance (0 for fixed parameters,
// and for all when errorsOk is false).
std::string ErgebnisZeile(const common::DecayRecord& rec, const fitcore::FitState& s, FitWindow window,
                          bool errorsOk);

// Removes the background ug = p[7] from every bin firstChan..lastChan in single precision, adds
// it to bgRate and sets p[7] to 0.
void SubtractBackground(common::DecayRecord& rec, const common::ChannelLayout& layout, long double* p);

}  // namespace decayfit
