// The evaluator of the kinetic fits: chi-square, gradient and normal equations of the free
// positions over the channels of the curves taking part.
//
//   multifit::KineticEvaluator ev(lists);
//   ev.mem = &mem; ev.layout = &decFile; ev.fitMode = kModeKFit;   // or kModeEFit with ev.curve = c
//   fitcore::Fitter fit(multifit::kParamCount, ev);
//
// eFit and ug: the one curve `curve`, with its amplitude params[8] and background params[9].
// kFit: every curve taking part, in list order, amplitude params[7 + c]; the amplitude's row
// moves on by one from curve to curve and entries between two amplitudes stay 0 (an arrow).
// With bgPerCurve each curve also has a background params[kParamCount + c] (counts/s, like ug)
// in the row after its amplitude (rows move on by two: an arrow of 2x2 blocks); its constraint
// is the last channel of the layout (0 after acquire's subtraction, with its weight), which
// counts as one more channel of the curve when the fit window ends before it (the kinetic model
// there is taken as 0, as the subtraction takes it).
// Each curve's globalChi2 is set to its share; the exponentials of the last curve evaluated
// are kept (an eFit takes them as the curve's result).
#pragma once
#include <cstdint>

#include "common/decfile.h"
#include "fitcore/lmfit.h"
#include "fitcore/normaleq.h"
#include "kinetics/kinmodel.h"
#include "multifit/curves.h"
#include "multifit/kfitlists.h"

namespace multifit {

class KineticEvaluator : public fitcore::Evaluator {
 public:
  explicit KineticEvaluator(const FitLists& lists) : lists_(lists) {}

  CurveMemory* mem = nullptr;
  const common::ChannelLayout* layout = nullptr;  // chanEnd of the loaded class
  uint8_t fitMode = kModeEFit;
  int curve = 1;  // the curve of an eFit
  bool bgPerCurve = false;  // kFit: a background per curve

  void FillNormalEquations(const fitcore::FitState& s, const long double* p, fitcore::Matrix m, long double* grad,
                           long double& chi2) override;

  const kinetics::Exponentials& lastExponentials() const { return last_; }

 private:
  // One curve's share: chi-square, and the sums of its channels added to the rows of the lists
  // (the amplitude position at row ampRow in kFit mode).
  // kFitBg: the curve's own background at row ampRow + 1 (kFit with bgPerCurve).
  long double AddCurve(CurveEntry& e, const long double* p, long double amplitude, long double ug, int ampRow,
                       fitcore::Matrix m, long double* grad, bool kFitBg = false);

  const FitLists& lists_;
  kinetics::CurveModel model_;
  kinetics::Exponentials last_;
  // One curve by channel: model values and the components' derivative columns from the model's
  // pass; for the sums the latter, the widths in seconds (the derivative by the background) and
  // residual times weight.
  long double y_[common::kMaxChan] = {};
  kinetics::PassColumns pass_;
  static constexpr int kRateCol = 0, kAmpCol = 2, kSpanCol = 4, kRwCol = 5;
  fitcore::DerivativeColumns<6, common::kMaxChan> cols_;
};

}  // namespace multifit
