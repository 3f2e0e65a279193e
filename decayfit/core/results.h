// The results of decayfit's batch mode as a table for analysis tools: one row per decay with
// the decay's identifier and conditions, the fit window, each parameter with its standard error,
// chi-square, degrees of freedom and the fit's status. The column list kDecayColumns is the one
// place that names the fields (the CSV writer and script bindings take it from here).
//
//   DecayResult r = MakeDecayResult(file, rec, layout, fc, message);
//   common::AppendCsvRow<DecayResult>(csv, kDecayColumns, r);
#pragma once
#include <array>
#include <optional>
#include <span>
#include <string>

#include "common/csv.h"
#include "common/decfile.h"
#include "decayfit/core/fitcontext.h"

namespace decayfit {

inline constexpr const char* kStatusConverged = "converged";

struct DecayResult {
  std::string file;
  common::DecayRecord rec;  // identifier and conditions (after the fit: bgRate with a removed ug)
  int firstBin = 0, lastBin = 0;
  double tFrom = 0, tTo = 0;  // start of the first and end of the last bin of the window, s
  // p[1..7] (counts/s per sweep and 1/s) as the result line gives them, empty when the fit did
  // not converge; errors only for free parameters with a usable covariance.
  std::array<std::optional<long double>, 8> value{}, error{};
  std::optional<long double> chi2;
  std::optional<int> dof;  // bins of the window minus free parameters
  std::string status;      // kStatusConverged or the message of the run
};

// The row of the decay just fitted (message: the run's, empty when it converged).
DecayResult MakeDecayResult(const std::string& file, const common::DecayRecord& rec,
                            const common::ChannelLayout& layout, FitContext& fc, const std::string& message);

extern const std::span<const common::CsvColumn<DecayResult>> kDecayColumns;

}  // namespace decayfit
