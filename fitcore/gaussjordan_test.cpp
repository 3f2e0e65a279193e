#include "fitcore/gaussjordan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fitcore {
namespace {

struct Square {
  explicit Square(int16_t size) : store((size + 1) * (size + 1), 0.0L), m(store.data(), size) {}
  std::vector<long double> store;
  Matrix m;
};

TEST(GaussJordan, InverseAndSolutionOfAFullMatrix) {
  const long double a[4][4] = {{4, -2, 1, 0.5L}, {-2, 5, 0, 1}, {1, 0, 3, -1}, {0.5L, 1, -1, 6}};
  const long double x[4] = {1, -2, 0.25L, 3};
  Square s(7);  // capacity larger than the block, as in the engine
  long double b[8] = {};
  for (int j = 1; j <= 4; ++j) {
    for (int k = 1; k <= 4; ++k) {
      s.m(j, k) = a[j - 1][k - 1];
      b[j] += a[j - 1][k - 1] * x[k - 1];
    }
  }
  bool singular = true;
  GaussJordan(s.m, 4, b, singular);
  ASSERT_FALSE(singular);
  for (int j = 1; j <= 4; ++j) {
    EXPECT_NEAR(static_cast<double>(b[j]), static_cast<double>(x[j - 1]), 1e-15) << j;
    for (int k = 1; k <= 4; ++k) {
      long double e = 0;
      for (int l = 1; l <= 4; ++l) e += a[j - 1][l - 1] * s.m(l, k);
      EXPECT_NEAR(static_cast<double>(e), j == k ? 1.0 : 0.0, 1e-15) << j << "," << k;
    }
  }
}

TEST(GaussJordan, EqualPivotsTheLaterOneWins) {
  // Pivot (2,2) first gives x1 = 1/(5 - 1/5); pivot (1,1) first would round differently.
  Square s(2);
  s.m(1, 1) = 5;
  s.m(1, 2) = 1;
  s.m(2, 1) = 1;
  s.m(2, 2) = 5;
  long double b[3] = {0, 1, 0};
  bool singular = true;
  GaussJordan(s.m, 2, b, singular);
  ASSERT_FALSE(singular);
  const long double laterFirst = 1.0L / (5.0L - 1.0L / 5.0L);
  const long double earlierFirst = 1.0L / 5.0L + (1.0L / 5.0L) * ((1.0L / 5.0L) / (5.0L - 1.0L / 5.0L));
  ASSERT_NE(laterFirst, earlierFirst);
  EXPECT_EQ(b[1], laterFirst);
}

TEST(GaussJordan, SingularBlocks) {
  struct Case {
    const char* name;
    std::vector<long double> a;  // 3 x 3, row-major
  };
  const Case cases[] = {
      {"zero matrix", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"zero row and column", {2, 0, 1, 0, 0, 0, 1, 0, 3}},
      {"dependent rows", {1, 2, 3, 2, 4, 6, 1, 0, 1}},
      {"only NaN left", {1, 0, 0, 0, NAN, NAN, 0, NAN, NAN}},
  };
  for (const Case& c : cases) {
    Square s(3);
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 3; ++k) s.m(j, k) = c.a[(j - 1) * 3 + (k - 1)];
    long double b[4] = {0, 1, 1, 1};
    bool singular = false;
    GaussJordan(s.m, 3, b, singular);
    EXPECT_TRUE(singular) << c.name;
  }
}

TEST(GaussJordan, EmptyBlockIsNotSingular) {
  Square s(3);
  long double b[4] = {};
  bool singular = true;
  GaussJordan(s.m, 0, b, singular);
  EXPECT_FALSE(singular);
}

}  // namespace
}  // namespace fitcore
