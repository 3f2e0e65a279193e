// Speed of multifit's kinetic fits on a simulated class of 69 curves of 61 channels: the kFit
// (4 free rate parameters and 69 amplitudes, 73 free; with a background per curve 142) from the
// built-in start point to convergence, one evaluation of its normal equations, one damped step, and the eFit of the same
// class (69 fits of a0, K23, k3 and the amplitude).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfenv>
#include <string>
#include <string_view>
#include <vector>

#include "fitcore/arrow.h"
#include "multifit/fit/globalfit.h"
#include "testsupport/kfitsim.h"

namespace {

// Discards what the fit reports, so the benchmarks time the computation and not text output. The
// time of day is a fixed string, and Hooks returns null, so no hooks are supplied.
struct NoIo : multifit::FitIo {
  void Screen(std::string_view) override {}
  void Dump(std::string_view) override {}
  void ShowAndLog(std::string_view) override {}
  void Was(std::string_view) override {}
  void Wahn3(std::string_view) override {}
  void PressEsc(std::string_view) override {}
  void CloseDump() override {}
  void ReopenDump() override {}
  std::string TimeOfDay() override { return "09:07:00"; }
  fitcore::FitHooks* Hooks() override { return nullptr; }
};

struct Class69 {
  explicit Class69(bool bgPerCurve = false) {
    multifit::sim::SimulateClass(loaded, layout, 69, 1);
    driver.SetLayout(layout);
    driver.bgPerCurve = bgPerCurve;
  }
  // The class as loaded and the built-in start point, in the given mode.
  void Reset(uint8_t mode) {
    mem = loaded;
    ps = multifit::ParamState{};
    for (int k = 1; k <= 7; ++k) ps.params[static_cast<size_t>(k)] = multifit::sim::kStart[static_cast<size_t>(k)];
    ps.other = {false, true, true, false, true, true, false, false, false, true};
    if (mode == multifit::kModeKFit) {
      ps.ToKFit();
    } else {
      ps.ToMode(mode);
    }
    ps.paramBackup = ps.params;
  }
  common::ChannelLayout layout = multifit::sim::Layout();
  multifit::CurveMemory loaded, mem;
  multifit::ParamState ps;
  multifit::KineticFit driver;
  NoIo io;
};

void KFit69(benchmark::State& state, bool bgPerCurve) {
  Class69 c(bgPerCurve);
  long steps = 0, fits = 0, failed = 0, accepted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    c.Reset(multifit::kModeKFit);
    state.ResumeTiming();
    failed += c.driver.RunEFitOrKFit(c.mem, c.ps, c.io) != multifit::FitOutcome::Converged;
    steps += c.driver.fitter().summary().steps;
    accepted += c.driver.fitter().summary().accepted;
    ++fits;
  }
  state.counters["steps/fit"] = static_cast<double>(steps) / static_cast<double>(fits);
  state.counters["accepted/fit"] = static_cast<double>(accepted) / static_cast<double>(fits);
  state.counters["nFree"] = c.driver.fitter().state().nFree;
  state.counters["failed"] = static_cast<double>(failed);
}
void BM_KFit69(benchmark::State& state) { KFit69(state, false); }
BENCHMARK(BM_KFit69)->Unit(benchmark::kMicrosecond);

// With a background per curve as well: 4 + 2 x 69 = 142 free, an arrow of 2x2 blocks.
void BM_KFit69BgPerCurve(benchmark::State& state) { KFit69(state, true); }
BENCHMARK(BM_KFit69BgPerCurve)->Unit(benchmark::kMicrosecond);

void BM_EFit69(benchmark::State& state) {
  Class69 c;
  long failed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    c.Reset(multifit::kModeEFit);
    state.ResumeTiming();
    // One call covers the whole class and returns a single outcome, so this counts runs and not
    // single curves.
    failed += c.driver.RunEFitOrKFit(c.mem, c.ps, c.io) != multifit::FitOutcome::Converged;
  }
  state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_EFit69)->Unit(benchmark::kMicrosecond);

// One evaluation and one damped step of the kFit at the start point.
struct KFitStart : Class69 {
  KFitStart() {
    Reset(multifit::kModeKFit);
    fitcore::FitState& s = driver.fitter().state();
    std::copy(ps.params.begin(), ps.params.end(), s.params.begin());
    multifit::BuildLists(multifit::kModeKFit, ps.active, mem, s, lists);
    ev.mem = &mem;
    ev.layout = &layout;
    ev.fitMode = multifit::kModeKFit;
    // A flag an earlier benchmark left up would send every evaluation to the extended columns
    // (the fits clear them in each step).
    std::feclearexcept(FE_ALL_EXCEPT);
  }
  multifit::FitLists lists;
  multifit::KineticEvaluator ev{lists};
};

void BM_KFitEvaluate69(benchmark::State& state) {
  KFitStart k;
  fitcore::FitState& s = k.driver.fitter().state();
  long double chi2 = 0;
  for (auto _ : state) {
    k.ev.FillNormalEquations(s, s.params.data(), s.curvature, s.gradient.data(), chi2);
    benchmark::DoNotOptimize(chi2);
  }
}
BENCHMARK(BM_KFitEvaluate69)->Unit(benchmark::kMicrosecond);

// Chi-square alone at the same point, as a trial point after a rejected one takes it (the
// normal equations follow only when it is accepted).
void BM_KFitTrialChi2_69(benchmark::State& state) {
  KFitStart k;
  fitcore::FitState& s = k.driver.fitter().state();
  long double chi2 = 0;
  for (auto _ : state) {
    k.ev.TrialChi2(s, s.params.data(), chi2);
    benchmark::DoNotOptimize(chi2);
  }
}
BENCHMARK(BM_KFitTrialChi2_69)->Unit(benchmark::kMicrosecond);

// The same with a background per curve (142 positions).
struct KFitBgStart : Class69 {
  KFitBgStart() : Class69(true) {
    Reset(multifit::kModeKFit);
    std::copy(ps.params.begin(), ps.params.end(), s.params.begin());
    multifit::BuildLists(multifit::kModeKFit, ps.active, mem, s, lists, true);
    ev.mem = &mem;
    ev.layout = &layout;
    ev.fitMode = multifit::kModeKFit;
    ev.bgPerCurve = true;
    std::feclearexcept(FE_ALL_EXCEPT);  // as in KFitStart
  }
  fitcore::FitState s{multifit::kBgParamCount};
  multifit::FitLists lists;
  multifit::KineticEvaluator ev{lists};
};

void BM_KFitEvaluate69BgPerCurve(benchmark::State& state) {
  KFitBgStart k;
  long double chi2 = 0;
  for (auto _ : state) {
    k.ev.FillNormalEquations(k.s, k.s.params.data(), k.s.curvature, k.s.gradient.data(), chi2);
    benchmark::DoNotOptimize(chi2);
  }
}
BENCHMARK(BM_KFitEvaluate69BgPerCurve)->Unit(benchmark::kMicrosecond);

// The damped step's copy of the block and its solution.
void Solve(benchmark::State& state, fitcore::FitState& s) {
  const int n = s.nFree;
  std::vector<long double> rhs(static_cast<size_t>(n + 1));
  for (auto _ : state) {
    for (int j = 1; j <= n; ++j) {
      for (int m = 1; m <= n; ++m) s.work(j, m) = s.curvature(j, m);
      s.work(j, j) *= 1.001L;
      rhs[static_cast<size_t>(j)] = s.gradient[j];
    }
    bool singular = false;
    fitcore::SolveNormalEquations(s, s.work, rhs.data(), singular, fitcore::Keep::SolutionOnly);
    benchmark::DoNotOptimize(rhs.data());
  }
  state.counters["nFree"] = n;
}

void BM_KFitSolve73(benchmark::State& state) {
  KFitStart k;
  fitcore::FitState& s = k.driver.fitter().state();
  long double chi2 = 0;
  k.ev.FillNormalEquations(s, s.params.data(), s.curvature, s.gradient.data(), chi2);
  Solve(state, s);
}
BENCHMARK(BM_KFitSolve73)->Unit(benchmark::kMicrosecond);

void BM_KFitSolve142(benchmark::State& state) {
  KFitBgStart k;
  long double chi2 = 0;
  k.ev.FillNormalEquations(k.s, k.s.params.data(), k.s.curvature, k.s.gradient.data(), chi2);
  Solve(state, k.s);
}
BENCHMARK(BM_KFitSolve142)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
