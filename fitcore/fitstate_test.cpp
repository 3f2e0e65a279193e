#include "fitcore/fitstate.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace fitcore {
namespace {

TEST(BuildOrder, FreeFromTheFrontFixedFromTheBack) {
  FitState s(7);
  const uint8_t flags[8] = {0, 1, 0, 1, 0, 0, 1, 1};  // 1, 3, 6, 7 free
  for (int j = 1; j <= 7; ++j) s.freigabe[j] = flags[j];
  BuildOrder(s, 7);
  EXPECT_EQ(s.nFree, 4);
  const int16_t order[8] = {0, 1, 3, 6, 7, 5, 4, 2};
  for (int p = 1; p <= 7; ++p) {
    EXPECT_EQ(s.order[p], order[p]) << p;
    EXPECT_EQ(s.orderPos[s.order[p]], p) << p;
  }
}

TEST(BuildOrder, PartialListOfALargerVector) {
  FitState s(76);
  s.freigabe[1] = s.freigabe[4] = s.freigabe[8] = 1;
  BuildOrder(s, 8);
  EXPECT_EQ(s.nFree, 3);
  EXPECT_EQ(s.order[3], 8);
  EXPECT_EQ(s.order[76], 2);  // lowest fixed parameter at the last position
  EXPECT_EQ(s.order[75], 3);
  // The fixed parameters 2, 3, 5, 6 and 7 fill positions 76 down to 72; those above count get no
  // position.
  EXPECT_EQ(s.order[72], 7);
}

// A list in any order; the rest fixed from the back; orderPos stays the inverse, also when a
// second call replaces the first; bad lists are refused.
TEST(SetOrder, ListedFreeFirstTheRestFromTheBack) {
  FitState s(7);
  const int16_t first[] = {1, 3, 6, 7};
  s.SetOrder(first, 4);
  const int16_t second[] = {7, 2};
  // Parameters 1, 3, 4, 5 and 6 now take positions 7 down to 3, so nothing of the first list
  // remains.
  s.SetOrder(second, 2);
  EXPECT_EQ(s.nFree, 2);
  const int16_t order[8] = {0, 7, 2, 6, 5, 4, 3, 1};
  for (int p = 1; p <= 7; ++p) {
    EXPECT_EQ(s.order[p], order[p]) << p;
    EXPECT_EQ(s.orderPos[s.order[p]], p) << p;
  }
  const int16_t twice[] = {2, 2};
  const int16_t outside[] = {8};
  EXPECT_THROW(s.SetOrder(twice, 2), std::invalid_argument);
  EXPECT_THROW(s.SetOrder(outside, 1), std::invalid_argument);
}

TEST(ExpandToFullOrder, CompactBlockMovesToParameterPositions) {
  FitState s(7);
  s.freigabe[2] = s.freigabe[5] = s.freigabe[6] = 1;
  BuildOrder(s, 7);
  for (int j = 1; j <= 7; ++j)
    for (int k = 1; k <= 7; ++k) {
      s.covariance()(j, k) = j <= 3 && k <= 3 ? 10 * j + k : -1;
      s.curvature(j, k) = -(10 * j + k);
    }
  ExpandToFullOrder(s, 7);
  const int free[4] = {0, 2, 5, 6};
  for (int j = 1; j <= 7; ++j)
    for (int k = 1; k <= 7; ++k) {
      const int cj = s.freigabe[j] ? s.orderPos[j] : 0;
      const int ck = s.freigabe[k] ? s.orderPos[k] : 0;
      const long double want = cj != 0 && ck != 0 ? 10 * cj + ck : 0;
      EXPECT_EQ(s.covariance()(j, k), want) << j << "," << k;
      EXPECT_EQ(s.curvature(j, k), -want) << j << "," << k;
    }
  EXPECT_EQ(s.covariance()(free[3], free[2]), 32);
}

// A lower triangle that is an arrow, over an upper triangle left with other numbers (as after a
// solution): the arrow's mirror is the plain mirror, for tail blocks of one and of two and a
// block cut by the end of the block.
TEST(MirrorArrow, SameAsTheMirrorOfTheLowerTriangle) {
  for (int block : {1, 2}) {
    for (int n : {9, 10}) {
      FitState a(12), b(12);
      const int head = 3;
      for (int j = 1; j <= n; ++j) {
        for (int k = 1; k <= n; ++k) {
          const bool lower = k <= j;
          const bool arrow = k <= head || (k > head && (j - head - 1) / block == (k - head - 1) / block);
          const long double v = lower ? (arrow ? 10.0L * j + k : 0.0L) : -1.0L - j - k;
          a.curvature(j, k) = b.curvature(j, k) = v;
        }
      }
      MirrorArrow(a.curvature, static_cast<int16_t>(n), head, static_cast<int16_t>(block));
      MirrorLowerTriangle(b.curvature, static_cast<int16_t>(n));
      for (int j = 1; j <= n; ++j) {
        for (int k = 1; k <= n; ++k) EXPECT_EQ(a.curvature(j, k), b.curvature(j, k)) << block << " " << n << ": " << j << "," << k;
      }
    }
  }
}

}  // namespace
}  // namespace fitcore
