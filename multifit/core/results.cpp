/*
 * Flattens the state the fits leave in CurveMemory, CurveEntry and ParamState into one row struct
 * per class or curve, and holds the column tables that turn such a row into CSV cells. The two
 * Make functions copy or compute the values and set flags such as valid, eFitted, inKFit and
 * withBg; the column functions read only the finished row. Where a flag says that a value does not
 * exist, the cell stays empty, so a missing result cannot be mistaken for a measured 0. Rows have
 * to be made while the memory and the parameters still hold the class in question.
 */
#include "multifit/core/results.h"

#include "common/decaycsv.h"
#include "kinetics/kinmodel.h"

namespace multifit {

namespace {

using common::CsvCell;
using common::FloatAsDecimal;

CsvCell Int(int64_t n) { return n; }
// A standard error counts as known only above 0. The default -1 of the row structs, a 0 and a NaN
// all fail the comparison and give an empty cell.
CsvCell Error(long double e) { return e > 0 ? common::Real(e) : CsvCell{}; }
// Removes every trailing CR and LF, so "text\r\n" becomes "text"; line breaks inside the text
// stay.
std::string WithoutLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

using K = ClassResult;
// k is the parameter number 1 to 7, the index into p, flags and sigma alike; entry 0 has no
// column.
template <size_t k>
CsvCell Rate(const K& r) { return r.valid ? common::Real(r.p[k]) : CsvCell{}; }
// A parameter held fixed in the kFit has no error of its own, so its flag must be set as well as
// valid.
template <size_t k>
CsvCell RateError(const K& r) { return r.valid && r.flags[k] ? Error(r.kFit.sigma[k]) : CsvCell{}; }
// Written even without a valid kFit, since the flags are settings and not results.
template <size_t k>
CsvCell RateFree(const K& r) { return Int(r.flags[k] ? 1 : 0); }

// The order here is the order of the columns. Curve count, degrees of freedom and status need only
// a kFit that ran, while rates and chi2 need a converged one, so a failed kFit still shows what it
// was given and why it stopped.
constexpr common::CsvColumn<K> kClass[] = {
    {"file", [](const K& r) -> CsvCell { return r.file; }},
    {"class", [](const K& r) { return Int(r.classNo); }},
    {"pLow_mbar", [](const K& r) -> CsvCell { return FloatAsDecimal(r.window.pLow); }},
    {"pHigh_mbar", [](const K& r) -> CsvCell { return FloatAsDecimal(r.window.pHigh); }},
    {"TLow_K", [](const K& r) -> CsvCell { return FloatAsDecimal(r.window.Tlow); }},
    {"THigh_K", [](const K& r) -> CsvCell { return FloatAsDecimal(r.window.Thigh); }},
    {"p_mbar", [](const K& r) -> CsvCell { return FloatAsDecimal(r.stats.meanP); }},
    {"T_K", [](const K& r) -> CsvCell { return FloatAsDecimal(r.stats.meanT); }},
    {"curves", [](const K& r) { return Int(r.curves); }},
    {"kFitCurves", [](const K& r) { return r.kFit.ran ? Int(r.kFit.curves) : CsvCell{}; }},
    {"a0_per_s", Rate<1>}, {"a0_err_per_s", RateError<1>}, {"a0_free", RateFree<1>},
    {"k1_cm3_per_s", Rate<2>}, {"k1_err_cm3_per_s", RateError<2>}, {"k1_free", RateFree<2>},
    {"aS_cm3_per_s", Rate<3>}, {"aS_err_cm3_per_s", RateError<3>}, {"aS_free", RateFree<3>},
    {"K23_cm3", Rate<4>}, {"K23_err_cm3", RateError<4>}, {"K23_free", RateFree<4>},
    {"k3_per_s", Rate<5>}, {"k3_err_per_s", RateError<5>}, {"k3_free", RateFree<5>},
    {"dS_cm3_per_s", Rate<6>}, {"dS_err_cm3_per_s", RateError<6>}, {"dS_free", RateFree<6>},
    {"dR_cm3_per_s", Rate<7>}, {"dR_err_cm3_per_s", RateError<7>}, {"dR_free", RateFree<7>},
    {"chi2", [](const K& r) { return r.valid ? common::Real(r.kFit.chi2) : CsvCell{}; }},
    {"dof", [](const K& r) { return r.kFit.ran ? Int(r.kFit.dof) : CsvCell{}; }},
    {"status", [](const K& r) -> CsvCell {
       // Three cases: no kFit ran, it ran and left no message (reported as converged), or its
       // message without the line end.
       if (!r.kFit.ran) return std::string("no kFit");
       return r.kFit.message.empty() ? std::string("converged") : WithoutLineEnd(r.kFit.message);
     }},
};

using C = CurveResult;
template <size_t i>
CsvCell EFit(const C& r) { return r.eFitted ? common::Real(r.eFit[i]) : CsvCell{}; }
// j is 0 for the error of w1 and 1 for that of w2, unlike i above, which is a curve parameter
// index.
template <size_t j>
CsvCell EFitRateError(const C& r) { return r.eFitted ? Error(r.eFitRateErr[j]) : CsvCell{}; }
CsvCell KFit(const C& r, long double v) { return r.inKFit ? common::Real(v) : CsvCell{}; }

// Kept apart from kCurveFit so that the shared decay columns can stand between the two.
constexpr std::array<common::CsvColumn<C>, 2> kCurveFirst = {{
    {"file", [](const C& r) -> CsvCell { return r.file; }},
    {"class", [](const C& r) { return Int(r.classNo); }},
}};
// The size is spelled out, so a new column needs the 22 raised too; a list longer than the size
// does not compile.
constexpr std::array<common::CsvColumn<C>, 22> kCurveFit = {{
    {"fitFrom", [](const C& r) { return Int(r.fitFrom); }},
    {"fitTo", [](const C& r) { return Int(r.fitTo); }},
    {"tFrom_s", [](const C& r) { return CsvCell{r.tFrom}; }},
    {"tTo_s", [](const C& r) { return CsvCell{r.tTo}; }},
    // The curve's own eFit.
    {"a_per_s", EFit<kA>},
    {"bc_per_s2", EFit<kBc>},
    {"d_per_s", EFit<kD>},
    {"I1_counts_per_s", EFit<kI1>},
    {"w1_per_s", EFit<kW1>},
    {"w1_err_per_s", EFitRateError<0>},
    {"I2_counts_per_s", EFit<kI2>},
    {"w2_per_s", EFit<kW2>},
    {"w2_err_per_s", EFitRateError<1>},
    {"eFit_chi2", [](const C& r) { return r.eFitted ? common::Real(r.eFitChi2) : CsvCell{}; }},
    // The class's kFit at the curve's concentrations.
    {"amp_counts_per_s", [](const C& r) { return KFit(r, r.amp); }},
    {"amp_err_counts_per_s", [](const C& r) { return r.inKFit ? Error(r.ampErr) : CsvCell{}; }},
    {"kFit_w1_per_s", [](const C& r) { return KFit(r, r.kFitW1); }},
    {"kFit_w2_per_s", [](const C& r) { return KFit(r, r.kFitW2); }},
    {"kFit_chi2", [](const C& r) { return KFit(r, r.kFitChi2); }},
    {"inKFit", [](const C& r) { return Int(r.inKFit ? 1 : 0); }},
    // The curve's background in a kFit with a background per curve (empty without one).
    {"kFit_bg_counts_per_s", [](const C& r) { return r.withBg ? KFit(r, r.bg) : CsvCell{}; }},
    {"kFit_bg_err_counts_per_s", [](const C& r) { return r.withBg && r.inKFit ? Error(r.bgErr) : CsvCell{}; }},
}};
constexpr auto kCurve = common::Concat(kCurveFirst, common::DecayColumns<C>(), kCurveFit);

}  // namespace

// The extern declarations in the header give these const spans external linkage. They only view
// the arrays above, which live as long as the program.
const std::span<const common::CsvColumn<ClassResult>> kClassColumns(kClass);
const std::span<const common::CsvColumn<CurveResult>> kCurveColumns(kCurve);

ClassResult MakeClassResult(const std::string& file, int classNo, const CurveMemory& mem, const ParamState& ps) {
  ClassResult r;
  r.file = file;
  r.classNo = classNo;
  r.window = mem.selection;
  r.stats = mem.stats;
  r.curves = mem.curveCount;
  r.kFit = ps.lastKFit;
  r.valid = ps.kFitValid;
  // Copies only the shared rate parameters; the entries of params after them belong to curves by
  // list position. p has 8 slots, so kRates may not exceed 7.
  for (size_t k = 1; k <= size_t{kinetics::kRates}; ++k) r.p[k] = ps.params[k];
  r.flags = ps.kFitFlags();
  return r;
}

CurveResult MakeCurveResult(const std::string& file, int classNo, const CurveEntry& e,
                            const common::ChannelLayout& layout, const ParamState& ps) {
  CurveResult r;
  r.file = file;
  r.classNo = classNo;
  r.rec = e.decay;
  r.fitFrom = e.fitFrom;
  r.fitTo = e.fitTo;
  const double dwell = FloatAsDecimal(e.decay.dwellTime);
  // Channels count from 1, and the window starts where the channel before fitFrom ends. With
  // fitFrom 11 and fitTo 20 the times come from chanEnd[10] and chanEnd[20], which spans ten
  // channels. fitFrom must be at least 1, or the index wraps.
  r.tFrom = dwell * layout.chanEnd[static_cast<size_t>(e.fitFrom - 1)];
  r.tTo = dwell * layout.chanEnd[static_cast<size_t>(e.fitTo)];
  // A chi-square above 0 marks a curve that has eFit values. They are copied either way, and the
  // columns check this flag.
  r.eFitted = e.singleChi2 > 0;
  r.eFit = e.curveParams;
  r.eFitRateErr = e.eFitRateErr;
  r.eFitChi2 = e.singleChi2;
  // The curve's own mark is not enough: without a valid kFit in ps the fields below keep their
  // defaults and their cells stay empty.
  r.inKFit = ps.kFitValid && e.inKFit;
  if (r.inKFit) {
    r.amp = e.kFitAmp;
    r.ampErr = e.kFitAmpErr;
    // The model's rates are not stored with the curve but computed again from the shared
    // parameters and its two concentrations, so ps must still hold the parameters of that kFit.
    const kinetics::Exponentials x = kinetics::CurveExponentials(ps.params.data(), e.kFitAmp, e.decay.cReakt, e.decay.cScav);
    r.kFitW1 = x.L1;
    r.kFitW2 = x.L2;
    r.kFitChi2 = e.globalChi2;
    r.withBg = ps.lastKFit.bgPerCurve;
    r.bg = e.kFitBg;
    r.bgErr = e.kFitBgErr;
  }
  return r;
}

}  // namespace multifit
