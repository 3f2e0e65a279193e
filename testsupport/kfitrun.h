// A simulated class with its kinetic fit driver and an output that records what a run writes,
// for the tests of the kinetic fits.
//
//   multifit::sim::ClassRun t(20);            // 20 curves of kTruth, from the built-in start point
//   ASSERT_EQ(t.KFit(), multifit::FitOutcome::Converged);
//   EXPECT_NE(t.io.dump.find(" Summe"), std::string::npos);
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "multifit/fit/globalfit.h"
#include "testsupport/kfitsim.h"

namespace multifit::sim {

// Records what a run writes, by destination.
struct RecordingIo : FitIo {
  std::string screen, dump, was, wahn3, esc;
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
  std::string TimeOfDay() override { return "09:07:00"; }
  fitcore::FitHooks* Hooks() override { return nullptr; }
};

// `curves` curves simulated from `truth` (SimulateClass), the kFit's default flags and `start`
// as start point.
struct ClassRun {
  explicit ClassRun(int curves, uint32_t seed = 1, const std::array<long double, 8>& truth = kTruth,
                    const std::array<long double, 8>& start = kStart, long double amplitude = 1e6L,
                    float bgRate = 2000) {
    SimulateClass(mem, layout, curves, seed, truth, Concentrations, amplitude, bgRate);
    driver.SetLayout(layout);
    for (int k = 1; k <= 7; ++k) ps.params[static_cast<size_t>(k)] = start[static_cast<size_t>(k)];
    ps.other = {false, true, true, false, true, true, false, false, false, true};  // kFit defaults
  }
  FitOutcome KFit() {
    ps.ToKFit();
    ps.paramBackup = ps.params;
    return driver.RunEFitOrKFit(mem, ps, io);
  }
  FitOutcome EFit() {
    ps.ToMode(kModeEFit);
    ps.paramBackup = ps.params;
    return driver.RunEFitOrKFit(mem, ps, io);
  }
  common::ChannelLayout layout = Layout();
  CurveMemory mem;
  ParamState ps;
  KineticFit driver;
  RecordingIo io;
};

}  // namespace multifit::sim
