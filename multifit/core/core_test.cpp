#include "multifit/core/core.h"

#include <gtest/gtest.h>

#include <cstdio>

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

struct NoFits : FitDriver {
  FitOutcome RunEFitOrKFit(CurveMemory&, ParamState&, FitIo&) override { return FitOutcome::Converged; }
  FitOutcome RunUgFit(CurveMemory&, ParamState&, FitIo&) override { return FitOutcome::Converged; }
};

// Whichever system call of the dump file, was.txt or wahn3.txt fails, the failure comes out
// as a FileError naming the file, once; no failed call passes as written.
TEST(Core, EveryFailedFileCallIsReported) {
  for (int failAt = 1; failAt <= 60; ++failAt) {
    std::remove("d.dmp");
    std::remove(kWasName);
    std::remove(kWahn3Name);
    common::FailingSysFiles fs(failAt);
    NoFits d;
    std::string file, what;
    {
      Core c(d, fs);
      try {
        c.OpenDumpFile("d.dmp", 2, 1, 2026);
        c.OpenResultFiles();
        c.ShowAndLog("eine Zeile\r\n");
        c.Was("was\r\n");
        c.Wahn3("keine Lust mehr\r\n");
        c.CloseDump();
        c.ReopenDump();
        c.Dump("noch eine\r\n");
        c.CloseResultFiles();
        c.CloseDumpFile();
      } catch (const FileError& e) {
        file = e.file;
        what = e.what();
      }
    }
    if (failAt == 60) {
      EXPECT_TRUE(file.empty() && fs.calls() < 60) << "the loop covers every call";
    }
    if (file.empty()) {
      EXPECT_LT(fs.calls(), failAt) << "call " << failAt << " failed unnoticed";
    } else {
      EXPECT_TRUE(file == "d.dmp" || file == kWasName || file == kWahn3Name) << file;
      EXPECT_EQ(what.find(file + ": "), 0u) << what;
      EXPECT_EQ(what.find(file, file.size()), std::string::npos) << what;
    }
  }
}

// What is written as the start point is the kFit set, whatever set is active; ug starts at 0.
TEST(Core, StartPointHoldsTheKFitFlags) {
  NoFits d;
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
