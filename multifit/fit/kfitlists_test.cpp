#include "multifit/fit/kfitlists.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace multifit {
namespace {

struct Case {
  std::string name;
  uint8_t mode;
  std::string free;                // model parameters 1..9 free: '1'..'9'
  std::vector<bool> fitted;        // curves 1..n: marked for fitting
  bool ok;
  std::vector<int16_t> order;      // positions 1..nFree
  std::vector<int16_t> modelIdx;   // positions 1..nModel
  std::string flagsAfter;          // the flag set after building
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

FlagSet Flags(const std::string& s) {
  FlagSet f{};
  for (char ch : s) f[static_cast<size_t>(ch - '0')] = true;
  return f;
}

const Case kCases[] = {
    {"eFit defaults", kModeEFit, "1458", {true}, true, {1, 4, 5, 8}, {1, 4, 5, 8}, "1458"},
    {"eFit four and ug", kModeEFit, "12589", {true}, true, {1, 2, 5, 8, 9}, {1, 2, 5, 8, 9}, "12589"},
    {"eFit five refused", kModeEFit, "12458", {true}, false, {}, {}, "12458"},
    {"ug mode like eFit", kModeUg, "149", {true}, true, {1, 4, 9}, {1, 4, 9}, "149"},
    {"eFit nothing free", kModeEFit, "", {true}, true, {}, {}, ""},
    // kFit: I12 free and ug fixed whatever was set; one amplitude per marked curve (AmplitudeEntry(c)).
    {"kFit defaults", kModeKFit, "12459", {true, true, true}, true, {1, 2, 4, 5, 8, 9, 10}, {1, 2, 4, 5, 8}, "12458"},
    {"kFit unmarked curve", kModeKFit, "15", {true, false, true, true}, true, {1, 5, 8, 10, 11}, {1, 5, 8}, "158"},
    {"kFit five rates", kModeKFit, "123457", {true}, true, {1, 2, 3, 4, 5, 7, 8}, {1, 2, 3, 4, 5, 7, 8}, "1234578"},
    {"kFit no curve", kModeKFit, "14", {false, false}, true, {1, 4}, {1, 4, 8}, "148"},
};

class ListBuilding : public ::testing::TestWithParam<Case> {};

TEST_P(ListBuilding, Table) {
  const Case& c = GetParam();
  CurveMemory mem;
  mem.curveCount = static_cast<uint8_t>(c.fitted.size());
  for (size_t i = 0; i < c.fitted.size(); ++i) {
    CurveEntry& e = mem.curve(static_cast<int>(i + 1));
    e.toBeFitted = c.fitted[i];
    e.fitFrom = 1;
    e.fitTo = 61;
    e.curveParams[kI1] = 1000.0L * static_cast<long double>(i + 1);
    e.curveParams[kI2] = 7;
  }
  fitcore::FitState s(kParamCount);
  FitLists lists;
  FlagSet flags = Flags(c.free);
  ASSERT_EQ(BuildLists(c.mode, flags, mem, s, lists), c.ok);
  EXPECT_EQ(flags, Flags(c.flagsAfter));
  if (!c.ok) return;
  ASSERT_EQ(s.nFree, static_cast<int16_t>(c.order.size()));
  ASSERT_EQ(lists.nModel, static_cast<int16_t>(c.modelIdx.size()));
  for (size_t pos = 1; pos <= c.order.size(); ++pos) EXPECT_EQ(s.order[pos], c.order[pos - 1]) << "position " << pos;
  for (size_t pos = 1; pos <= c.modelIdx.size(); ++pos) {
    EXPECT_EQ(lists.modelIdx[pos], c.modelIdx[pos - 1]) << "position " << pos;
    EXPECT_EQ(lists.matPos[pos], static_cast<int16_t>(pos));
  }
  // Model parameters 1..8: free ones at their positions, fixed ones from the back (the lowest
  // fixed one at kParamCount).
  int16_t fixedBefore = 0, freeBefore = 0;
  for (int16_t k = 1; k <= 8; ++k) {
    if (flags[static_cast<size_t>(k)]) {
      EXPECT_EQ(s.orderPos[k], ++freeBefore) << k;
    } else {
      EXPECT_EQ(s.orderPos[k], kParamCount - fixedBefore++) << k;
    }
    EXPECT_EQ(s.order[s.orderPos[k]], k);
  }
  // The kFit's amplitudes start from I1 + I2 of their curves.
  if (c.mode == kModeKFit) {
    for (int16_t pos = static_cast<int16_t>(lists.nModel); pos <= s.nFree; ++pos) {
      const int curve = s.order[pos] - 7;
      EXPECT_EQ(s.params[static_cast<size_t>(s.order[pos])], 1000.0L * curve + 7);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ListBuilding, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           std::string n = p.param.name;
                           for (char& ch : n) {
                             if (ch == ' ') ch = '_';
                           }
                           return n;
                         });

// A curve without reactant whose eFit frees exactly a0, K23, k3 and I12 is fitted with a0 and
// I12: position 2 is parameter 8 both as entry and as model parameter. Any other set stays.
TEST(ListBuildingW0, ReducesOnlyTheW0Set) {
  struct W0Case {
    std::string free;
    float cReakt;
    bool reduced;
  };
  for (const W0Case& w : {W0Case{"1458", 0, true}, W0Case{"1458", 1e12f, false}, W0Case{"1248", 0, false},
                          W0Case{"14589", 0, false}, W0Case{"148", 0, false}}) {
    CurveMemory mem;
    mem.curveCount = 1;
    mem.curve(1).decay.cReakt = w.cReakt;
    fitcore::FitState s(kParamCount);
    FitLists lists;
    FlagSet flags = Flags(w.free);
    ASSERT_TRUE(BuildLists(kModeEFit, flags, mem, s, lists));
    const int16_t nFree = s.nFree;
    EXPECT_EQ(ReduceForW0(mem.curve(1), s, lists), w.reduced) << w.free;
    if (w.reduced) {
      EXPECT_EQ(s.nFree, 2);
      EXPECT_EQ(lists.nModel, 2);
      EXPECT_EQ(s.order[1], 1);
      EXPECT_EQ(s.order[2], 8);
      EXPECT_EQ(lists.modelIdx[2], 8);
      EXPECT_EQ(lists.matPos[2], 2);
    } else {
      EXPECT_EQ(s.nFree, nFree);
    }
  }
}

}  // namespace
}  // namespace multifit
