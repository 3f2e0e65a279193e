#include "fitcore/arrow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace fitcore {
namespace {

// Normal equations of `curves` curves of 61 points that share `head` parameters and have `block`
// own parameters each (an amplitude, then a background), from random derivative columns; `tie` > 0
// makes the last shared column the first one times 3 plus tie times its own (near-singular for a
// small tie).
struct Arrow {
  Arrow(int head, int curves, uint32_t seed, long double tie = 0, int block = 1)
      : h(head), blk(block), n(head + curves * block), store((n + 1) * (n + 1)), a(store.data(), static_cast<int16_t>(n)), b(n + 1) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    const int m = h + block;
    std::vector<long double> d(static_cast<size_t>(m));
    for (int c = 1; c <= curves; ++c) {
      for (int i = 0; i < 61; ++i) {
        for (int k = 0; k < m; ++k) d[static_cast<size_t>(k)] = u(rng) * (k == h ? 1e3 : k > h ? 10 : 1e-2);
        if (tie > 0 && h >= 2) d[static_cast<size_t>(h - 1)] = 3 * d[0] + tie * d[static_cast<size_t>(h - 1)];
        const long double w = 0.5 + 0.5 * u(rng);
        const long double r = u(rng);
        auto pos = [&](int k) { return k < h ? k + 1 : h + (c - 1) * block + (k - h) + 1; };
        for (int j = 0; j < m; ++j) {
          for (int k = 0; k < m; ++k) a(pos(j), pos(k)) += d[static_cast<size_t>(j)] * w * d[static_cast<size_t>(k)];
          b[static_cast<size_t>(pos(j))] += r * w * d[static_cast<size_t>(j)];
        }
      }
    }
  }
  int h, blk, n;
  std::vector<long double> store;
  Matrix a;
  std::vector<long double> b;
};

struct Solved {
  std::vector<long double> x, inv;
  bool singular = false;
};

Solved Solve(const Arrow& in, bool arrow, Keep keep = Keep::Inverse) {
  std::vector<long double> store(in.store);
  Matrix a(store.data(), static_cast<int16_t>(in.n));
  Solved out;
  out.x = in.b;
  if (arrow) {
    ArrowSolve(a, static_cast<int16_t>(in.n), static_cast<int16_t>(in.h), out.x.data(), out.singular, keep,
               static_cast<int16_t>(in.blk));
  } else {
    GaussJordan(a, static_cast<int16_t>(in.n), out.x.data(), out.singular, keep);
  }
  out.inv = store;
  return out;
}

// Solution and inverse agree with the plain elimination to within rounding of the condition.
void ExpectAgree(const Arrow& in, long double tol) {
  arrowCounts() = {};
  const Solved fast = Solve(in, true), plain = Solve(in, false);
  EXPECT_EQ(arrowCounts().arrow, 1u);
  ASSERT_FALSE(plain.singular);
  ASSERT_FALSE(fast.singular);
  Matrix fi(const_cast<long double*>(fast.inv.data()), static_cast<int16_t>(in.n));
  Matrix pi(const_cast<long double*>(plain.inv.data()), static_cast<int16_t>(in.n));
  for (int j = 1; j <= in.n; ++j) {
    EXPECT_NEAR(static_cast<double>(fast.x[static_cast<size_t>(j)]), static_cast<double>(plain.x[static_cast<size_t>(j)]),
                static_cast<double>(tol * std::fabs(plain.x[static_cast<size_t>(j)]) + 1e-30L))
        << "x" << j;
    for (int k = 1; k <= in.n; ++k) {
      const long double scale = std::sqrt(std::fabs(pi(j, j) * pi(k, k)));
      EXPECT_NEAR(static_cast<double>(fi(j, k)), static_cast<double>(pi(j, k)), static_cast<double>(tol * scale))
          << j << "," << k;
    }
  }
  // The solution alone is the same as with the inverse.
  const Solved alone = Solve(in, true, Keep::SolutionOnly);
  EXPECT_EQ(alone.x, fast.x);
}

TEST(ArrowSolve, AgreesWithGaussJordan) {
  ExpectAgree(Arrow(4, 69, 1), 1e-15L);
  ExpectAgree(Arrow(7, 69, 2), 1e-15L);
  ExpectAgree(Arrow(1, 1, 3), 1e-17L);
  ExpectAgree(Arrow(3, 5, 4), 1e-16L);
}

// Pairs of an amplitude and a background per curve: 145 positions for 7 shared and 69 curves.
TEST(ArrowSolve, PairsAgreeWithGaussJordan) {
  ExpectAgree(Arrow(4, 69, 11, 0, 2), 1e-14L);
  ExpectAgree(Arrow(7, 69, 12, 0, 2), 1e-14L);
  ExpectAgree(Arrow(1, 1, 13, 0, 2), 1e-16L);
  ExpectAgree(Arrow(3, 5, 14, 0, 2), 1e-15L);
  ExpectAgree(Arrow(4, 20, 15, 1e-5L, 2), 1e-6L);
}

// The inverse of the system times 2^-2000 is the inverse times 2^2000, bit for bit: every step
// scales exactly. There the head rows' entries lie beyond the range of doubles, so the tail is
// formed from extended values instead of split ones: both give the same bits.
TEST(ArrowSolve, ExtendedAndSplitHeadRowsGiveTheSameBits) {
  for (int block : {1, 2}) {
    SCOPED_TRACE(block);
    const Arrow in(4, 20, 21, 0, block);
    Arrow scaled = in;
    scaled.a = Matrix(scaled.store.data(), static_cast<int16_t>(in.n));
    for (long double& x : scaled.store) x = std::ldexp(x, -2000);
    const Solved plain = Solve(in, true), far = Solve(scaled, true);
    for (size_t i = 0; i < plain.inv.size(); ++i) {
      const long double back = std::ldexp(far.inv[i], -2000);
      ASSERT_EQ(std::memcmp(&back, &plain.inv[i], 10), 0) << i;
    }
  }
}

// The solution alone without writing the matrix: ArrowSolve's bits where it takes the arrow;
// false with the matrix and the right-hand side untouched where it would not.
TEST(ArrowSolve, SolutionAloneLeavesTheMatrix) {
  Arrow across(4, 10, 16, 0, 2);  // amplitude of curve 1 with the background of curve 2
  across.a(5, 8) = across.a(8, 5) = 1e-3L;
  for (const auto& [in, arrow] : {std::pair{Arrow(4, 69, 1), true}, std::pair{Arrow(4, 69, 11, 0, 2), true},
                                  std::pair{across, false}}) {
    SCOPED_TRACE(in.blk);
    std::vector<long double> store(in.store);
    Matrix a(store.data(), static_cast<int16_t>(in.n));
    std::vector<long double> x(in.b);
    ASSERT_EQ(ArrowSolution(a, static_cast<int16_t>(in.n), static_cast<int16_t>(in.h), x.data(),
                            static_cast<int16_t>(in.blk)),
              arrow);
    EXPECT_EQ(std::memcmp(store.data(), in.store.data(), store.size() * sizeof(long double)), 0);
    const std::vector<long double> want = arrow ? Solve(in, true, Keep::SolutionOnly).x : in.b;
    for (size_t i = 1; i < x.size(); ++i) ASSERT_EQ(std::memcmp(&x[i], &want[i], 10), 0) << i;
  }
}

// Pairs that are not an arrow of pairs, a singular pair, or a tail of odd length: the plain
// elimination, bit for bit.
TEST(ArrowSolve, PairsOtherwiseGoToThePlainElimination) {
  Arrow across(4, 10, 16, 0, 2);  // amplitude of curve 1 with the background of curve 2
  across.a(5, 8) = across.a(8, 5) = 1e-3L;
  Arrow within(4, 10, 17, 0, 2);  // background column equal to the amplitude column
  for (int k = 1; k <= within.n; ++k) within.a(6, k) = within.a(5, k);
  for (int k = 1; k <= within.n; ++k) within.a(k, 6) = within.a(k, 5);
  within.b[6] = within.b[5];
  Arrow odd(4, 11, 18);  // eleven single positions as pairs
  odd.blk = 2;
  for (const Arrow* in : {&across, &within, &odd}) {
    arrowCounts() = {};
    const Solved fast = Solve(*in, true), plain = Solve(*in, false);
    EXPECT_EQ(arrowCounts().plain, 1u);
    EXPECT_EQ(arrowCounts().arrow, 0u);
    EXPECT_EQ(fast.singular, plain.singular);
    EXPECT_EQ(fast.x, plain.x);
  }
}

// A shared column that is nearly another one times 3: the condition grows by 1/tie^2 and the
// agreement is that of rounding times the condition.
TEST(ArrowSolve, NearSingularAgreesToTheCondition) {
  ExpectAgree(Arrow(4, 69, 5, 1e-5L), 1e-7L);
  ExpectAgree(Arrow(4, 20, 6, 1e-7L), 1e-3L);
}

// A zero row is singular for both; the arrow hands over to the plain elimination.
TEST(ArrowSolve, SingularWhereThePlainEliminationIs) {
  for (int zero : {2, 4, 5, 40}) {
    Arrow in(4, 69, 7);
    for (int k = 1; k <= in.n; ++k) in.a(zero, k) = in.a(k, zero) = 0;
    arrowCounts() = {};
    const Solved fast = Solve(in, true), plain = Solve(in, false);
    EXPECT_TRUE(plain.singular) << zero;
    EXPECT_TRUE(fast.singular) << zero;
    EXPECT_EQ(arrowCounts().plain, 1u) << zero;
    EXPECT_EQ(fast.x, plain.x) << zero;
  }
}

// Not an arrow, or an entry that is not finite: the plain elimination, bit for bit.
TEST(ArrowSolve, OtherSystemsGoToThePlainElimination) {
  Arrow coupled(4, 10, 8);
  coupled.a(7, 9) = coupled.a(9, 7) = 1e-3L;
  Arrow nan(4, 10, 9);
  nan.a(2, 8) = nan.a(8, 2) = std::numeric_limits<long double>::quiet_NaN();
  Arrow inf(4, 10, 10);
  inf.b[3] = std::numeric_limits<long double>::infinity();
  for (const Arrow* in : {&coupled, &nan, &inf}) {
    arrowCounts() = {};
    const Solved fast = Solve(*in, true), plain = Solve(*in, false);
    EXPECT_EQ(arrowCounts().plain, 1u);
    EXPECT_EQ(arrowCounts().arrow, 0u);
    EXPECT_EQ(fast.singular, plain.singular);
    for (size_t j = 1; j < fast.x.size(); ++j) {
      if (!std::isnan(plain.x[j])) {
        EXPECT_EQ(fast.x[j], plain.x[j]) << j;
      }
    }
  }
}

}  // namespace
}  // namespace fitcore
