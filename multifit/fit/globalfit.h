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

#include "common/decfile.h"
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
};

inline constexpr const char* kTooManyFree =
    "für Einzelfits zu viele freie Parameter! wähle max je einen in a, bc bzw d";

}  // namespace multifit
