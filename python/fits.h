// The fits of the Python module, run as the batch modes run them, so that their numbers are
// the programs' own bits.
//
//   pyfpk::DecayFitResult r = pyfpk::FitOneDecay(decay, opts);   // decayfit --batch on one decay
//   if (r.row.status == "converged") Use(*r.row.value[2]);        // w1, as its CSV row has it
#pragma once
#include <array>
#include <optional>
#include <string>

#include "decayfit/core/results.h"
#include "python/decays.h"

namespace pyfpk {

struct DecayFitOptions {
  std::optional<std::array<long double, 8>> start;  // p[1..7]; else decayfit's start point
  std::optional<std::array<bool, 8>> free;          // flags[1..7]; else decayfit's
  float tAnfMs = 2, tEndeMs = 9999;                 // fit window in ms
};

struct DecayFitResult {
  decayfit::DecayResult row;  // the fields of decayfit --batch --csv's row
  std::array<bool, 8> free{};
  bool errorsOk = false;  // the covariance gave standard errors
  std::array<std::array<double, 8>, 8> covariance{};  // 1..7 in full order; 0 for fixed ones, NaN without
  std::string resultLine;  // the line decayfit --batch prints for the decay
};

// Fits the decay as decayfit --batch does (its background is not subtracted from the caller's
// decay).
DecayFitResult FitOneDecay(const Decay& d, const DecayFitOptions& o);

}  // namespace pyfpk
