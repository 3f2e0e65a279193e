#include "fitcore/normaleq.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <random>
#include <string>
#include <vector>

#include "fitcore/paths.h"

namespace fitcore {
namespace {

constexpr int kBins = 62;
constexpr int kCols = kMaxTerms + 1;  // the last column: residual times weight

// Terms with columns of random values (zero after each term's length) and the sums written out
// one product after the other, in bin order.
struct Problem {
  std::vector<Term> terms;
  std::vector<std::vector<long double>> d;  // by column and bin
  std::vector<float> w;
  int n = 0;
  int size = 0;  // of the matrix

  Problem(const std::vector<int>& lengths, const std::vector<int>& rows, int bins, std::mt19937& rng)
      : d(kCols, std::vector<long double>(kBins, 0.0L)), w(kBins), n(bins) {
    std::uniform_real_distribution<double> u(-1, 1);
    for (size_t t = 0; t < lengths.size(); ++t) {
      const int col = static_cast<int>(lengths.size() - 1 - t);  // columns not in term order
      terms.push_back({col, lengths[t], rows[t]});
      for (int b = 0; b < lengths[t]; ++b) d[col][b] = u(rng) * (1 + 1e-7L * u(rng));
      size = std::max(size, rows[t]);
    }
    for (int b = 0; b < n; ++b) {
      w[b] = static_cast<float>(1 + u(rng) / 2);
      d[kCols - 1][b] = u(rng);
    }
  }
  template <class View>
  void Fill(View v) const {
    for (int c = 0; c < kCols; ++c) {
      for (int b = 0; b < kBins; ++b) v.put(c, b, d[c][b]);
    }
  }
  // The sums from the values in m and grad on (Sums::Add) or from 0.
  void Reference(Matrix m, long double* grad, Sums mode) const {
    for (size_t a = 0; a < terms.size(); ++a) {
      const Term& ta = terms[a];
      long double g = mode == Sums::Add ? grad[ta.row] : 0.0L;
      for (int b = 0; b < ta.bins; ++b) g += d[kCols - 1][b] * d[ta.col][b];
      grad[ta.row] = g;
      for (size_t k = 0; k <= a; ++k) {
        const Term& tk = terms[k];
        long double& e = ta.row >= tk.row ? m(ta.row, tk.row) : m(tk.row, ta.row);
        long double s = mode == Sums::Add ? e : 0.0L;
        const int len = std::min(ta.bins, tk.bins);
        for (int b = 0; b < len; ++b) s += d[ta.col][b] * static_cast<long double>(w[b]) * d[tk.col][b];
        e = s;
      }
    }
  }
};

struct Case {
  const char* name;
  std::vector<int> lengths;
  std::vector<int> rows;
};

// Every bit as the sums written out, for the split and the extended columns, starting from 0 or
// from the values there; lengths in any order, more terms than one pass carries, rows scattered
// (an amplitude row after the others, as in a global fit).
TEST(SumNormalEquations, EveryBitAsTheSumsWrittenOut) {
  const Case cases[] = {
      {"one term", {61}, {1}},
      {"decay model: shorter components, background over all bins", {20, 20, 61, 61, 5, 61}, {1, 2, 3, 4, 5, 6}},
      {"empty column", {0, 30, 61}, {1, 2, 3}},
      {"eleven terms, two passes per row", {61, 10, 61, 40, 61, 61, 3, 61, 61, 50, 61}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"rows out of order", {61, 61, 61, 61, 61}, {1, 2, 3, 4, 40}},
      {"amplitude row before the rates", {61, 61, 61}, {3, 4, 2}},
  };
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Problem pr(c.lengths, c.rows, 61, rng);
    for (Sums mode : {Sums::Replace, Sums::Add}) {
      for (bool extended : {false, true}) {
        std::vector<long double> a(77 * 77), b(77 * 77), ga(77), gb(77);
        Matrix want(a.data(), 76), got(b.data(), 76);
        for (int j = 1; j <= 76; ++j) {
          ga[j] = gb[j] = 0.25L * j;
          for (int k = 1; k <= 76; ++k) want(j, k) = got(j, k) = 1.0L / (j + k);
        }
        pr.Reference(want, ga.data(), mode);
        DerivativeColumns<kCols, kBins> cols;
        std::feclearexcept(FE_ALL_EXCEPT);
        if (extended) std::feraiseexcept(FE_UNDERFLOW);
        pathCounts() = {};
        cols.Evaluate([&](auto v) {
          pr.Fill(v);
          SumNormalEquations(v, pr.terms.data(), static_cast<int>(pr.terms.size()), pr.w.data(), kCols - 1, got,
                             gb.data(), mode);
        });
        std::feclearexcept(FE_ALL_EXCEPT);
        const std::string what = std::string(c.name) + (mode == Sums::Add ? ", add" : ", replace") +
                                 (extended ? ", extended" : ", split");
        EXPECT_EQ(pathCounts().splitColumns, extended || !kSplitReals ? 0u : 1u) << what;
        EXPECT_EQ(pathCounts().extendedColumns, extended || !kSplitReals ? 1u : 0u) << what;
        for (int j = 1; j <= 76; ++j) {
          EXPECT_EQ(gb[j], ga[j]) << what << " grad " << j;
          for (int k = 1; k <= 76; ++k) EXPECT_EQ(got(j, k), want(j, k)) << what << " " << j << "," << k;
        }
      }
    }
  }
}

// A value the split cannot hold takes the fill again with extended columns; the fill's own
// flags stay, the split's are cleared.
TEST(DerivativeColumns, RetryInExtendedColumnsOnARangeFault) {
  struct Value {
    const char* name;
    long double value;
    bool retry;
  };
  const Value cases[] = {
      {"normal double", 1.5L, false},
      {"beyond doubles", 1e320L, true},
      {"below normal doubles", 1e-310L, true},
      {"low part below the subnormal doubles", 0x1p-1020L * (1 + 0x1p-63L), true},
  };
  for (const Value& c : cases) {
    DerivativeColumns<2, 4> cols;
    std::feclearexcept(FE_ALL_EXCEPT);
    pathCounts() = {};
    std::vector<long double> seen;
    cols.Evaluate([&](auto v) {
      v.put(0, 1, c.value);
      seen.push_back(v.get(0, 1));
      v.put(1, 0, 2.0L);
    });
    const int raised = std::fetestexcept(FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID);
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(raised, 0) << c.name;
    const bool retried = kSplitReals && c.retry;
    ASSERT_EQ(seen.size(), retried ? 2u : 1u) << c.name;
    EXPECT_EQ(seen.back(), c.value) << c.name;
    EXPECT_EQ(pathCounts().extendedColumns, retried || !kSplitReals ? 1u : 0u) << c.name;
  }
}

}  // namespace
}  // namespace fitcore
