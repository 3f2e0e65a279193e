// The engine on certified reference data: three-exponential problems with 24 points,
// from both certified start points.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fitcore/lmfit.h"
#include "fitcore/runmessage.h"

namespace fitcore {
namespace {

// Parameter arrays are indexed from 1, matching s.params, so slot 0 stays unused. The first index
// of start picks the start point, 0 or 1.
struct Reference {
  std::vector<long double> x, y;
  long double start[2][7] = {};
  long double certified[7] = {};
  long double deviation[7] = {};
  long double rss = 0;
};

// Each line is sorted by its prefix, and lines with any other "#" prefix are skipped. A file that
// cannot be opened records a failure but still returns an empty Reference, which the size check in
// the test then stops.
Reference load(const std::string& name) {
  Reference r;
  std::ifstream in(std::string(FPK_SOURCE_DIR) + "/fitcore/testdata/" + name);
  EXPECT_TRUE(in.good()) << name;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string w;
    if (line.rfind("# start", 0) == 0) {
      // The character after "# start" is the number of the start point: '1' gives index 0, '2'
      // gives 1.
      const int which = line[7] - '1';
      ls >> w >> w >> w;  // "#", "startN", "b1..b6:"
      for (int j = 1; j <= 6; ++j) ls >> r.start[which][j];
    } else if (line.rfind("# certified b", 0) == 0) {
      const int j = line[13] - '0';
      // The value is the fifth word of the line and its standard deviation the eighth.
      ls >> w >> w >> w >> w >> r.certified[j] >> w >> w >> r.deviation[j];
    } else if (line.rfind("# certified residual", 0) == 0) {
      ls >> w >> w >> w >> w >> w >> w >> w >> r.rss;
    } else if (!line.empty() && line[0] != '#') {
      long double x = 0, y = 0;
      ls >> x >> y;
      r.x.push_back(x);
      r.y.push_back(y);
    }
  }
  return r;
}

// Least squares with unit weights for the sum of three terms p[2c+1]·exp(-p[2c+2]·x). Holds the
// Reference by reference, so that must outlive the evaluator.
class ThreeExponentials : public Evaluator {
 public:
  explicit ThreeExponentials(const Reference& r) : r_(r) {}
  void FillNormalEquations(const FitState& s, const long double* p, Matrix m, long double* grad,
                           long double& chi2) override {
    chi2 = 0;
    ClearNormalEquations(m, grad, s.nFree);
    for (size_t i = 0; i < r_.x.size(); ++i) {
      long double d[7];
      long double model = 0;
      for (int c = 0; c < 3; ++c) {
        const long double e = std::exp(-p[2 * c + 2] * r_.x[i]);
        model += p[2 * c + 1] * e;
        // Derivatives by amplitude and by decay rate; c = 1 fills d[3] and d[4].
        d[2 * c + 1] = e;
        d[2 * c + 2] = -p[2 * c + 1] * r_.x[i] * e;
      }
      const long double res = r_.y[i] - model;
      chi2 += res * res;
      for (int j = 1; j <= s.nFree; ++j) {
        // Rows count free parameters, and s.order turns a row into its parameter number. Only k <=
        // j is summed; the mirror step after the loop fills the upper half.
        for (int k = 1; k <= j; ++k) m(j, k) += d[s.order[j]] * d[s.order[k]];
        grad[j] += res * d[s.order[j]];
      }
    }
    MirrorLowerTriangle(m, s.nFree);
  }

 private:
  const Reference& r_;
};

class Lanczos : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(Lanczos, CertifiedParametersToSixDigits) {
  const auto [name, start] = GetParam();
  const Reference ref = load(name);
  ASSERT_EQ(ref.x.size(), 24u);
  ThreeExponentials model(ref);
  // Six parameters plus the unused slot 0.
  Fitter fit(7, model);
  fit.settings.limit = static_cast<float>(ref.rss * 1e-6L);
  FitState& s = fit.state();
  for (int j = 1; j <= 6; ++j) {
    s.params[j] = ref.start[start][j];
    s.freigabe[j] = 1;
  }
  BuildOrder(s, 7);
  ASSERT_EQ(RunMessage(fit.RunFit()), "");
  for (int j = 1; j <= 6; ++j) {
    // Relative error, since the parameters may differ in size; 5e-7 is half a unit in the sixth
    // decimal of the ratio.
    const long double rel = std::fabs(s.params[j] / ref.certified[j] - 1);
    EXPECT_LT(rel, 5e-7L) << "b" << j << " = " << static_cast<double>(s.params[j]);
  }
  EXPECT_NEAR(static_cast<double>(s.chi2 / ref.rss), 1.0, 1e-6);
  // The certified standard deviations are the covariance scaled by rss / (24 - 6).
  ASSERT_TRUE(fit.CovarianceStep());
  ExpandToFullOrder(s, 7);
  for (int j = 1; j <= 6; ++j) {
    const long double sd = std::sqrt(s.covariance()(j, j) * ref.rss / 18);
    EXPECT_NEAR(static_cast<double>(sd / ref.deviation[j]), 1.0, 1e-4) << "b" << j;
  }
}

// Three files times two start indices give six tests.
INSTANTIATE_TEST_SUITE_P(Nist, Lanczos,
                         ::testing::Combine(::testing::Values("nist-lanczos1.txt", "nist-lanczos2.txt",
                                                              "nist-lanczos3.txt"),
                                            ::testing::Values(0, 1)));

}  // namespace
}  // namespace fitcore
