/*
 * Collects one fit into a DecayResult and defines the CSV columns that such a result is written
 * with. MakeDecayResult copies the record, window and status, and adds chi-square, values and
 * errors only for a converged run. The column table then reads everything from the result alone,
 * so a failed fit still gives a full row, with its message as status.
 */
#include "decayfit/results.h"

#include <cmath>

#include "decayfit/decaymodel.h"

namespace decayfit {

namespace {

using common::CsvCell;
using common::FloatAsDecimal;
using R = DecayResult;

CsvCell Text(const std::string& s) { return s; }
CsvCell Int(int64_t n) { return n; }
CsvCell Float(float f) { return FloatAsDecimal(f); }

// Fit messages end in "\r\n", which would break the status cell over two lines; a text of line
// ends alone becomes empty.
std::string WithoutLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Value and error of parameter j.
template <size_t j>
CsvCell Value(const R& r) { return common::Real(r.value[j]); }
// The parameter number is a template argument, so Value<3> and Error<3> are separate functions
// without state and fit the constant table like the lambdas.
template <size_t j>
CsvCell Error(const R& r) { return common::Real(r.error[j]); }

// The order here is the order of the columns. Odd parameter numbers are amplitudes and even ones
// rates, so component 2 uses 3 and 4; 7 is the background. Bin numbers of 0 and a missing dof give
// empty cells.
constexpr common::CsvColumn<R> kColumns[] = {
    {"file", [](const R& r) { return Text(r.file); }},
    {"disk", [](const R& r) { return Int(r.rec.diskNr); }},
    {"MR", [](const R& r) { return Int(r.rec.mrNr); }},
    {"p_mbar", [](const R& r) { return Float(r.rec.pZelle); }},
    {"T_K", [](const R& r) { return Float(r.rec.TZelle); }},
    {"gasInert", [](const R& r) { return Text(r.rec.nameInert); }},
    {"cInert_per_cm3", [](const R& r) { return Float(r.rec.cInert); }},
    {"gasOHq", [](const R& r) { return Text(r.rec.nameOHq); }},
    {"cOHq_per_cm3", [](const R& r) { return Float(r.rec.cOHq); }},
    {"gasReakt", [](const R& r) { return Text(r.rec.nameReakt); }},
    {"cReakt_per_cm3", [](const R& r) { return Float(r.rec.cReakt); }},
    {"gasScav", [](const R& r) { return Text(r.rec.nameScav); }},
    {"cScav_per_cm3", [](const R& r) { return Float(r.rec.cScav); }},
    {"gasReakt3", [](const R& r) { return Text(r.rec.nameReakt3); }},
    {"cReakt3_per_cm3", [](const R& r) { return Float(r.rec.cReakt3); }},
    {"sweeps", [](const R& r) { return Int(r.rec.sweeps); }},
    {"dwell_s", [](const R& r) { return Float(r.rec.dwellTime); }},
    {"bgRate_counts_per_s", [](const R& r) { return Float(r.rec.bgRate); }},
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
};

}  // namespace

// Only a view, valid throughout the program because the array is static.
const std::span<const common::CsvColumn<DecayResult>> kDecayColumns(kColumns);

DecayResult MakeDecayResult(const std::string& file, const common::DecayRecord& rec,
                            const common::ChannelLayout& layout, FitContext& fc, const std::string& message) {
  DecayResult r;
  r.file = file;
  r.rec = rec;
  r.firstBin = fc.firstBin;
  r.lastBin = fc.lastBin;
  // Converted as for the dwell_s column, so the times in a row agree with the dwell time beside
  // them.
  const double dwell = common::FloatAsDecimal(rec.dwellTime);  // the decay file's dwell time
  // The window starts where the bin before it ends. firstBin must be at least 1, since 0 would
  // wrap to a huge index.
  r.tFrom = dwell * layout.chanEnd[static_cast<size_t>(fc.firstBin - 1)];
  r.tTo = dwell * layout.chanEnd[static_cast<size_t>(fc.lastBin)];
  const fitcore::FitState& s = fc.fitter().state();
  // Bins minus free parameters: bins 1 to 61 with 3 free give 58. An unusable window leaves dof
  // empty.
  if (fc.WindowUsable()) r.dof = fc.lastBin - fc.firstBin + 1 - s.nFree;
  r.status = fc.gefittet ? kStatusConverged : WithoutLineEnd(message);
  // Stops here so that the parameters of a failed run do not enter the table as results.
  if (!fc.gefittet) return r;
  r.chi2 = s.chi2;
  for (int j = 1; j <= kParams; ++j) {
    const size_t u = static_cast<size_t>(j);
    r.value[u] = s.params[u];
    const long double var = s.trial(j, j);
    // Fixed parameters and variances that are not positive keep the initial error, which also
    // keeps the root from a negative argument.
    if (fc.errorsOk && s.freigabe[u] != 0 && var > 0) r.error[u] = std::sqrt(var);
  }
  return r;
}

}  // namespace decayfit
