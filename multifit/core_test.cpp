#include "multifit/core.h"

#include <gtest/gtest.h>

namespace multifit {
namespace {

// The two flag sets are exchanged exactly when the mode changes between kFit and another mode.
TEST(ParamState, ModeSwitchesExchangeTheSetsOnlyAcrossKFit) {
  const FlagSet e = kEFitDefaultFlags;
  FlagSet k{};
  k[2] = true;
  struct Step { const char* what; uint8_t mode; bool kActive; };
  ParamState ps;
  ps.other = k;
  auto run = [&ps](const char* what) {
    std::string w = what;
    if (w == "toK") ps.ToKFit();
    else if (w == "leaveK") ps.LeaveKFit();
    else if (w == "ug") ps.ToMode(kModeUg);
    else ps.ToMode(kModeEFit);
  };
  const Step steps[] = {{"leaveK", kModeUg, false}, {"toK", kModeKFit, true}, {"toK", kModeKFit, true},
                        {"eFit", kModeEFit, false}, {"ug", kModeUg, false},   {"toK", kModeKFit, true},
                        {"leaveK", kModeEFit, false}, {"leaveK", kModeEFit, false}, {"toK", kModeKFit, true},
                        {"ug", kModeUg, false}};
  for (const Step& s : steps) {
    run(s.what);
    EXPECT_EQ(ps.fitMode, s.mode) << s.what;
    EXPECT_EQ(ps.active, s.kActive ? k : e) << s.what;
    EXPECT_EQ(ps.kFitFlags(), k) << s.what;
  }
}

// What is written as the start point is the kFit set, whatever set is active; ug starts at 0.
TEST(Core, StartPointHoldsTheKFitFlags) {
  struct Driver : FitDriver {
    FitOutcome RunEFitOrKFit(CurveMemory&, ParamState&, FitIo&) override { return FitOutcome::Converged; }
    FitOutcome RunUgFit(CurveMemory&, ParamState&, FitIo&) override { return FitOutcome::Converged; }
  } d;
  Core c(d);
  StartPoint p;
  p.rate[5] = 123;
  p.kFree = {false, false, false, false, false, true, false, false, false, false};
  c.ps.params[9] = 7;
  c.ApplyStartPoint(p);
  EXPECT_EQ(c.ps.params[9], 0);
  EXPECT_EQ(c.ps.active, kEFitDefaultFlags);
  EXPECT_EQ(c.CurrentStartPoint().kFree, p.kFree);
  c.EFitItem();
  EXPECT_EQ(c.CurrentStartPoint().kFree, p.kFree);
  c.KFitItem();
  c.ps.active[1] = true;
  EXPECT_TRUE(c.CurrentStartPoint().kFree[1]);
  EXPECT_EQ(c.CurrentStartPoint().rate[5], 123);
}

}  // namespace
}  // namespace multifit
