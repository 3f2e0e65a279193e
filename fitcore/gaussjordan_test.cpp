#include "fitcore/gaussjordan.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <string>
#include <random>
#include <utility>
#include <vector>

#include "fitcore/internal/gjpaths.h"
#include "fitcore/paths.h"
#include "fitcore/internal/splitreal.h"

namespace fitcore {
namespace {

struct Square {
  explicit Square(int16_t size) : store((size + 1) * (size + 1), 0.0L), m(store.data(), size) {}
  // The block a into m and b into x[1..n], both 1-based.
  void load(const std::vector<std::vector<long double>>& a, const std::vector<long double>& b, long double* x) {
    for (size_t j = 0; j < a.size(); ++j) {
      x[j + 1] = b[j];
      for (size_t k = 0; k < a.size(); ++k) m(static_cast<int>(j + 1), static_cast<int>(k + 1)) = a[j][k];
    }
  }
  std::vector<long double> store;
  Matrix m;
};

// Solves a x = a * ones and checks the solution and a * inverse = identity.
void expectInverse(const std::vector<std::vector<long double>>& a, const char* name) {
  const int n = static_cast<int>(a.size());
  Square s(20);  // capacity larger than the block, as in the engine
  long double b[21] = {};
  for (int j = 1; j <= n; ++j) {
    for (int k = 1; k <= n; ++k) {
      s.m(j, k) = a[j - 1][k - 1];
      b[j] += a[j - 1][k - 1];
    }
  }
  bool singular = true;
  GaussJordan(s.m, static_cast<int16_t>(n), b, singular);
  ASSERT_FALSE(singular) << name;
  for (int j = 1; j <= n; ++j) {
    EXPECT_NEAR(static_cast<double>(b[j]), 1.0, 1e-15) << name << " x" << j;
    for (int k = 1; k <= n; ++k) {
      long double e = 0;
      for (int l = 1; l <= n; ++l) e += a[j - 1][l - 1] * s.m(l, k);
      EXPECT_NEAR(static_cast<double>(e), j == k ? 1.0 : 0.0, 1e-15) << name << " " << j << "," << k;
    }
  }
}

TEST(GaussJordan, InverseAndSolution) {
  expectInverse({{4, -2, 1, 0.5L}, {-2, 5, 0, 1}, {1, 0, 3, -1}, {0.5L, 1, -1, 6}}, "full 4 x 4");
  // Rates and amplitudes of a global fit: a dense corner, a diagonal and couplings between them;
  // the diagonal pivots come first and update only a few columns.
  std::vector<std::vector<long double>> arrow(16, std::vector<long double>(16, 0.0L));
  for (int j = 0; j < 16; ++j) arrow[j][j] = j < 2 ? 3 : 50 + j;
  arrow[0][1] = arrow[1][0] = 0.5L;
  for (int j = 2; j < 16; ++j) {
    arrow[0][j] = arrow[j][0] = 0.1L * j;
    arrow[1][j] = arrow[j][1] = -0.2L;
  }
  expectInverse(arrow, "arrowhead 16 x 16");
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

// The elimination written out step by step, without any shortcut.
void plainGaussJordan(std::vector<std::vector<long double>>& a, std::vector<long double>& b) {
  const int n = static_cast<int>(a.size());
  std::vector<int> used(n, 0), rowOf(n), colOf(n);
  for (int i = 0; i < n; ++i) {
    long double big = 0;
    int pr = 0, pc = 0;
    for (int j = 0; j < n; ++j)
      if (used[j] != 1)
        for (int k = 0; k < n; ++k)
          if (used[k] == 0 && std::fabs(a[j][k]) >= big) big = std::fabs(a[j][k]), pr = j, pc = k;
    ++used[pc];
    if (pr != pc) std::swap(a[pr], a[pc]), std::swap(b[pr], b[pc]);
    rowOf[i] = pr;
    colOf[i] = pc;
    const long double inv = 1 / a[pc][pc];
    a[pc][pc] = 1;
    for (int k = 0; k < n; ++k) a[pc][k] *= inv;
    b[pc] *= inv;
    for (int r = 0; r < n; ++r) {
      if (r == pc) continue;
      const long double f = a[r][pc];
      a[r][pc] = 0;
      for (int k = 0; k < n; ++k) a[r][k] -= f * a[pc][k];
      b[r] -= f * b[pc];
    }
  }
  for (int l = n - 1; l >= 0; --l)
    if (rowOf[l] != colOf[l])
      for (int j = 0; j < n; ++j) std::swap(a[j][rowOf[l]], a[j][colOf[l]]);
}

// Matrices of the engine's kinds: full, arrowhead (a few dense rows, the rest diagonal), and
// ones whose values leave the range of doubles (entries near 2^950, couplings of 2^-899 whose
// products underflow).
std::vector<std::vector<long double>> testMatrix(int n, const std::string& kind, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<std::vector<long double>> a(n, std::vector<long double>(n, 0.0L));
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < n; ++k) {
      if (kind == "full") a[j][k] = u(rng);
      if (kind == "arrowhead" && (j == k || j < 3 || k < 3)) a[j][k] = u(rng) + (j == k ? 2 : 0);
      if (kind == "huge") a[j][k] = std::ldexp(static_cast<long double>(u(rng)), 950);
      if (kind == "tiny couplings" && (j == k || j == 0 || k == 0))
        a[j][k] = j == k ? 1 + u(rng) / 4 : std::ldexp(1.0L + u(rng) / 4, -899);
    }
  }
  return a;
}

TEST(GaussJordan, ShortcutsLeaveEveryBitAsTheStepByStepElimination) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n : {3, 16, 40, 73}) {
    for (const std::string kind : {"full", "arrowhead", "huge", "tiny couplings"}) {
      std::vector<std::vector<long double>> a = testMatrix(n, kind, rng);
      std::vector<long double> b(n);
      for (int j = 0; j < n; ++j) b[j] = u(rng);
      Square s(76);
      long double x[77] = {};
      s.load(a, b, x);
      plainGaussJordan(a, b);
      bool singular = true;
      std::feclearexcept(FE_ALL_EXCEPT);
      pathCounts() = {};
      GaussJordan(s.m, static_cast<int16_t>(n), x, singular);
      ASSERT_FALSE(singular);
      EXPECT_EQ(std::fetestexcept(FE_OVERFLOW), 0) << n << " " << kind;
      // The way it went: split cells from their size on, unless an entry is beyond them (huge)
      // or products leave their range (tiny couplings: the split is given up and done again).
      const bool split = kSplitReals && n >= gj::kSplitInverseFrom && kind != "huge";
      EXPECT_EQ(pathCounts().splitInverse, split ? 1u : 0u) << n << " " << kind;
      EXPECT_EQ(pathCounts().splitRetries, split && kind == "tiny couplings" ? 1u : 0u) << n << " " << kind;
      EXPECT_EQ(pathCounts().extendedInverse, !split || kind == "tiny couplings" ? 1u : 0u) << n << " " << kind;
      for (int j = 0; j < n; ++j) {
        ASSERT_EQ(x[j + 1], b[j]) << n << " " << kind << " x" << j;
        for (int k = 0; k < n; ++k) ASSERT_EQ(s.m(j + 1, k + 1), a[j][k]) << n << " " << kind << " " << j << "," << k;
      }
    }
  }
}

// The solution alone must carry the same bits and the same singular flag as the full elimination.
TEST(GaussJordan, SolutionOnlyGivesTheBitsOfTheFullElimination) {
  struct Case {
    int n;
    const char* kind;
  };
  const Case cases[] = {{1, "full"},          {5, "full"},          {73, "full"},           {73, "arrowhead"},
                        {73, "rates first"},   {12, "ties"},         {40, "ties"},           {5, "near-singular"},
                        {40, "near-singular"}, {5, "dependent"},     {40, "dependent"},      {5, "singular"},
                        {40, "singular"},      {40, "huge"},         {16, "tiny couplings"}, {40, "tiny couplings"},
                        {5, "NaN"}};
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-1, 1);
  int solved = 0;
  pathCounts() = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kind << ", n " << c.n);
    const int n = c.n;
    std::vector<std::vector<long double>> a(n, std::vector<long double>(n, 0.0L));
    const std::string kind = c.kind;
    if (kind == "rates first") {
      // The global fit's shape: four rates coupled to everything, far larger than the amplitudes'
      // diagonal, so that their pivots come first and fill the amplitude block.
      for (int j = 0; j < n; ++j) {
        for (int k = 0; k < n; ++k) {
          if (j < 4 && k < 4) a[j][k] = 1e6L * (u(rng) + (j == k ? 3 : 0));
          else if (j < 4 || k < 4) a[j][k] = 1e3L * u(rng);
          else if (j == k) a[j][k] = 2 + u(rng);
        }
      }
    } else if (kind == "ties") {
      for (auto& row : a)
        for (auto& v : row) v = static_cast<long double>(static_cast<int>(4 * u(rng)));  // -3..3
    } else if (kind != "full" && kind != "arrowhead" && kind != "huge" && kind != "tiny couplings") {
      // The last row a copy of the first (rounding decides whether a pivot of 0 turns up), the
      // same times 1 + 2^-60, zero, or ending in NaN.
      a = testMatrix(n, "full", rng);
      const long double scale = kind == "near-singular" ? 1 + 0x1p-60L : kind == "singular" ? 0 : 1;
      for (int k = 0; k < n; ++k) a[n - 1][k] = a[0][k] * scale;
      if (kind == "NaN") a[n - 1][n - 1] = NAN;
    } else {
      a = testMatrix(n, kind, rng);
    }
    Square full(76), solo(76);
    long double xFull[77] = {}, xSolo[77] = {};
    for (int j = 1; j <= n; ++j) {
      xFull[j] = xSolo[j] = u(rng);
      for (int k = 1; k <= n; ++k) full.m(j, k) = solo.m(j, k) = a[j - 1][k - 1];
    }
    bool singularFull = false, singularSolo = false;
    GaussJordan(full.m, static_cast<int16_t>(n), xFull, singularFull, Keep::Inverse);
    GaussJordan(solo.m, static_cast<int16_t>(n), xSolo, singularSolo, Keep::SolutionOnly);
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(singularSolo, singularFull) << n << " " << kind;
    if (kind == "singular" || kind == "NaN") {
      EXPECT_TRUE(singularSolo) << n << " " << kind;
    }
    if (singularFull) continue;  // b is then only partly eliminated, differently in the two modes
    ++solved;
    for (int j = 1; j <= n; ++j) {
      // The 80 bits of the value, so that NaNs and signed zeros count too.
      EXPECT_EQ(std::memcmp(&xSolo[j], &xFull[j], 10), 0) << n << " " << kind << " x" << j << ": " << xSolo[j]
                                                          << " vs " << xFull[j];
    }
  }
  EXPECT_GE(solved, 11);  // the singular ones aside, every case is compared
  // Both ways of the solution alone were compared: extended cells (small blocks), split ones.
  EXPECT_GT(pathCounts().extendedSolution, 0u);
  if (kSplitReals) {
    EXPECT_GT(pathCounts().splitSolution, 0u);
  }
}

TEST(GaussJordan, FlagsRaisedBeforeAreKeptAndTheBitsStayTheSame) {
  std::mt19937 rng(3);
  std::vector<std::vector<long double>> a = testMatrix(5, "full", rng);
  std::vector<long double> b = {1, -2, 3, -4, 5};
  Square s(7);
  long double x[8] = {};
  s.load(a, b, x);
  plainGaussJordan(a, b);
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_UNDERFLOW);
  bool singular = true;
  GaussJordan(s.m, 5, x, singular);
  EXPECT_NE(std::fetestexcept(FE_UNDERFLOW), 0);
  std::feclearexcept(FE_ALL_EXCEPT);
  ASSERT_FALSE(singular);
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(x[j + 1], b[j]) << j;
    for (int k = 0; k < 5; ++k) EXPECT_EQ(s.m(j + 1, k + 1), a[j][k]) << j << "," << k;
  }
}

TEST(GaussJordan, TiesAndNearTiesOfTheLargestMagnitude) {
  // Two cells of magnitude near 10 compete for the first pivot: equal in their leading 53 bits
  // but not in the rest, exactly equal, or equal with opposite signs.
  const long double big = 10;
  const long double above = 10 + std::ldexp(1.0L, -58);  // rounds to 10 as a double
  struct Case {
    const char* name;
    long double first, second;  // at (3, 5) and (9, 2)
  };
  const Case cases[] = {
      {"earlier larger in the last bits", above, big},
      {"later larger in the last bits", big, above},
      {"exactly equal", big, big},
      {"equal, opposite signs", -big, big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    std::vector<std::vector<long double>> a(12, std::vector<long double>(12));
    for (auto& row : a)
      for (auto& v : row) v = u(rng);
    a[2][4] = c.first;
    a[8][1] = c.second;
    std::vector<long double> b(12, 1.0L);
    Square s(12);
    long double x[13] = {};
    s.load(a, b, x);
    plainGaussJordan(a, b);
    bool singular = true;
    GaussJordan(s.m, 12, x, singular);
    ASSERT_FALSE(singular) << c.name;
    for (int j = 0; j < 12; ++j) {
      EXPECT_EQ(x[j + 1], b[j]) << c.name << " x" << j;
      for (int k = 0; k < 12; ++k) EXPECT_EQ(s.m(j + 1, k + 1), a[j][k]) << c.name << " " << j << "," << k;
    }
  }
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
    SCOPED_TRACE(c.name);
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
