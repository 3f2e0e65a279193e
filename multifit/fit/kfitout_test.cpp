#include "multifit/fit/kfitout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace multifit {
namespace {

const long double kP[8] = {0, 5.0L, 2.5e-11L, 0, 3e-13L, 100.0L, 2e-14L, 0};
const FlagSet kFree = {false, true, true, false, true, true, false, false, true, false};  // a0 k1 K23 k3

// Variances 0.01, 4e-26, 1e-34, 0.25 for a0, k1, K23, k3 and a few covariances.
RateCovariance Cov() {
  RateCovariance c;
  c.valid = true;
  c.s[1][1] = 0.01L;
  c.s[2][2] = 4e-26L;
  c.s[4][4] = 1e-34L;
  c.s[5][5] = 0.25L;
  c.s[1][2] = c.s[2][1] = -0.5L * 0.1L * 2e-13L;
  c.s[4][5] = c.s[5][4] = 0.25L * 1e-17L * 0.5L;
  return c;
}

TEST(ResultTexts, HeaderWithAndWithoutErrors) {
  const RateCovariance cov = Cov();
  EXPECT_EQ(ResultHeader(kModeKFit, kP, kFree, &cov, "09:07:00"),
            "09:07:00    \r\nkFit:\r\n"
            "   a0         k1          aS          K23           k3        dS      dR\r\n"
            "  5.00(10)  2.500(20)E-11   0     3.00000(10)E-13  100.0(5)  2.000E-14     0   \r\n"
            "  MR    chi2    [R]    [S]    a     bc     d      I1    w1     I2    w2\r\n");
  // No covariance (an eFit, or no kFit converged in this run): free values carry "()".
  const std::string e = ResultHeader(kModeEFit, kP, kFree, nullptr, "09:07:00");
  EXPECT_NE(e.find("\r\neFit:  (freie) Startwerte jeweils:\r\n"), std::string::npos);
  EXPECT_NE(e.find("  5.00()   2.500E-11()    0     3.000E-13()   100.0()   2.000E-14     0   \r\n"), std::string::npos) << e;
}

// A variance that is not positive gives no error digits and no division: the header shows the
// value as without errors, the correlation cells are blank, the sum line says so, and there is
// no was.txt record (never an uncertainty of 0 for a free parameter).
TEST(ResultTexts, NonPositiveVarianceIsUnavailable) {
  RateCovariance cov = Cov();
  cov.s[5][5] = -1e-3L;
  EXPECT_FALSE(CovariancePositive(cov, kFree));
  EXPECT_TRUE(CovariancePositive(Cov(), kFree));
  const std::string h = ResultHeader(kModeKFit, kP, kFree, &cov, "09:07:00");
  EXPECT_NE(h.find("  3.00000(10)E-13  100.0()   2.000E-14"), std::string::npos) << h;
  EXPECT_EQ(CorrelationLine(5, kFree, cov), std::string(7 * 7, ' ') + "\r\n");
  EXPECT_EQ(CorrelationLine(4, kFree, cov),
            "  0.000  0.000         1.000                     \r\n");
  EXPECT_EQ(SumLine(1234.4L, false), " Summe  1234  Kovarianz nicht positiv: Fehler nicht berechenbar\r\n");
  EXPECT_EQ(SumLine(1234.5L, true), " Summe  1235\r\n");
  EXPECT_EQ(WasRecord(100.25f, 298.2f, kP, kFree, cov), "");
  EXPECT_EQ(WasRecord(100.25f, 298.2f, kP, kFree, Cov()),
            "  100.3  298.2  12\r\n"
            "  5.00  0.1000  2.500E-11  2.000E-13,,,\r\n"
            "  3.00000E-13  1.000E-17  100.0  0.500  2.000E-14 -1.,,,\r\n");
}

// Which free parameters a kFit did not determine, from the covariance alone.
TEST(ResultTexts, UndeterminedRates) {
  struct Case {
    const char* what;
    int k;
    long double variance, normal, value;
    bool undetermined;
  };
  const Case cases[] = {
      {"ordinary", 5, 0.25L, 10.0L, 100, false},
      {"variance 0", 5, 0, 10.0L, 100, true},
      {"negative variance", 5, -1e-3L, 10.0L, 100, true},
      {"infinite variance", 5, HUGE_VALL, 10.0L, 100, true},
      // Error above 1000 times the value and above the screen's range 0..33333.
      {"error beyond value and range", 5, 4e10L, 1e-12L, 100, true},
      // Above 1000 times a value near zero, but within the range: a parameter consistent with 0.
      {"near zero", 5, 1e6L, 1e-8L, 0.01L, false},
      // Within 1000 times a value beyond the range.
      {"large value", 5, 4e10L, 1e-12L, 1e9L, false},
      // 1/(1 - R^2) of 1e12: dependent on the others.
      {"dependent", 5, 0.25L, 4e12L, 100, true},
      {"strongly correlated", 5, 0.25L, 4e4L, 100, false},
      {"fixed", 3, -1, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RateCovariance cov = Cov();
    const auto k = static_cast<size_t>(c.k);
    cov.s[k][k] = c.variance;
    cov.normal = {0, 1e3L, 1e26L, 0, 1e34L, 10.0L, 0, 0};
    cov.normal[k] = c.normal;
    long double p[8];
    std::copy(kP, kP + 8, p);
    p[k] = c.value;
    const RateSet u = UndeterminedRates(cov, p, kFree);
    for (int j = 1; j <= 7; ++j) EXPECT_EQ(u[static_cast<size_t>(j)], j == c.k && c.undetermined) << c.what << " " << j;
  }
  RateCovariance none;  // no covariance step: every free parameter
  EXPECT_EQ(UndeterminedLine(UndeterminedRates(none, kP, kFree)), "kFit: Parameter nicht bestimmt: a0 k1 K23 k3\r\n");
  EXPECT_EQ(UndeterminedLine(UndeterminedRates(Cov(), kP, kFree)), "");
}

TEST(ResultTexts, CorrelationCells) {
  const RateCovariance cov = Cov();
  EXPECT_EQ(CorrelationLine(1, kFree, cov), "  1.000 -0.500         0.000  0.000              \r\n");
  EXPECT_EQ(CorrelationLine(3, kFree, cov), "                ─┼─                  ─┼─    ─┼─  \r\n");
}

// A row: the identifier marked for a narrowed window, then the columns. Values of absurd size
// take the exponent form (not 25 digits); a sum of six digits keeps its blank after " Summe".
TEST(ResultTexts, RowAndSumColumns) {
  common::ChannelLayout l;
  l.rawChannels = 4096;
  common::ComputeChannelLayout(l);
  CurveEntry e;
  e.decay.diskNr = 3;
  e.decay.mrNr = 17;
  e.decay.cReakt = 1.25e13f;
  e.decay.cScav = 0;
  e.fitFrom = 1;
  e.fitTo = 61;
  std::array<long double, kCurveParamCount> v{554.94L, 29977, 101.9L, 898640, 613.52L, 102900, 43.3L};
  EXPECT_EQ(ResultRow(e, l, v, 61.6L), "   3/17   62   12.50   0.00  554.9 29977 101.9  898.6 613.52 102.9 43.30\r\n");
  e.decay.cReakt = 3e36f;
  e.decay.cScav = 1.5e15f;
  v[kA] = -5e30L;
  v[kW1] = 1e25L;
  EXPECT_EQ(ResultRow(e, l, v, 61.6L), "   3/17   62  3.0E24 1500.00 -5.0E30 29977 101.9  898.6 1.0E25 102.9 43.30\r\n");
  e.fitFrom = 2;
  e.fitTo = 40;
  EXPECT_EQ(ResultRow(e, l, v, 61.6L).substr(0, 8), ">  3/17<");
  EXPECT_EQ(SumLine(110709, true), " Summe 110709\r\n");
  EXPECT_EQ(SumLine(12345678, true), " Summe 12345678\r\n");
  EXPECT_EQ(SumLine(99999, true), " Summe 99999\r\n");
  // was.txt: a mean temperature that fills its column stays apart from the pressure.
  const FlagSet fixed{};
  EXPECT_EQ(WasRecord(100.25f, 123456.7f, kP, fixed, Cov()).substr(0, 16), "  100.3 123456.7");
}

}  // namespace
}  // namespace multifit
