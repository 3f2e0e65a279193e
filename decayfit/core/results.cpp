/*
 * Turns one fitted decay into a table row and fixes the order of the table's columns.
 * MakeDecayResult copies what the row needs out of the record, the layout and the FitContext, so
 * the row stays valid when the next decay is loaded. The column functions read nothing but that
 * copy.
 */
#include "decayfit/core/results.h"

#include <cmath>

#include "common/decaycsv.h"
#include "decayfit/model/decaymodel.h"

namespace decayfit {

namespace {

using common::CsvCell;
using R = DecayResult;

CsvCell Text(const std::string& s) { return s; }
// Returning CsvCell gives both branches of the conditional columns below the same type.
CsvCell Int(int64_t n) { return n; }

std::string WithoutLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Value and error of parameter j.
template <size_t j>
CsvCell Value(const R& r) { return common::Real(r.value[j]); }
template <size_t j>
CsvCell Error(const R& r) { return common::Real(r.error[j]); }

constexpr std::array<common::CsvColumn<R>, 1> kFile = {{{"file", [](const R& r) { return Text(r.file); }}}};
// The size must equal the number of entries: a larger one would compile and append
// value-initialised columns.
constexpr std::array<common::CsvColumn<R>, 21> kFit = {{
    {"firstBin", [](const R& r) { return r.firstBin > 0 ? Int(r.firstBin) : CsvCell{}; }},
    {"lastBin", [](const R& r) { return r.lastBin > 0 ? Int(r.lastBin) : CsvCell{}; }},
    {"tFrom_s", [](const R& r) { return CsvCell{r.tFrom}; }},
    {"tTo_s", [](const R& r) { return CsvCell{r.tTo}; }},
    {"I1_counts_per_s", Value<1>},
    {"I1_err_counts_per_s", Error<1>},
    {"w1_per_s", Value<2>},
    {"w1_err_per_s", Error<2>},
    {"I2_counts_per_s", Value<3>},
    {"I2_err_counts_per_s", Error<3>},
    {"w2_per_s", Value<4>},
    {"w2_err_per_s", Error<4>},
    {"I3_counts_per_s", Value<5>},
    {"I3_err_counts_per_s", Error<5>},
    {"w3_per_s", Value<6>},
    {"w3_err_per_s", Error<6>},
    {"ug_counts_per_s", Value<7>},
    {"ug_err_counts_per_s", Error<7>},
    {"chi2", [](const R& r) { return common::Real(r.chi2); }},
    {"dof", [](const R& r) { return r.dof ? Int(*r.dof) : CsvCell{}; }},
    {"status", [](const R& r) { return Text(r.status); }},
}};
constexpr auto kColumns = common::Concat(kFile, common::DecayColumns<R>(), kFit);

}  // namespace

const std::span<const common::CsvColumn<DecayResult>> kDecayColumns(kColumns);

DecayResult MakeDecayResult(const std::string& file, const common::DecayRecord& rec,
                            const common::ChannelLayout& layout, FitContext& fc, const std::string& message) {
  DecayResult r;
  r.file = file;
  r.rec = rec;
  r.firstBin = fc.firstBin;
  r.lastBin = fc.lastBin;
  const double dwell = common::FloatAsDecimal(rec.dwellTime);  // the decay file's dwell time
  // A bin starts where the one before it ends: a window from bin 3 starts at chanEnd[2], and one
  // from bin 1 needs chanEnd[0].
  r.tFrom = dwell * layout.chanEnd[static_cast<size_t>(fc.firstBin - 1)];
  r.tTo = dwell * layout.chanEnd[static_cast<size_t>(fc.lastBin)];
  const fitcore::FitState& s = fc.fitter().state();
  // Both end bins count: bins 1..61 with 3 free parameters give 61 - 3 = 58. This is also set for
  // a fit that ran without converging.
  if (fc.WindowUsable()) r.dof = fc.lastBin - fc.firstBin + 1 - s.nFree;
  r.status = fc.gefittet ? kStatusConverged : WithoutLineEnd(message);
  // The engine still holds numbers after a failed run; leaving here keeps them out of the row.
  if (!fc.gefittet) return r;
  r.chi2 = s.chi2;
  for (int j = 1; j <= kParams; ++j) {
    const size_t u = static_cast<size_t>(j);
    r.value[u] = s.params[u];
    const long double var = s.covariance()(j, j);
    // Unlike FitContext::Values, which reports 0, a missing error stays unset, so it cannot be
    // taken for an exact value.
    if (fc.errorsOk && s.freigabe[u] != 0 && var > 0) r.error[u] = std::sqrt(var);
  }
  return r;
}

}  // namespace decayfit
