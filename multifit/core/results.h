// The results of multifit's batch mode as tables for analysis tools: one row per class (the
// window, the curves, the seven rate parameters of the last kFit with standard errors and
// free flags, chi-square, degrees of freedom, status) and one row per curve (its decay's
// conditions and fit window, its eFit's values with the rates' standard errors, its kFit
// amplitude with error and the model's two rates, the chi-squares). kClassColumns and
// kCurveColumns are the one place that names the fields.
//
//   ClassResult c = MakeClassResult(file, n, core.mem, core.ps);
//   common::AppendCsvRow<ClassResult>(csv, kClassColumns, c);
#pragma once
#include <array>
#include <optional>
#include <span>
#include <string>

#include "common/csv.h"
#include "common/decfile.h"
#include "multifit/curves/curves.h"
#include "multifit/curves/fitdriver.h"

namespace multifit {

struct ClassResult {
  std::string file;
  int classNo = 0;  // 1, 2, ... in the run
  SelectionWindow window;
  ClassStats stats;
  int curves = 0;
  KFitSummary kFit;  // ran false: no kFit in the class's steps
  bool valid = false;  // the kFit converged: values exist
  std::array<long double, 8> p{};  // rate parameters 1..7
  FlagSet flags{};                 // the kFit flag set
};

struct CurveResult {
  std::string file;
  int classNo = 0;
  common::DecayRecord rec;
  double tFrom = 0, tTo = 0;  // the curve's fit window, s
  int fitFrom = 0, fitTo = 0;
  bool eFitted = false;  // a converged eFit left its values
  std::array<long double, kCurveParamCount> eFit{};
  std::array<long double, 2> eFitRateErr{-1, -1};
  long double eFitChi2 = 0;
  bool inKFit = false;  // in the class's last converged kFit
  long double amp = 0, ampErr = -1;
  long double kFitW1 = 0, kFitW2 = 0;  // the model's rates at the curve's concentrations
  long double kFitChi2 = 0;
  bool withBg = false;  // the kFit fitted a background per curve
  long double bg = 0, bgErr = -1;
};

ClassResult MakeClassResult(const std::string& file, int classNo, const CurveMemory& mem, const ParamState& ps);
CurveResult MakeCurveResult(const std::string& file, int classNo, const CurveEntry& e,
                            const common::ChannelLayout& layout, const ParamState& ps);

extern const std::span<const common::CsvColumn<ClassResult>> kClassColumns;
extern const std::span<const common::CsvColumn<CurveResult>> kCurveColumns;

}  // namespace multifit
