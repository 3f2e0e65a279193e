#include "multifit/fit/globalfit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/format.h"
#include "fitcore/runmessage.h"
#include "kinetics/kinmodel.h"

namespace multifit {

namespace {

constexpr const char* kCrLf = "\r\n";

std::string Id(const CurveEntry& e) { return common::FormatDecayId(e.decay.diskNr, e.decay.mrNr); }

// Standard errors of a curve's two rates after its eFit converged: the covariance step, then the
// rates' derivatives by the free parameters (the model's tables) through the covariance. -1 where
// there is none (no covariance, or no second exponential).
std::array<long double, 2> RateErrors(fitcore::Fitter& fit, const CurveEntry& e, const common::ChannelLayout& l) {
  std::array<long double, 2> out{-1, -1};
  if (!fit.CovarianceStep()) return out;
  const fitcore::FitState& s = fit.state();
  kinetics::CurveModel m;
  m.Prepare(s.params.data(), s.params[kinetics::kAmplitude], e.decay.cReakt, e.decay.cScav, e.decay.dwellTime,
            l.chanEnd.data(), e.fitFrom, 0);
  const auto derivative = [&](int j, int pos) {
    const int k = s.order[static_cast<size_t>(pos)];
    return k <= kinetics::kAmplitude ? m.rateDerivative(j, k) : 0.0L;  // none by the background
  };
  const fitcore::Matrix cov = s.covariance();
  for (int j = 0; j < 2; ++j) {
    if (j == 1 && m.exponentials().A2 == 0) break;
    long double v = 0;
    for (int a = 1; a <= s.nFree; ++a) {
      for (int b = 1; b <= s.nFree; ++b) v += derivative(j, a) * cov(a, b) * derivative(j, b);
    }
    if (v > 0 && std::isfinite(v)) out[static_cast<size_t>(j)] = std::sqrt(v);
  }
  return out;
}

}  // namespace

KineticFit::KineticFit() : ev_(lists_), fit_(kParamCount, ev_) {}

FitOutcome KineticFit::RunEFitOrKFit(CurveMemory& mem, ParamState& ps, FitIo& io) {
  if (layout_ == nullptr) throw std::logic_error("KineticFit: no channel layout");
  const bool withBg = ps.fitMode == kModeKFit && bgPerCurve;
  if (withBg && bgFit_ == nullptr) bgFit_ = std::make_unique<fitcore::Fitter>(kBgParamCount, ev_);
  active_ = withBg ? bgFit_.get() : &fit_;
  fitcore::Fitter& fit = *active_;
  fit.settings = settings;
  relay_.inner = io.Hooks();
  relay_.plot = io.Plot();
  relay_.mem = &mem;
  relay_.state = &fit.state();
  relay_.fitMode = ps.fitMode == kModeKFit ? kModeKFit : kModeEFit;
  relay_.curve = 0;
  fit.setHooks(&relay_);
  ev_.mem = &mem;
  ev_.layout = layout_;
  ev_.fitMode = ps.fitMode == kModeKFit ? kModeKFit : kModeEFit;
  ev_.bgPerCurve = withBg;
  // Threads only without a display or keys (batch): the eFits' curves, the kFit's evaluations.
  ev_.jobs = relay_.plot == nullptr && relay_.inner == nullptr ? jobs : 1;
  if (ev_.jobs > 1 && threads_ == nullptr) threads_ = std::make_unique<common::WorkThreads>();
  ev_.threads = threads_.get();
  fitcore::FitState& s = fit.state();
  std::copy(ps.params.begin(), ps.params.end(), s.params.begin());
  if (!BuildLists(ps.fitMode, ps.active, mem, s, lists_, withBg)) {
    io.PressEsc(kTooManyFree);
    return FitOutcome::Refused;
  }
  if (relay_.plot != nullptr) relay_.plot->Start(mem, ps);
  if (ps.fitMode == kModeKFit) return RunKFit(mem, ps, io);
  return RunEFits(mem, ps, io);
}

// The fitter of one thread of the eFits on threads, with its evaluator and the run's lists.
struct KineticFit::EFitSlot {
  EFitSlot() : ev(lists), fit(kParamCount, ev) {}
  FitLists lists;
  KineticEvaluator ev;
  fitcore::Fitter fit;
};

KineticFit::~KineticFit() = default;

std::string KineticFit::EFitCurve(fitcore::Fitter& fit, KineticEvaluator& ev, FitLists& lists, const EFitStart& start,
                                  const ParamState& ps, CurveEntry& e, int c) {
  fitcore::FitState& s = fit.state();
  // Every curve starts from the same start values.
  std::copy(ps.params.begin(), ps.params.end(), s.params.begin());
  s.params[kinetics::kAmplitude] = e.curveParams[kI1] + e.curveParams[kI2];
  s.params[kinetics::kBackground] = 0;
  ev.curve = c;
  const bool w0 = ReduceForW0(e, s, lists);
  std::string said;
  const std::string msg = fitcore::RunMessage(fit.RunFit());
  if (msg.empty()) {
    convergedNow_[static_cast<size_t>(c)] = true;
    e.singleChi2 = s.chi2;
    const kinetics::Exponentials& x = ev.lastExponentials();
    e.curveParams = {x.a, x.bc, x.d, x.A1, x.L1, x.A2, x.L2};
    e.eFitRateErr = RateErrors(fit, e, *layout_);
    const long double ug = s.params[kinetics::kBackground];
    if (ug != 0) {
      const common::ChannelLayout& l = *layout_;
      for (int i = l.firstChan; i <= l.lastChan; ++i) {
        const int width = l.chanEnd[static_cast<size_t>(i)] - l.chanEnd[static_cast<size_t>(i - 1)];
        e.decay.signal[static_cast<size_t>(i)] =
            static_cast<float>(e.decay.signal[static_cast<size_t>(i)] - width * ug * e.decay.dwellTime);
      }
    }
  } else {
    said = " " + Id(e) + ": " + msg;
  }
  if (w0) {
    lists = start.lists;
    s.nFree = start.nFree;
    s.order = start.order;
  }
  return said;
}

void KineticFit::EFitsOnThreads(CurveMemory& mem, const ParamState& ps, const EFitStart& start, int threads,
                                const std::vector<int>& curves, std::array<std::string, kCurveSlots>& said) {
  const fitcore::FitState& s = fit_.state();
  while (slots_.size() < static_cast<size_t>(threads)) slots_.push_back(std::make_unique<EFitSlot>());
  std::vector<EFitSlot*> slots;
  for (int i = 0; i < threads; ++i) {
    EFitSlot& w = *slots_[static_cast<size_t>(i)];
    w.lists = start.lists;
    fitcore::FitState& ws = w.fit.state();
    ws.nFree = s.nFree;
    ws.order = s.order;
    ws.orderPos = s.orderPos;
    ws.arrowHead = s.arrowHead;
    ws.arrowBlock = s.arrowBlock;
    w.fit.settings = settings;
    w.ev.mem = &mem;
    w.ev.layout = layout_;
    w.ev.fitMode = kModeEFit;
    w.ev.bgPerCurve = false;
    w.ev.deferSums = ev_.deferSums;
    slots.push_back(&w);
  }
  // Each fit writes only its own curve, its own place of convergedNow_ and of said.
  if (threads_ == nullptr) threads_ = std::make_unique<common::WorkThreads>();
  threads_->ForEach(threads, curves.size(), [&](int t, size_t i) {
    EFitSlot& w = *slots[static_cast<size_t>(t)];
    const int c = curves[i];
    said[static_cast<size_t>(c)] = EFitCurve(w.fit, w.ev, w.lists, start, ps, mem.curve(c), c);
  });
}

FitOutcome KineticFit::RunEFits(CurveMemory& mem, ParamState& ps, FitIo& io) {
  fitcore::FitState& s = fit_.state();
  io.Dump(ResultHeader(kModeEFit, ps.params.data(), ps.active, nullptr, io.TimeOfDay()));
  const EFitStart start{lists_, s.nFree, s.order};
  bool allConverged = true;
  convergedNow_.fill(false);
  std::vector<int> curves;  // the curves fitted, in order
  for (int c = 1; c <= mem.curveCount; ++c) {
    if (TakesPart(mem.curve(c))) curves.push_back(c);
  }
  // On threads (ev_.jobs: only without a display or keys) with some curves for each thread: the
  // fits first, their messages after in curve order.
  const int threads = std::min(ev_.jobs, static_cast<int>(curves.size()) / kEFitsPerThread);
  const bool onThreads = threads > 1;
  std::array<std::string, kCurveSlots> said;  // what the dump gets for each curve fitted
  if (onThreads) EFitsOnThreads(mem, ps, start, threads, curves, said);
  for (int c = 1; c <= mem.curveCount; ++c) {
    CurveEntry& e = mem.curve(c);
    if (!e.toBeFitted) continue;
    if (!TakesPart(e)) {
      io.Dump(" " + Id(e) + ": kein Kanal im Fitbereich, nicht gefittet" + kCrLf);
      continue;
    }
    std::string& line = said[static_cast<size_t>(c)];
    if (!onThreads) {
      relay_.curve = c;
      line = EFitCurve(fit_, ev_, lists_, start, ps, e, c);
    }
    if (!line.empty()) {
      allConverged = false;
      io.Dump(line);
    }
  }
  std::copy(ps.params.begin(), ps.params.end(), s.params.begin());
  if (relay_.plot != nullptr) relay_.plot->End(mem, ps);

  io.Screen(ResultHeader(kModeEFit, ps.params.data(), ps.active, nullptr, io.TimeOfDay()));
  for (int c = 1; c <= mem.curveCount; ++c) {
    const CurveEntry& e = mem.curve(c);
    if (!e.toBeFitted || !(e.singleChi2 > 0)) continue;
    io.Wahn3(std::string("keine Lust mehr") + kCrLf);
    io.ShowAndLog(ResultRow(e, *layout_, e.curveParams, e.singleChi2));
  }
  return allConverged ? FitOutcome::Converged : FitOutcome::Failed;
}

FitOutcome KineticFit::RunKFit(CurveMemory& mem, ParamState& ps, FitIo& io) {
  fitcore::Fitter& fit = *active_;
  fitcore::FitState& s = fit.state();
  // The amplitudes of the curves are start values too.
  std::copy_n(s.params.begin(), ps.params.size(), ps.params.begin());
  for (int c = 1; c <= mem.curveCount; ++c) {
    const CurveEntry& e = mem.curve(c);
    if (e.toBeFitted && !TakesPart(e)) io.Dump(" " + Id(e) + ": kein Kanal im Fitbereich, nicht gefittet" + kCrLf);
  }
  const std::string msg = fitcore::RunMessage(fit.RunFit());
  ps.kFitValid = msg.empty();
  cov_ = RateCovariance{};
  ampErr_.fill(-1);
  const long double chi2 = s.chi2Accepted;
  for (int c = 1; c <= mem.curveCount; ++c) {
    mem.curve(c).kFitBg = 0;
    mem.curve(c).kFitBgErr = -1;
  }
  if (ps.kFitValid) TakeCovariance(ps.active, mem);
  std::copy_n(s.params.begin(), ps.params.size(), ps.params.begin());
  KFitSummary& sum = ps.lastKFit;
  sum = KFitSummary{true, msg, chi2, 0, -s.nFree, {}, ev_.bgPerCurve};
  for (int k = 1; k <= kinetics::kRates; ++k) sum.sigma[static_cast<size_t>(k)] = StandardError(cov_, k);
  // Each curve keeps its own amplitude, so reordering the list later cannot hand it another's.
  for (int c = 1; c <= mem.curveCount; ++c) {
    CurveEntry& e = mem.curve(c);
    e.inKFit = ps.kFitValid && TakesPart(e);
    e.kFitAmp = e.inKFit ? ps.params[static_cast<size_t>(AmplitudeEntry(c))] : 0;
    e.kFitAmpErr = e.inKFit ? ampErr_[static_cast<size_t>(c)] : -1;
    if (e.inKFit && ev_.bgPerCurve) e.kFitBg = s.params[static_cast<size_t>(BackgroundEntry(c))];
    if (TakesPart(e)) {
      ++sum.curves;
      sum.dof += e.fitTo - e.fitFrom + 1;
      // The last channel constrains the curve's background also outside its window.
      if (ev_.bgPerCurve && e.fitTo < layout_->lastChan) ++sum.dof;
    }
  }
  if (relay_.plot != nullptr) relay_.plot->End(mem, ps);
  if (!ps.kFitValid) {
    io.ShowAndLog("kFit: " + msg);
    return FitOutcome::Failed;
  }

  // The fit converged, but parameters the data do not determine are no result: no was.txt
  // record, a line naming them, and the run counts as not successful.
  const std::string undetermined = UndeterminedLine(UndeterminedRates(cov_, ps.params.data(), ps.active));
  sum.message = undetermined;
  const std::string header = ResultHeader(kModeKFit, ps.params.data(), ps.active, &cov_, io.TimeOfDay());
  io.ShowAndLog(header);
  if (undetermined.empty()) io.Was(WasRecord(mem.stats.meanP, mem.stats.meanT, ps.params.data(), ps.active, cov_));
  for (int c = 1; c <= mem.curveCount; ++c) {
    const CurveEntry& e = mem.curve(c);
    if (!TakesPart(e)) continue;
    const kinetics::Exponentials x =
        kinetics::CurveExponentials(ps.params.data(), ps.params[static_cast<size_t>(AmplitudeEntry(c))], e.decay.cReakt, e.decay.cScav);
    io.ShowAndLog(ResultRow(e, *layout_, {x.a, x.bc, x.d, x.A1, x.L1, x.A2, x.L2}, e.globalChi2));
  }
  io.ShowAndLog(SumLine(chi2, CovariancePositive(cov_, ps.active)));
  for (int k = 1; k <= kinetics::kRates; ++k) io.ShowAndLog(CorrelationLine(k, ps.active, cov_));
  if (ev_.bgPerCurve) {
    io.ShowAndLog(BackgroundLines(mem));
    if (undetermined.empty()) io.Was(WasBackgroundLines(mem));
  }
  if (!undetermined.empty()) {
    io.ShowAndLog(undetermined);
    return FitOutcome::Undetermined;
  }
  return FitOutcome::Converged;
}

// The covariance step, then the rate block of both matrices in full order (in place: walking
// both indices downwards reads every compact entry before it is overwritten).
void KineticFit::TakeCovariance(const FlagSet& flags, CurveMemory& mem) {
  fitcore::Fitter& fit = *active_;
  fitcore::FitState& s = fit.state();
  s.lambda = 0;
  fit.LmStep();
  if (fit.lastStep() != fitcore::StepOutcome::Covariance) return;
  // The amplitudes' and backgrounds' variances first: the expansion below may overwrite their
  // places.
  for (int pos = 1; pos <= s.nFree; ++pos) {
    const int entry = s.order[static_cast<size_t>(pos)];
    const long double v = s.covariance()(pos, pos);
    const long double err = v > 0 && std::isfinite(v) ? std::sqrt(v) : -1.0L;
    if (entry > kParamCount) {
      mem.curve(BackgroundCurve(entry)).kFitBgErr = err;
    } else if (entry > kinetics::kRates && err > 0) {
      ampErr_[static_cast<size_t>(AmplitudeCurve(entry))] = err;
    }
  }
  for (fitcore::Matrix m : {s.curvature, s.covariance()}) {
    for (int k = kinetics::kRates; k >= 1; --k) {
      for (int j = kinetics::kRates; j >= 1; --j) {
        const bool both = flags[static_cast<size_t>(k)] && flags[static_cast<size_t>(j)];
        m(k, j) = both ? m(s.orderPos[k], s.orderPos[j]) : 0.0L;
      }
    }
  }
  cov_.valid = true;
  for (int k = 1; k <= kinetics::kRates; ++k) {
    for (int j = 1; j <= kinetics::kRates; ++j) cov_.s[static_cast<size_t>(k)][static_cast<size_t>(j)] = s.covariance()(k, j);
    cov_.normal[static_cast<size_t>(k)] = s.curvature(k, k);
  }
}

FitOutcome KineticFit::RunUgFit(CurveMemory& mem, ParamState& ps, FitIo& io) {
  ps.ToMode(kModeEFit);
  io.CloseDump();
  ps.paramBackup = ps.params;
  const FitOutcome outcome = RunEFitOrKFit(mem, ps, io);
  io.ReopenDump();
  if (outcome == FitOutcome::Refused) return outcome;
  // Only curves whose eFit converged just now are corrected from their fitted exponentials.
  for (int c = 1; c <= mem.curveCount; ++c) {
    CurveEntry& e = mem.curve(c);
    if (!e.toBeFitted || !convergedNow_[static_cast<size_t>(c)] || !(e.singleChi2 > 0)) continue;
    io.ShowAndLog(CorrectBackground(e, *layout_));
  }
  return outcome;
}

}  // namespace multifit
