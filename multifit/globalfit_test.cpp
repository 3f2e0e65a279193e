/*
 * Runs the kinetic fit on simulated curves and checks the result against the parameters they were
 * made from. ClassRun simulates the class, hands its layout to the driver and sets the start
 * values; KFit and EFit then choose the mode and run the driver, while FakeIo collects the text
 * for comparison. The last test prints the output of both modes.
 */
#include "multifit/globalfit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <iostream>

#include "multifit/kfitsim.h"

namespace multifit {
namespace {

// Records what a run writes, by destination.
struct FakeIo : FitIo {
  std::string screen, dump, was, wahn3, esc;
  // While this is false, Dump drops its text, so dump can end up shorter than screen.
  bool dumpOpen = true;
  void Screen(std::string_view t) override { screen += t; }
  void Dump(std::string_view t) override {
    if (dumpOpen) dump += t;
  }
  void ShowAndLog(std::string_view t) override {
    Screen(t);
    Dump(t);
  }
  void Was(std::string_view t) override { was += t; }
  void Wahn3(std::string_view t) override { wahn3 += t; }
  void PressEsc(std::string_view m) override { esc += m; }
  void CloseDump() override { dumpOpen = false; }
  void ReopenDump() override { dumpOpen = true; }
  // A fixed time keeps the header text the same from run to run.
  std::string TimeOfDay() override { return "09:07:00"; }
  fitcore::FitHooks* Hooks() override { return nullptr; }
};

struct ClassRun {
  explicit ClassRun(int curves, uint32_t seed = 1) {
    sim::SimulateClass(mem, layout, curves, seed);
    driver.SetLayout(layout);
    // The fit begins at kStart, not at kTruth, so it has to find its way to the truth.
    for (int k = 1; k <= 7; ++k) ps.params[static_cast<size_t>(k)] = sim::kStart[static_cast<size_t>(k)];
    ps.other = {false, true, true, false, true, true, false, false, false, true};  // kFit defaults
  }
  FitOutcome KFit() {
    ps.ToKFit();
    // Copied after the mode switch, so the backup holds the parameters as the run receives them.
    ps.paramBackup = ps.params;
    return driver.RunEFitOrKFit(mem, ps, io);
  }
  FitOutcome EFit() {
    ps.ToMode(kModeEFit);
    ps.paramBackup = ps.params;
    return driver.RunEFitOrKFit(mem, ps, io);
  }
  // Initialised before the constructor body, which needs it for the simulation and for the driver.
  common::ChannelLayout layout = sim::Layout();
  CurveMemory mem;
  ParamState ps;
  KineticFit driver;
  FakeIo io;
};

TEST(KFit, ConvergesNearTheTruthAndWritesItsTables) {
  ClassRun t(20);
  // The remaining checks read the results of a converged fit, so the test stops here without one.
  ASSERT_EQ(t.KFit(), FitOutcome::Converged) << t.io.screen;
  EXPECT_TRUE(t.ps.kFitValid);
  const RateCovariance& cov = t.driver.covariance();
  ASSERT_TRUE(cov.valid);
  for (int k : {1, 2, 4, 5}) {
    const long double err = StandardError(cov, k);
    ASSERT_GT(err, 0);
    // The allowed distance scales with the fit's own error: an error of 0.1 permits a deviation
    // below 0.5.
    EXPECT_LT(std::fabs(t.ps.params[static_cast<size_t>(k)] - sim::kTruth[static_cast<size_t>(k)]), 5 * err) << k;
  }
  // One header, 20 rows, the sum line and seven correlation lines, on the screen and in the dump.
  EXPECT_EQ(t.io.screen, t.io.dump);
  EXPECT_NE(t.io.screen.find("kFit:\r\n"), std::string::npos);
  EXPECT_NE(t.io.screen.find(" Summe"), std::string::npos);
  EXPECT_NE(t.io.screen.find("  1.000"), std::string::npos);
  // Position 0 means that the record opens the text, with nothing written before it.
  EXPECT_EQ(t.io.was.find("  100.0  298.2  12\r\n"), 0u) << t.io.was;
  EXPECT_EQ(t.io.wahn3, "");
}

}  // namespace
}  // namespace multifit
namespace multifit {
TEST(KFitShow, Print) {
  ClassRun t(20);
  t.KFit();
  std::cout << t.io.screen << t.io.was << "steps " << t.driver.fitter().summary().steps << " evals " << t.driver.fitter().summary().evaluations << "\n";
  for (int k = 1; k <= 7; ++k) std::cout << (double)t.ps.params[k] << " ";
  // A fresh ClassRun gives the eFit its own curves, parameters and recorded text, apart from the
  // kFit above.
  ClassRun e(5);
  e.EFit();
  std::cout << e.io.screen << e.io.dump;
}
}
