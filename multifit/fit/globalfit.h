// The kinetic fit driver of multifit: the eFit (every marked curve by itself), the kFit (one
// global fit of the rate parameters with one amplitude per curve) and the ug fit (an eFit, then
// the background correction of every curve), with their result tables.
//
//   multifit::KineticFit driver;            // one per program: the fitter's matrices live here
//   driver.SetLayout(decFile);              // channel layout of the loaded class
//   multifit::FitOutcome r = driver.RunEFitOrKFit(mem, ps, io);   // ps.fitMode 1 or 2
//
// Everything the runs write goes through FitIo: the screen, the dump file (ShowAndLog), was.txt
// and wahn3.txt. Key polling and tones reach the fitter through io.Hooks().
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/decfile.h"
#include "common/inorder.h"
#include "fitcore/lmfit.h"
#include "multifit/curves/fitdriver.h"
#include "multifit/fit/kfiteval.h"
#include "multifit/fit/kfitlists.h"
#include "multifit/fit/kfitout.h"
#include "multifit/fit/kfitug.h"

namespace multifit {

class KineticFit : public FitDriver {
 public:
  KineticFit();
  ~KineticFit() override;

  void SetLayout(const common::ChannelLayout& layout) { layout_ = &layout; }

  FitOutcome RunEFitOrKFit(CurveMemory& mem, ParamState& ps, FitIo& io) override;
  FitOutcome RunUgFit(CurveMemory& mem, ParamState& ps, FitIo& io) override;

  // The covariance of the rate parameters of the last kFit run (not valid unless it converged).
  const RateCovariance& covariance() const { return cov_; }
  // The fitter of the last run: the kFit with a background per curve has its own, of capacity
  // kBgParamCount (made at its first run); every other run uses the one of capacity kParamCount.
  fitcore::Fitter& fitter() { return *active_; }
  const FitLists& lists() const { return lists_; }

 private:
  FitOutcome RunEFits(CurveMemory& mem, ParamState& ps, FitIo& io);
  // What every curve's eFit of a run starts from: the lists and order BuildLists made.
  struct EFitStart {
    FitLists lists;
    int16_t nFree;
    std::vector<int16_t> order;
  };
  // Curve c's eFit from ps.params on fit (evaluator ev, lists the run's, as start again after
  // it): its results into e and convergedNow_; returns what the dump gets (empty: nothing).
  std::string EFitCurve(fitcore::Fitter& fit, KineticEvaluator& ev, FitLists& lists, const EFitStart& start,
                        const ParamState& ps, CurveEntry& e, int c);
  // The eFits of `curves` (in order) on `threads` threads, each slot with a fitter of its own;
  // said[c]: what the dump gets for curve c.
  void EFitsOnThreads(CurveMemory& mem, const ParamState& ps, const EFitStart& start, int threads,
                      const std::vector<int>& curves, std::array<std::string, kCurveSlots>& said);
  FitOutcome RunKFit(CurveMemory& mem, ParamState& ps, FitIo& io);
  void TakeCovariance(const FlagSet& flags, CurveMemory& mem);

  // The fitter's hooks: key polling and tones from the frame, progress to the plot.
  struct Relay : fitcore::FitHooks {
    fitcore::FitHooks* inner = nullptr;
    FitPlot* plot = nullptr;
    const CurveMemory* mem = nullptr;
    const fitcore::FitState* state = nullptr;
    uint8_t fitMode = kModeEFit;
    int curve = 0;
    void Progress() override {
      if (plot != nullptr) plot->Progress(*mem, state->params.data(), fitMode, curve);
      if (inner != nullptr) inner->Progress();
    }
    void BlankKey() override {
      if (inner != nullptr) inner->BlankKey();
    }
    bool PollKey(uint8_t& ch) override { return inner != nullptr && inner->PollKey(ch); }
    void Tone(int hz, int ms) override {
      if (inner != nullptr) inner->Tone(hz, ms);
    }
    void SoundOff() override {
      if (inner != nullptr) inner->SoundOff();
    }
  };

  const common::ChannelLayout* layout_ = nullptr;
  Relay relay_;
  FitLists lists_;
  KineticEvaluator ev_;
  fitcore::Fitter fit_;
  std::unique_ptr<fitcore::Fitter> bgFit_;
  fitcore::Fitter* active_ = &fit_;
  RateCovariance cov_;
  std::array<bool, kCurveSlots> convergedNow_{};  // the curve's eFit converged in the last run
  std::array<long double, kCurveSlots> ampErr_{};  // standard errors of the kFit's amplitudes; -1: none
  struct EFitSlot;
  std::vector<std::unique_ptr<EFitSlot>> slots_;     // the eFits on threads, kept for the next run
  std::unique_ptr<common::WorkThreads> threads_;
  static constexpr int kEFitsPerThread = 8;  // fewer curves for each thread cost more than they gain
};

inline constexpr const char* kTooManyFree =
    "für Einzelfits zu viele freie Parameter! wähle max je einen in a, bc bzw d";

}  // namespace multifit
