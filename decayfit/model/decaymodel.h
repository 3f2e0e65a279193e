// The decay model: up to three exponentials integrated over each bin (compressed channel) plus a
// constant background, with analytic derivatives, and its evaluator for the fit engine.
// Parameters p[1..7]: I1, w1, I2, w2, I3, w3, ug (amplitudes and ug in counts/s per sweep,
// rates in 1/s). Bin i covers dwellTime*chanEnd[i-1] .. dwellTime*chanEnd[i].
//
//   DecayModel model(layout, rec);      // keeps references: load new decays into rec in place
//   model.firstBin = 1; model.lastBin = 61;
//   fitcore::Fitter fit(kParams, model);
#pragma once
#include <cstdint>

#include "common/decfile.h"
#include "fitcore/lmfit.h"
#include "fitcore/normaleq.h"

namespace decayfit {

inline constexpr int16_t kParams = 7;
inline constexpr int16_t kUg = 7;  // index of the background
inline constexpr int kMaxBins = common::kMaxChan;

// e^(-k*t) at successive bin ends t = dwell*end. Within a run of bins of equal width the next value
// is the previous one times e^(-k*dwell*width); a direct exponential starts each run, so the
// values stay within a few units of the last place of the direct ones (at most ten products).
class BinExponentials {
 public:
  void Start(long double k, long double dwell, int end);  // value() := e^(-k*dwell*end)
  long double Next(int end0, int end1);                     // value at end1, end0 the previous end
  long double value() const { return e_; }

 private:
  long double k_ = 0, dwell_ = 0, e_ = 0, ratio_ = 0;
  int width_ = 0;  // width the ratio belongs to; 0 = none yet
};

class DecayModel : public fitcore::Evaluator {
 public:
  DecayModel(const common::ChannelLayout& layout, const common::DecayRecord& rec) : layout_(layout), rec_(rec) {}

  int16_t firstBin = 1;  // fit window
  int16_t lastBin = 62;

  // Starts a pass over bins first, first + 1, ... in ascending order: a component whose amplitude
  // is exactly 0 is left out of the whole pass.
  void ModellBinStart(const long double* p, int16_t first);
  // Model value (counts per sweep) of bin i and its derivatives d[1..7]. A component whose value
  // at the start of a bin is below 1e-4 is left out of that bin and all later bins of the pass.
  long double ModellBin(const long double* p, int16_t i, long double* d);

  void FillNormalEquations(const fitcore::FitState& s, const long double* p, fitcore::Matrix m,
                           long double* grad, long double& chi2) override;
  // A trial point: the model pass and chi-square, its columns kept for AssembleTrial (the sums
  // of the normal equations). Keeping them costs nothing, so every trial point may take it.
  bool TrialChi2(const fitcore::FitState& s, const long double* p, long double& chi2) override;
  void AssembleTrial(const fitcore::FitState& s, fitcore::Matrix m, long double* grad) override;
  bool TrialChi2Always() const override { return true; }

 private:
  struct Component {
    bool off = true;
    BinExponentials e;  // value(): the exponential at the start of the next bin
    long double invK = 0, aK = 0;  // 1/k and A/k of the pass
  };
  // Evaluator workspace, by column and bin of the window: columns 0..nFree-1 hold the derivatives
  // of the free parameters, kFixedCol those of fixed ones (unused), kRwCol residual times weight,
  // kYCol + c the contribution of component c to the model value, kSpanCol the bin widths in
  // seconds (the derivative by the background; kept while dwell time and window stay). A
  // component's columns are filled only for the bins before it was left out; later entries are 0.
  static constexpr int kFixedCol = kParams, kRwCol = kParams + 1, kYCol = kParams + 2, kSpanCol = kParams + 5,
                       kCols = kParams + 6;
  void UpdateSpans();  // bin widths, times and runs
  template <class Cols>
  void ModelPass(const long double* p, const int* colOf, Cols cols, int* used);  // used[c]: bins of c
  // Pass: the model pass and the residuals over the window (chi-square returned, bins used by
  // each component in used_); Sums: the normal equations from the columns of the last pass.
  template <class Cols>
  long double Pass(const fitcore::FitState& s, const long double* p, Cols cols);
  template <class Cols>
  void Sums(const fitcore::FitState& s, fitcore::Matrix m, long double* grad, Cols cols);
  template <class Out>
  long double BinInto(const long double* p, int16_t i, Out out);  // out(j, dModel/dp[j])

  const common::ChannelLayout& layout_;
  const common::DecayRecord& rec_;
  Component comp_[3];
  int used_[3] = {};          // bins of each component in the last pass
  bool keptExtended_ = false;  // the last TrialChi2 ended in extended columns
  using Columns = fitcore::DerivativeColumns<kCols, kMaxBins>;
  Columns columns_;
  double binSpan_[kMaxBins] = {};      // the span column as doubles (each exact, see UpdateSpans)
  double binTime_[kMaxBins + 1] = {};  // dwell * chanEnd[firstBin - 1 + b]
  // Runs of bins of equal width in the window: run r starts at bin runStart_[r]; runStart_[runs_] = n.
  int16_t runStart_[kMaxBins + 1] = {};
  int runs_ = 0;
  // What the span column and the bin times were computed from.
  uint32_t spanDwell_ = 0;
  int spanFirst_ = -1, spanLast_ = -1;
  int16_t spanEnds_[kMaxBins + 1] = {};
};

// The continuous model at time t (s): ug + sum of A*exp(-k*t) over the terms whose exponent,
// computed in single precision, exceeds -20.
float ModellFkt(const long double* p, float t);

}  // namespace decayfit
