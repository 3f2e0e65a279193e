// The fits of the Python module, run as the batch modes run them, so that their numbers are
// the programs' own bits.
//
//   pyfpk::DecayFitResult r = pyfpk::FitOneDecay(decay, opts);   // decayfit --batch on one decay
//   if (r.converged) Use(r.value[2], r.error[2]);                 // w1 and its standard error
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "python/decays.h"

namespace pyfpk {

struct DecayFitOptions {
  std::optional<std::array<long double, 8>> start;  // p[1..7]; else decayfit's start point
  std::optional<std::array<bool, 8>> free;          // flags[1..7]; else decayfit's
  float tAnfMs = 2, tEndeMs = 9999;                 // fit window in ms
};

struct DecayFitResult {
  std::array<double, 8> value{};  // p[1..7]: I1, w1, I2, w2, I3, w3, ug
  std::array<double, 8> error{};  // standard errors; NaN for fixed parameters and without errors
  std::array<bool, 8> free{};
  std::array<std::array<double, 8>, 8> covariance{};  // 1..7 in full order; 0 for fixed ones
  double chi2 = 0;
  int dof = 0;              // bins of the window minus free parameters
  int firstBin = 0, lastBin = 0;
  bool converged = false;
  bool errorsOk = false;    // the covariance gave standard errors
  std::string status;       // "converged" or the fit's message
  std::string resultLine;   // the line decayfit --batch prints for the decay
};

// Fits the decay as decayfit --batch does (its background is not subtracted from the caller's
// decay).
DecayFitResult FitOneDecay(const Decay& d, const DecayFitOptions& o);

}  // namespace pyfpk
