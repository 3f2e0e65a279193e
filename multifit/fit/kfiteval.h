// The evaluator of the kinetic fits: chi-square, gradient and normal equations of the free
// positions over the channels of the curves taking part.
//
//   multifit::KineticEvaluator ev(lists);
//   ev.mem = &mem; ev.layout = &decFile; ev.fitMode = kModeKFit;   // or kModeEFit with ev.curve = c
//   fitcore::Fitter fit(multifit::kParamCount, ev);
//
// eFit and ug: the one curve `curve`, with its amplitude params[8] and background params[9].
// kFit: every curve taking part, in list order, amplitude params[AmplitudeEntry(c)]; the amplitude's row
// moves on by one from curve to curve and entries between two amplitudes stay 0 (an arrow).
// With bgPerCurve each curve also has a background params[BackgroundEntry(c)] (counts/s, like ug)
// in the row after its amplitude (rows move on by two: an arrow of 2x2 blocks); its constraint
// is the last channel of the layout (0 after acquire's subtraction, with its weight), which
// counts as one more channel of the curve when the fit window ends before it (the kinetic model
// there is taken as 0, as the subtraction takes it).
// Each curve's globalChi2 is set to its share; the exponentials of the last curve evaluated
// are kept (an eFit takes them as the curve's result).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "common/decfile.h"
#include "common/inorder.h"
#include "fitcore/lmfit.h"
#include "fitcore/normaleq.h"
#include "kinetics/kinmodel.h"
#include "multifit/curves/curves.h"
#include "multifit/fit/kfitlists.h"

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
  // A trial point: the model's pass of every curve is kept, so the sums need no second pass.
  bool TrialChi2(const fitcore::FitState& s, const long double* p, long double& chi2) override;
  void AssembleTrial(const fitcore::FitState& s, fitcore::Matrix m, long double* grad) override;
  bool deferSums = true;  // false: trial points through FillNormalEquations (for comparisons)
  // kFit: the curves' passes and sums on `jobs` of these threads, added in curve order (the same
  // bits); null or 1: in this thread.
  common::WorkThreads* threads = nullptr;
  int jobs = 1;

  const kinetics::Exponentials& lastExponentials() const { return last_; }

 private:
  static constexpr int kMaxBasis = 5;  // rate and amplitude of two components, and the background
  // One curve at a point and what its sums need: the basis columns (terms) and their
  // coefficients for the positions 1..nModel. A trial point keeps its model's pass here too.
  struct CurvePass {
    CurveEntry* e = nullptr;
    long double ug = 0;
    int ampRow = 0;
    bool kFitBg = false;  // kFit with bgPerCurve: the curve's own background at row ampRow + 1
    int used[2] = {};     // channels of each component before its cut
    int nb = 0, bgTerm = -1;
    fitcore::Term terms[kMaxBasis];
    long double coef[kMaxBasis][kinetics::kModelParams + 1];
    long double y[common::kMaxChan];
    long double span[common::kMaxChan], rw[common::kMaxChan];  // kept by Chi2Of
    kinetics::PassColumns cols;
  };
  // A curve's sums over its channels: the Gram matrix G^T W G of the basis and G^T W r.
  struct Block {
    long double gramStore[(kMaxBasis + 1) * (kMaxBasis + 1)];
    long double v[kMaxBasis + 1];
    fitcore::Matrix gram() { return fitcore::Matrix(gramStore, kMaxBasis); }
  };
  // Calls visit(e, amplitude, ug, ampRow, kFitBg) for the curves taking part, in order.
  template <class Curve>
  void ForCurves(const long double* p, Curve&& visit);
  // Starts curve e in c: the model prepared at the point.
  void StartCurve(CurveEntry& e, const long double* p, long double amplitude, long double ug, int ampRow,
                  bool kFitBg, CurvePass& c);
  // The basis of c's sums, from the model's pass (c.used).
  void SetBasis(CurvePass& c);
  // The curve's chi-square from its kept pass (sets its globalChi2); keeps the widths and
  // residuals times weight in c.
  long double Chi2Of(CurvePass& c) const;
  // A whole evaluation of curve e: its sums added to the rows of the lists (the amplitude
  // position at row ampRow in kFit mode); returns its chi-square and sets its globalChi2.
  long double EvaluateCurve(CurveEntry& e, const long double* p, long double amplitude, long double ug, int ampRow,
                            bool kFitBg, fitcore::Matrix m, long double* grad);
  bool KeepSpans(const common::DecayRecord& d, int from, int n);
  // The sums of a trial point's curve from what its pass and Chi2Of kept.
  void AddKept(const CurvePass& c, fitcore::Matrix m, long double* grad);
  // The curve's block (with a kFit background's constraint) through the coefficients into the
  // rows; returns the constraint's chi-square (0 without one).
  long double AddBlock(const CurvePass& c, Block& block, fitcore::Matrix m, long double* grad);
  template <int kNc>
  void Transform(const CurvePass& c, Block& block, fitcore::Matrix m, long double* grad);
  void Mirror(const fitcore::FitState& s, fitcore::Matrix m) const;

  // The threads for a kFit's curves (threads, jobs, a few curves for each); 1: none.
  int ThreadsForCurves() const;
  // The whole evaluation of a kFit with its curves on threads.
  void FillOnThreads(const fitcore::FitState& s, const long double* p, fitcore::Matrix m, long double* grad,
                     long double& chi2, int threads);
  // A curve's share of the kFit's normal equations: its rows and columns in a block of its own
  // (the rate positions, then its amplitude at nModel and background at nModel + 1).
  static constexpr int kPartDim = kinetics::kModelParams + 2;
  static constexpr int kCurvesPerThread = 8;
  struct CurvePart {
    CurveEntry* e = nullptr;
    long double amplitude = 0, ug = 0;
    int ampRow = 0;
    bool kFitBg = false;
    long double store[(kPartDim + 1) * (kPartDim + 1)];
    long double grad[kPartDim + 1];
    long double chi = 0;
    int flags = 0;  // floating-point flags its evaluation raised
    kinetics::Exponentials x;
  };
  std::vector<CurvePart> parts_;
  std::vector<std::unique_ptr<KineticEvaluator>> helpers_;  // one for each thread, with its scratch
  const FitLists& lists_;
  kinetics::CurveModel model_;
  kinetics::Exponentials last_;
  // The passes: [0] for a whole evaluation, one per curve taking part for a trial point.
  std::vector<CurvePass> passes_ = std::vector<CurvePass>(1);
  int trialCurves_ = 0;
  // One curve by channel for the sums: the components' derivative columns from the model's pass,
  // the widths in seconds (the derivative by the background), residual times weight and the
  // model's values.
  static constexpr int kRateCol = 0, kAmpCol = 2, kSpanCol = 4, kRwCol = 5, kYCol = 6;
  fitcore::DerivativeColumns<7, common::kMaxChan> cols_;
  // The widths kept in cols_ (KeepSpans): spanCount_ channels from spanFrom_, of that dwell time
  // and those channel ends (spanEnds_); spanCount_ 0: none.
  int spanFrom_ = 0, spanCount_ = 0;
  float spanDwell_ = 0;
  int16_t spanEnds_[common::kMaxChan + 1] = {};
  // The transform's cells: the coefficients C and T = (G^T W G) C, at q * 10 + k.
  static constexpr int kCoefCell = 0, kTCell = 1;
  fitcore::DerivativeColumns<2, kMaxBasis*(kinetics::kModelParams + 1)> cells_;
};

}  // namespace multifit
