// Speed of the fit engine: converged fits of simulated decays (61 bins, 4096 raw channels, weights
// as the decay reader forms them, start within a factor 1.5 of the truth), and one step of the
// 76-parameter instance with a 73 x 73 free block.
#include <benchmark/benchmark.h>

#include <cfenv>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "testsupport/decaysim.h"
#include "decayfit/model/fitresult.h"
#include "fitcore/gaussjordan.h"
#include "fitcore/normaleq.h"
#include "fitcore/paths.h"

namespace {

using decayfit::kParams;

struct DecayCase {
  long double truth[8];
  uint8_t flags[8];
  long double startFactor[8];
};

const DecayCase kTwoExp{{0, 2e5L, 60, 3e4L, 6, 0, 0, 300}, {0, 1, 1, 1, 1, 0, 0, 1}, {0, 1.4L, 0.7L, 0.7L, 1.4L, 1, 1, 1.45L}};
const DecayCase kThreeExp{{0, 2e5L, 300, 6e4L, 30, 2e4L, 3, 300}, {0, 1, 1, 1, 1, 1, 1, 1}, {0, 1.2L, 0.8L, 0.8L, 1.2L, 1.2L, 0.8L, 1.2L}};
const DecayCase kOneExp{{0, 2e5L, 40, 0, 0, 0, 0, 300}, {0, 1, 1, 0, 0, 0, 0, 1}, {0, 0.7L, 1.4L, 1, 1, 1, 1, 0.7L}};

// A set of simulated decays, each with its own model and fitter.
struct DecaySet {
  explicit DecaySet(const DecayCase& c) : dc(c) {
    layout.rawChannels = 4096;
    common::ComputeChannelLayout(layout);
    common::sim::SimParams sim;
    std::copy(c.truth, c.truth + 8, sim.truth);
    for (int i = 0; i < kDecays; ++i) {
      recs.push_back(std::make_unique<common::DecayRecord>());
      common::sim::SimulateDecay(sim, layout, static_cast<uint32_t>(i + 1), *recs.back());
      models.push_back(std::make_unique<decayfit::DecayModel>(layout, *recs.back()));
      models.back()->firstBin = 1;
      models.back()->lastBin = layout.lastChan;
      fitters.push_back(std::make_unique<fitcore::Fitter>(kParams, *models.back()));
    }
  }
  // The first fitter at the true parameters with the case's flags, order lists built.
  fitcore::FitState& AtTruth() {
    fitcore::FitState& s = fitters[0]->state();
    for (int j = 1; j <= kParams; ++j) {
      s.params[j] = dc.truth[j];
      s.freigabe[j] = dc.flags[j];
    }
    fitcore::BuildOrder(s, kParams);
    return s;
  }
  static constexpr int kDecays = 32;
  DecayCase dc;
  common::ChannelLayout layout;
  std::vector<std::unique_ptr<common::DecayRecord>> recs;
  std::vector<std::unique_ptr<decayfit::DecayModel>> models;
  std::vector<std::unique_ptr<fitcore::Fitter>> fitters;
};

void RunDecayFits(benchmark::State& state, const DecayCase& c) {
  DecaySet set(c);
  long evaluations = 0, accepted = 0, fits = 0, failed = 0;
  int i = 0;
  for (auto _ : state) {
    fitcore::Fitter& fit = *set.fitters[static_cast<size_t>(i)];
    i = (i + 1) % DecaySet::kDecays;
    fitcore::FitState& s = fit.state();
    for (int j = 1; j <= kParams; ++j) {
      s.params[j] = c.truth[j] * c.startFactor[j];
      s.freigabe[j] = c.flags[j];
    }
    const decayfit::FitOutcome out = decayfit::FitDecay(fit);
    benchmark::DoNotOptimize(s.params.data());
    evaluations += fit.summary().evaluations;
    accepted += fit.summary().accepted;
    failed += !out.gefittet;
    ++fits;
  }
  state.counters["evals/fit"] = static_cast<double>(evaluations) / static_cast<double>(fits);
  state.counters["accepted/fit"] = static_cast<double>(accepted) / static_cast<double>(fits);
  state.counters["failed"] = static_cast<double>(failed);
}

void BM_Fit5Free(benchmark::State& state) { RunDecayFits(state, kTwoExp); }
void BM_Fit3Free(benchmark::State& state) { RunDecayFits(state, kOneExp); }
void BM_Fit7Free(benchmark::State& state) { RunDecayFits(state, kThreeExp); }
BENCHMARK(BM_Fit5Free)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fit3Free)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fit7Free)->Unit(benchmark::kMicrosecond);

// One evaluation (model, derivatives and normal equations over 61 bins), and the model pass alone.
// The evaluations start as in a step: with the flags the engine tracks clear (a flag left up by
// the set-up would send every evaluation to the extended columns). "extended": the share of
// evaluations that ended in extended columns.
void ClearTrackedFlags() {
  constexpr int kTracked = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;
  if (std::fetestexcept(kTracked) != 0) std::feclearexcept(kTracked);
}

void CountExtended(benchmark::State& state) {
  const fitcore::PathCounts& c = fitcore::pathCounts();
  state.counters["extended"] =
      static_cast<double>(c.extendedColumns) / static_cast<double>(c.splitColumns + c.extendedColumns);
}

void BM_Evaluate5Free(benchmark::State& state) {
  DecaySet set(kTwoExp);
  fitcore::FitState& s = set.AtTruth();
  long double chi2 = 0;
  fitcore::pathCounts() = {};
  for (auto _ : state) {
    ClearTrackedFlags();
    set.models[0]->FillNormalEquations(s, s.params.data(), s.curvature, s.gradient.data(), chi2);
    benchmark::DoNotOptimize(chi2);
  }
  CountExtended(state);
}
BENCHMARK(BM_Evaluate5Free)->Unit(benchmark::kMicrosecond);

// A trial point's chi-square alone (the model pass and the residuals, columns kept), and the
// normal equations summed from them afterwards.
void BM_TrialChi2_5Free(benchmark::State& state) {
  DecaySet set(kTwoExp);
  fitcore::FitState& s = set.AtTruth();
  s.chi2Accepted = 1e30L;  // accepted: the whole pass
  long double chi2 = 0;
  for (auto _ : state) {
    ClearTrackedFlags();
    set.models[0]->TrialChi2(s, s.params.data(), chi2);
    benchmark::DoNotOptimize(chi2);
  }
}
BENCHMARK(BM_TrialChi2_5Free)->Unit(benchmark::kMicrosecond);

void BM_AssembleTrial5Free(benchmark::State& state) {
  DecaySet set(kTwoExp);
  fitcore::FitState& s = set.AtTruth();
  long double chi2 = 0;
  ClearTrackedFlags();
  set.models[0]->TrialChi2(s, s.params.data(), chi2);
  for (auto _ : state) {
    set.models[0]->AssembleTrial(s, s.curvature, s.gradient.data());
    benchmark::DoNotOptimize(s.gradient.data());
  }
}
BENCHMARK(BM_AssembleTrial5Free)->Unit(benchmark::kMicrosecond);

void BM_ModelPass(benchmark::State& state) {
  DecaySet set(kTwoExp);
  decayfit::DecayModel& model = *set.models[0];
  long double d[8];
  for (auto _ : state) {
    long double y = 0;
    model.ModellBinStart(kTwoExp.truth, 1);
    for (int16_t i = 1; i <= 61; ++i) y += model.ModellBin(kTwoExp.truth, i, d);
    benchmark::DoNotOptimize(y);
  }
}
BENCHMARK(BM_ModelPass)->Unit(benchmark::kMicrosecond);

// The global fit's shape: four shared rate parameters and one amplitude per curve. Curve c decays
// with rate p1 + p2*R + p3*S + p4*R*S; its amplitude couples only with the rates, so the
// amplitude-amplitude entries of the normal equations are 0.
class GlobalModel : public fitcore::Evaluator {
 public:
  static constexpr int kCurves = 69;
  GlobalModel() {
    layout.rawChannels = 4096;
    common::ComputeChannelLayout(layout);
    std::mt19937_64 rng(5);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int c = 0; c < kCurves; ++c) {
      conc[c][0] = 0.5L + 0.05L * c;  // R, S in convenient units
      conc[c][1] = 1.0L + 0.3L * (c % 7);
    }
    truth[1] = 40;
    truth[2] = 20;
    truth[3] = 5;
    truth[4] = 2;
    for (int c = 0; c < kCurves; ++c) truth[8 + c] = 1e5L * (1 + 0.01L * c);
    long double d[6];
    for (int c = 0; c < kCurves; ++c) {
      Start(truth, c);
      for (int i = 1; i <= layout.lastChan; ++i) {
        const long double y = Bin(c, i, d) + 2.0L * Width(i) * dwell;
        signal[c][i] = static_cast<float>(y + std::sqrt(y / 100) * noise(rng));
        weight[c][i] = static_cast<float>(100 / y);
      }
    }
  }
  // A curve's derivatives are kept by bin, then its sums are added to the matrix, curve by curve.
  void FillNormalEquations(const fitcore::FitState& s, const long double* p, fitcore::Matrix m,
                           long double* grad, long double& chi2) override {
    cols_.Evaluate([&](auto cols) {
      fitcore::ClearNormalEquations(m, grad, s.nFree);
      long double sum = 0;
      long double d[6];
      const int n = layout.lastChan;
      for (int c = 0; c < kCurves; ++c) {
        Start(p, c);
        long double e[63];  // the exponential at each bin boundary, before the bins use them
        e[0] = e_.value();
        for (int i = 1; i <= n; ++i) e[i] = e_.Next(layout.chanEnd[i - 1], layout.chanEnd[i]);
        for (int i = 1; i <= n; ++i) {
          const long double r = signal[c][i] - Bin(c, i, e[i - 1], e[i], d);
          const long double rw = r * static_cast<long double>(weight[c][i]);
          sum += rw * r;
          cols.put(0, i - 1, rw);
          for (int j = 1; j <= 5; ++j) cols.put(j, i - 1, d[j]);
        }
        const fitcore::Term terms[] = {{1, n, 1}, {2, n, 2}, {3, n, 3}, {4, n, 4}, {5, n, 5 + c}};
        fitcore::SumNormalEquations(cols, terms, 5, &weight[c][1], 0, m, grad, fitcore::Sums::Add);
      }
      chi2 = sum;
    });
    fitcore::MirrorLowerTriangle(m, s.nFree);
  }
  long double truth[77] = {};

 private:
  long double Width(int i) const { return layout.chanEnd[i] - layout.chanEnd[i - 1]; }
  void Start(const long double* p, int c) {
    rate_ = p[1] + p[2] * conc[c][0] + p[3] * conc[c][1] + p[4] * conc[c][0] * conc[c][1];
    amp_ = p[8 + c];
    e_.Start(rate_, dwell, layout.chanEnd[0]);
    cur_ = c;
  }
  // Bin integral and derivatives d[1..4] (rates), d[5] (amplitude).
  long double Bin(int c, int i, long double* d) {
    const long double e0 = e_.value(), e1 = e_.Next(layout.chanEnd[i - 1], layout.chanEnd[i]);
    return Bin(c, i, e0, e1, d);
  }
  // The same from the exponentials at the bin's start and end.
  long double Bin(int c, int i, long double e0, long double e1, long double* d) const {
    const long double t0 = dwell * layout.chanEnd[i - 1], t1 = dwell * layout.chanEnd[i];
    const long double inv = 1 / rate_;
    const long double dRate = -(amp_ * inv) * ((t0 + inv) * e0 - (t1 + inv) * e1);
    d[1] = dRate;
    d[2] = dRate * conc[c][0];
    d[3] = dRate * conc[c][1];
    d[4] = dRate * conc[c][0] * conc[c][1];
    d[5] = inv * (e0 - e1);
    return amp_ * d[5];
  }

  common::ChannelLayout layout;
  const long double dwell = 0.001f;
  long double conc[kCurves][2];
  float signal[kCurves][63];
  float weight[kCurves][63];
  // One curve by bin: r w, then d[1..5].
  fitcore::DerivativeColumns<6, 62> cols_;
  decayfit::BinExponentials e_;
  long double rate_ = 0, amp_ = 0;
  int cur_ = 0;
};

struct GlobalSetup {
  GlobalSetup() : fit(76, model) {
    fitcore::FitState& s = fit.state();
    for (int j = 1; j <= 76; ++j) s.params[j] = model.truth[j] * (j <= 4 ? 1.2L : 0.9L);
    for (int j = 1; j <= 4; ++j) s.freigabe[j] = 1;
    for (int j = 8; j <= 76; ++j) s.freigabe[j] = 1;
    // Amplitude of curve c sits at parameter 7 + c (here 8 + c - 1) and at row 4 + c.
    std::vector<int16_t> free;
    for (int16_t j = 1; j <= 4; ++j) free.push_back(j);
    for (int16_t j = 8; j <= 76; ++j) free.push_back(j);
    s.SetOrder(free.data(), static_cast<int16_t>(free.size()));
    s.lambda = -1;
    fit.LmStep();  // evaluates the start point
    start.assign(s.params.begin(), s.params.end());
    chi2 = s.chi2Accepted;
  }
  GlobalModel model;
  fitcore::Fitter fit;
  std::vector<long double> start;
  long double chi2 = 0;
};

void BM_LmStep76(benchmark::State& state) {
  GlobalSetup g;
  fitcore::FitState& s = g.fit.state();
  for (auto _ : state) {
    std::copy(g.start.begin(), g.start.end(), s.params.begin());
    s.chi2Accepted = g.chi2;
    s.lambda = 0.001;
    g.fit.LmStep();
    benchmark::DoNotOptimize(s.params.data());
  }
  state.counters["nFree"] = s.nFree;
}
BENCHMARK(BM_LmStep76)->Unit(benchmark::kMicrosecond);

// The evaluation alone, so that the engine's own share of a step is BM_LmStep76 minus this.
void BM_Evaluate76(benchmark::State& state) {
  GlobalSetup g;
  fitcore::FitState& s = g.fit.state();
  long double chi2 = 0;
  fitcore::pathCounts() = {};
  for (auto _ : state) {
    ClearTrackedFlags();
    g.model.FillNormalEquations(s, g.start.data(), s.work, s.gradient.data(), chi2);
    benchmark::DoNotOptimize(chi2);
  }
  CountExtended(state);
}
BENCHMARK(BM_Evaluate76)->Unit(benchmark::kMicrosecond);

// The damped solution of the 76-parameter instance, with the inverse or the solution alone.
void RunGaussJordan73(benchmark::State& state, fitcore::Keep keep) {
  GlobalSetup g;
  fitcore::FitState& s = g.fit.state();
  std::vector<long double> store(77 * 77), rhs(77);
  fitcore::Matrix a(store.data(), 76);
  for (auto _ : state) {
    for (int j = 1; j <= s.nFree; ++j) {
      for (int k = 1; k <= s.nFree; ++k) a(j, k) = s.curvature(j, k);
      a(j, j) *= 1.001L;
      rhs[j] = s.gradient[j];
    }
    bool singular = false;
    fitcore::GaussJordan(a, s.nFree, rhs.data(), singular, keep);
    benchmark::DoNotOptimize(rhs.data());
  }
}
void BM_GaussJordan73(benchmark::State& state) { RunGaussJordan73(state, fitcore::Keep::Inverse); }
void BM_GaussJordanSolve73(benchmark::State& state) { RunGaussJordan73(state, fitcore::Keep::SolutionOnly); }
BENCHMARK(BM_GaussJordan73)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GaussJordanSolve73)->Unit(benchmark::kMicrosecond);

// The solution of one step of a decay fit with 5 or 3 free parameters (the solution alone), and
// of its covariance step (with the inverse).
void RunSmallGaussJordan(benchmark::State& state, const DecayCase& c, fitcore::Keep keep) {
  DecaySet set(c);
  fitcore::FitState& s = set.AtTruth();
  long double chi2 = 0;
  set.models[0]->FillNormalEquations(s, s.params.data(), s.curvature, s.gradient.data(), chi2);
  long double rhs[8];
  for (auto _ : state) {
    for (int j = 1; j <= s.nFree; ++j) {
      for (int k = 1; k <= s.nFree; ++k) s.work(j, k) = s.curvature(j, k);
      s.work(j, j) *= 1.001L;
      rhs[j] = s.gradient[j];
    }
    bool singular = false;
    fitcore::GaussJordan(s.work, s.nFree, rhs, singular, keep);
    benchmark::DoNotOptimize(rhs);
  }
}
void BM_GaussJordan5(benchmark::State& state) { RunSmallGaussJordan(state, kTwoExp, fitcore::Keep::Inverse); }
void BM_GaussJordanSolve5(benchmark::State& state) { RunSmallGaussJordan(state, kTwoExp, fitcore::Keep::SolutionOnly); }
void BM_GaussJordanSolve3(benchmark::State& state) { RunSmallGaussJordan(state, kOneExp, fitcore::Keep::SolutionOnly); }
BENCHMARK(BM_GaussJordan5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GaussJordanSolve5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GaussJordanSolve3)->Unit(benchmark::kMicrosecond);

// The thresholds of fitcore/gjpaths.h: each way of the elimination forced at the sizes the
// programs use (3 to 7 free parameters of a decay fit, 73 of the global fit's stand-in) and
// where the solution alone changes its cells (20, 24), on the
// leading block of the stand-in's damped curvature. Arguments: size, 0 inverse / 1 solution
// alone, 0 extended / 1 split cells.
void BM_GaussJordanPaths(benchmark::State& state) {
  static GlobalSetup g;
  const fitcore::FitState& s = g.fit.state();
  const int n = static_cast<int>(state.range(0));
  const fitcore::Keep keep = state.range(1) == 0 ? fitcore::Keep::Inverse : fitcore::Keep::SolutionOnly;
  const fitcore::Cells cells = state.range(2) == 0 ? fitcore::Cells::Extended : fitcore::Cells::Split;
  std::vector<long double> store(77 * 77), rhs(77);
  fitcore::Matrix a(store.data(), 76);
  fitcore::pathCounts() = {};
  for (auto _ : state) {
    for (int j = 1; j <= n; ++j) {
      for (int k = 1; k <= n; ++k) a(j, k) = s.curvature(j, k);
      a(j, j) *= 1.001L;
      rhs[j] = s.gradient[j];
    }
    bool singular = false;
    fitcore::GaussJordan(a, static_cast<int16_t>(n), rhs.data(), singular, keep, cells);
    benchmark::DoNotOptimize(rhs.data());
  }
  const fitcore::PathCounts& c = fitcore::pathCounts();
  state.counters["split"] = static_cast<double>(c.splitInverse + c.splitSolution > 0);
  state.counters["retried"] = static_cast<double>(c.splitRetries > 0);
}
BENCHMARK(BM_GaussJordanPaths)
    ->ArgsProduct({{3, 4, 5, 6, 7, 8, 20, 24, 73}, {0, 1}, {0, 1}})
    ->ArgNames({"n", "solo", "split"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
