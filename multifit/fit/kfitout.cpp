/*
 * Turns the outcome of a fit into text and judges which rate parameters it determined.
 * StandardError is the common base: it returns -1 where there is no usable variance, and the
 * checks, the header, the correlation cells and the record branch on that sign. The functions
 * share no state and return their text to the caller. Rates and covariance come in as arguments,
 * while the backgrounds are read from the curves marked inKFit.
 */
#include "multifit/fit/kfitout.h"

#include <cmath>

#include "common/format.h"
#include "kinetics/kinmodel.h"
#include "multifit/curves/rates.h"

namespace multifit {

namespace {

constexpr const char* kCrLf = "\r\n";

bool Free(const FlagSet& flags, int k) { return flags[static_cast<size_t>(k)]; }

}  // namespace

long double StandardError(const RateCovariance& cov, int k) {
  const long double v = cov.s[static_cast<size_t>(k)][static_cast<size_t>(k)];
  // The negated comparison catches NaN along with zero and negative variances.
  if (!cov.valid || !(v > 0.0L) || !std::isfinite(v)) return -1.0L;
  return std::sqrt(v);
}

bool CovariancePositive(const RateCovariance& cov, const FlagSet& flags) {
  for (int k = 1; k <= kinetics::kRates; ++k) {
    // Fixed parameters are skipped, because their variance of 0 would count as a failure.
    if (Free(flags, k) && StandardError(cov, k) < 0) return false;
  }
  return cov.valid;
}

RateSet UndeterminedRates(const RateCovariance& cov, const long double* p, const FlagSet& flags) {
  RateSet out{};
  for (int k = 1; k <= kinetics::kRates; ++k) {
    if (!Free(flags, k)) continue;
    const auto uk = static_cast<size_t>(k);
    const long double err = StandardError(cov, k);
    const long double width = kRateHigh[uk] - kRateLow[uk];
    // For R^2 = 0.99 this product is 1 / (1 - 0.99) = 100, far below the limit.
    const long double inflation = cov.s[uk][uk] * cov.normal[uk];
    // The width test protects a value near 0, where almost any error exceeds 1000 times the value.
    // The negated last comparison also reports a NaN as undetermined.
    out[uk] = err < 0 || (err > 1000 * std::fabs(p[k]) && err > width) || !(inflation <= kDependentLimit);
  }
  return out;
}

std::string UndeterminedLine(const RateSet& undetermined) {
  std::string names;
  for (int k = 1; k <= kinetics::kRates; ++k)
    if (undetermined[static_cast<size_t>(k)]) names += std::string(" ") + kRateLabels[static_cast<size_t>(k)];
  if (names.empty()) return {};
  return "kFit: Parameter nicht bestimmt:" + names + kCrLf;
}

std::string ResultHeader(uint8_t fitMode, const long double* p, const FlagSet& flags, const RateCovariance* cov,
                         std::string_view timeOfDay) {
  std::string out(timeOfDay);
  out += "    ";
  out += kCrLf;
  out += fitMode == kModeEFit ? "eFit:  (freie) Startwerte jeweils:" : "kFit:";
  out += kCrLf;
  out += "   a0         k1          aS          K23           k3        dS      dR";
  out += kCrLf;
  for (int k = 1; k <= kinetics::kRates; ++k) {
    if (!Free(flags, k)) {
      out += common::FormatValueError(p[k], 0) + "  ";
      continue;
    }
    const long double err = cov != nullptr ? StandardError(*cov, k) : -1.0L;
    // A free parameter without an error is marked by empty brackets, which tells it from a fixed
    // one.
    out += err >= 0 ? common::FormatValueError(p[k], err) : common::FormatValueError(p[k], 0) + "() ";
  }
  out += kCrLf;
  out += "  MR    chi2    [R]    [S]    a     bc     d      I1    w1     I2    w2";
  out += kCrLf;
  return out;
}

std::string ResultRow(const CurveEntry& e, const common::ChannelLayout& layout,
                      const std::array<long double, kCurveParamCount>& v, long double chi2) {
  // The blanks at both ends are places for the window marks, so a mark does not shift the columns.
  std::string id = " " + common::FormatDecayId(e.decay.diskNr, e.decay.mrNr) + " ";
  if (e.fitFrom > layout.firstChan) id.front() = '>';
  if (e.fitTo < layout.lastChan) id.back() = '<';
  // Each value in its column; a value too wide for it in the exponent form, so that the
  // columns stay apart and in place.
  std::string out = id + common::ColumnReal(chi2, 4, 0) + "  ";
  // Concentrations are shown in units of 1e12 and amplitudes in thousands: a cReakt of 2.5e12
  // prints as 2.50.
  const struct {
    long double v;
    int width, decimals;
  } cols[] = {{e.decay.cReakt / 1e12L, 6, 2}, {e.decay.cScav / 1e12L, 6, 2}, {v[kA], 6, 1},   {v[kBc], 5, 0},
              {v[kD], 5, 1},                 {v[kI1] / 1000, 6, 1},        {v[kW1], 5, 2}, {v[kI2] / 1000, 5, 1},
              {v[kW2], 5, 2}};
  for (const auto& c : cols) {
    // The address identifies the first column, which works only because the loop takes its
    // elements by reference.
    if (&c != cols) out += ' ';
    out += common::ColumnReal(c.v, c.width, c.decimals);
  }
  out += kCrLf;
  return out;
}

std::string SumLine(long double chi2, bool covariancePositive) {
  std::string out = " Summe";
  common::AppendColumn(out, chi2, 6, 0);
  if (!covariancePositive) out += "  Kovarianz nicht positiv: Fehler nicht berechenbar";
  out += kCrLf;
  return out;
}

std::string CorrelationLine(int k, const FlagSet& flags, const RateCovariance& cov) {
  std::string out;
  for (int j = 1; j <= kinetics::kRates; ++j) {
    const bool fj = Free(flags, j), fk = Free(flags, k);
    if (fj && fk) {
      // Both variances positive, so that the product is; a negative one would give -1 on the diagonal.
      const long double ej = StandardError(cov, j), ek = StandardError(cov, k);
      // A covariance of 2 with variances 4 and 9 gives 2 / (2 * 3) = 0.333. The product is checked
      // too, since two finite errors can still overflow.
      if (ej > 0 && ek > 0 && std::isfinite(ej * ek)) {
        common::AppendReal(out, cov.s[static_cast<size_t>(j)][static_cast<size_t>(k)] / (ej * ek), 7, 3);
      } else {
        out += "       ";
      }
    } else if (fj || fk) {
      out += "       ";
    } else {
      // Seven characters wide like the other cells, though more bytes in UTF-8; a width counted in
      // bytes would be wrong here.
      out += "  ─┼─  ";
    }
  }
  out += kCrLf;
  return out;
}

std::string WasRecord(float meanP, float meanT, const long double* p, const FlagSet& flags, const RateCovariance& cov) {
  // All errors are checked before anything is written, so there is never a partial record, and err
  // below is not negative.
  for (int k = 1; k <= kinetics::kRates; ++k)
    if (Free(flags, k) && StandardError(cov, k) < 0) return {};
  std::string out = common::FormatValueError(meanP, 0);
  common::AppendColumn(out, meanT, 7, 1);
  out += "  12";
  out += kCrLf;
  for (int k = 1; k <= kinetics::kRates; ++k) {
    if (Free(flags, k)) {
      const long double err = StandardError(cov, k);
      // The error goes in twice, negated together with the value and then as a number of its own.
      out += common::FormatValueError(p[k], -err) + common::FormatValueError(err, 0);
    } else if (p[k] == 0) {
      // A fixed parameter of exactly 0 leaves only commas; any other fixed value is followed by -1
      // in place of an error.
      out += ",,,";
    } else {
      out += common::FormatValueError(p[k], 0) + " -1.";
    }
    // Splits the seven parameters into a line of three and a line of four.
    if (k == 3 || k == kinetics::kRates) out += kCrLf;
  }
  return out;
}

std::string BackgroundLines(const CurveMemory& mem) {
  std::string out = " ug je Kurve [1/s]:";
  out += kCrLf;
  for (int c = 1; c <= mem.curveCount; ++c) {
    const CurveEntry& e = mem.curve(c);
    if (!e.inKFit) continue;
    out += " " + common::FormatDecayId(e.decay.diskNr, e.decay.mrNr) + " ";
    // A negative kFitBgErr means there is no error, shown by empty brackets; 0 still counts as
    // one.
    out += e.kFitBgErr >= 0 ? common::FormatValueError(e.kFitBg, e.kFitBgErr)
                            : common::FormatValueError(e.kFitBg, 0) + "()";
    out += kCrLf;
  }
  return out;
}

std::string WasBackgroundLines(const CurveMemory& mem) {
  std::string out;
  for (int c = 1; c <= mem.curveCount; ++c) {
    const CurveEntry& e = mem.curve(c);
    if (!e.inKFit) continue;
    out += "ug" + common::FormatDecayId(e.decay.diskNr, e.decay.mrNr);
    // The same double form as for the rates in WasRecord. Without an error a 0 takes its place, so
    // each curve still has two entries.
    out += e.kFitBgErr >= 0 ? common::FormatValueError(e.kFitBg, -e.kFitBgErr) + common::FormatValueError(e.kFitBgErr, 0)
                            : common::FormatValueError(e.kFitBg, 0) + common::FormatValueError(0, 0);
    out += kCrLf;
  }
  return out;
}

}  // namespace multifit
