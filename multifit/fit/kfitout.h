// The result texts of the kinetic fits (CR LF line ends): the header and rows of the result
// table, the " Summe" line, the correlation matrix of the rate parameters and the was.txt record.
//
//   std::string h = multifit::ResultHeader(kModeKFit, ps.params.data(), ps.active, &cov, "09:07:00");
//   std::string r = multifit::ResultRow(entry, layout, values, chi2);
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "common/decfile.h"
#include "multifit/curves/curves.h"
#include "multifit/curves/fitdriver.h"

namespace multifit {

// The covariance of the rate parameters 1..7 in full order (entries of fixed ones 0), from the
// covariance step of the kFit that has just converged; `valid` false when there is none.
struct RateCovariance {
  bool valid = false;
  std::array<std::array<long double, 8>, 8> s{};
  std::array<long double, 8> normal{};  // the diagonal of the (undamped) normal matrix
};

// Rate parameters 1..7 (index 0 unused), e.g. those a kFit did not determine.
using RateSet = std::array<bool, 8>;

// Standard error of rate parameter k: sqrt of its variance, or -1 when that is not positive.
long double StandardError(const RateCovariance& cov, int k);
// True when every free rate parameter has a positive, finite variance.
bool CovariancePositive(const RateCovariance& cov, const FlagSet& flags);

// The free rate parameters the kFit did not determine: a variance that is not positive and
// finite; a standard error above both 1000 times the value and the width of the parameter's
// range on the start-value screen; or a parameter that depends linearly on the other free ones
// (amplitudes included): its variance times its diagonal element of the normal matrix, which
// is 1/(1 - R^2) with R its multiple correlation with them, above kDependentLimit.
inline constexpr long double kDependentLimit = 1e10L;
RateSet UndeterminedRates(const RateCovariance& cov, const long double* p, const FlagSet& flags);
// "kFit: Parameter nicht bestimmt: " and their labels; empty when the set is empty.
std::string UndeterminedLine(const RateSet& undetermined);

// The time, the heading of the mode, the column line, the rate parameters 1..7 (free ones with
// their standard errors when cov is valid) and the row heading.
std::string ResultHeader(uint8_t fitMode, const long double* p, const FlagSet& flags, const RateCovariance* cov,
                         std::string_view timeOfDay);
// One row: identifier (with '>' and '<' for a narrowed fit window), chi2, [R], [S] and the
// seven curve values a, bc, d, I1, w1, I2, w2.
std::string ResultRow(const CurveEntry& e, const common::ChannelLayout& layout,
                      const std::array<long double, kCurveParamCount>& v, long double chi2);
// " Summe" and the total chi-square; a note when the covariance was not positive.
std::string SumLine(long double chi2, bool covariancePositive);
// Row k (1..7) of the correlation matrix: seven cells of 7 characters.
std::string CorrelationLine(int k, const FlagSet& flags, const RateCovariance& cov);
// The was.txt record of a converged kFit; empty when a free parameter has no standard error.
std::string WasRecord(float meanP, float meanT, const long double* p, const FlagSet& flags, const RateCovariance& cov);

// After the tables of a kFit with a background per curve (curves with inKFit): for the dump the
// line " ug je Kurve [1/s]:" and one line per curve, its identifier and the background with its
// error ("  -12(38)"); for was.txt, after the record, one line per curve: "ug", the identifier,
// then value and error as the rate parameters there.
std::string BackgroundLines(const CurveMemory& mem);
std::string WasBackgroundLines(const CurveMemory& mem);

}  // namespace multifit
