#include "multifit/core.h"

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
// as a FileError naming the file; no failed call passes as written.
TEST(Core, EveryFailedFileCallIsReported) {
  for (int failAt = 1; failAt <= 60; ++failAt) {
    std::remove("d.dmp");
    std::remove(kWasName);
    std::remove(kWahn3Name);
    common::FailingSysFiles fs(failAt);
    NoFits d;
    std::string file;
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
      }
    }
    if (failAt == 60) {
      EXPECT_TRUE(file.empty() && fs.calls() < 60) << "the loop covers every call";
    }
    if (file.empty()) {
      EXPECT_LT(fs.calls(), failAt) << "call " << failAt << " failed unnoticed";
    } else {
      EXPECT_TRUE(file == "d.dmp" || file == kWasName || file == kWahn3Name) << file;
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

// A converged kFit leaves every curve that took part its own amplitude; a failed one none.
TEST(Core, KFitAmplitudesStayWithTheirCurves) {
  struct Driver : FitDriver {
    bool converge = true;
    FitOutcome RunEFitOrKFit(CurveMemory& mem, ParamState& ps, FitIo&) override {
      for (int c = 1; c <= mem.curveCount; ++c) ps.params[static_cast<size_t>(7 + c)] = 1000 + mem.curve(c).decay.mrNr;
      ps.kFitValid = converge;
      return converge ? FitOutcome::Converged : FitOutcome::Failed;
    }
    FitOutcome RunUgFit(CurveMemory&, ParamState&, FitIo&) override { return FitOutcome::Converged; }
  } d;
  Core c(d);
  c.mem.curveCount = 3;
  for (int k = 1; k <= 3; ++k) {
    CurveEntry& e = c.mem.curve(k);
    e.decay.mrNr = static_cast<int16_t>(10 * k);
    e.toBeFitted = k != 2;
    e.fitFrom = 1;
    e.fitTo = 5;
  }
  c.KFitItem();
  std::swap(c.mem.slot[1], c.mem.slot[3]);  // the list reordered after the fit
  EXPECT_TRUE(c.mem.curve(1).inKFit);
  EXPECT_EQ(c.mem.curve(1).kFitAmp, 1030);
  EXPECT_FALSE(c.mem.curve(2).inKFit);
  EXPECT_EQ(c.mem.curve(3).kFitAmp, 1010);
  d.converge = false;
  c.KFitItem();
  for (int k = 1; k <= 3; ++k) EXPECT_FALSE(c.mem.curve(k).inKFit) << k;
}

}  // namespace
}  // namespace multifit
