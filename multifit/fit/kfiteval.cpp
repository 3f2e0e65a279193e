#include "multifit/fit/kfiteval.h"

#include <algorithm>
#include <cfenv>
#include <cstring>

namespace multifit {

namespace {

// Chi-square of a curve's channels from its model values y(b), and put(col, b, x) of the widths in
// seconds (with a background) and of residual times weight: one code for the sums and for
// chi-square alone, so both give the same bits.
template <class Model, class Put>
long double Residuals(const common::DecayRecord& d, const int16_t* chanEnd, int from, int n, Model y, bool withUg,
                      long double ug, int spanCol, int rwCol, Put put) {
  const long double dwell = d.dwellTime;
  const float* w = &d.weight[static_cast<size_t>(from)];
  long double chi = 0.0L;
  for (int b = 0; b < n; ++b) {
    const int i = from + b;
    long double yb = y(b);
    if (withUg) {
      const long double span = static_cast<long double>(chanEnd[i] - chanEnd[i - 1]) * dwell;
      put(spanCol, b, span);
      yb += span * ug;
    }
    const long double r = d.signal[static_cast<size_t>(i)] - yb;
    const long double rw = r * static_cast<long double>(w[b]);
    chi += rw * r;
    put(rwCol, b, rw);
  }
  return chi;
}

// A kFit's background constraint: the last channel of the layout, when the fit window ends
// before it.
struct Constraint {
  long double span, wl, r;
};
Constraint LastChannel(const common::DecayRecord& d, const int16_t* chanEnd, int last, long double ug) {
  const long double dwell = d.dwellTime;
  const long double span = static_cast<long double>(chanEnd[last] - chanEnd[last - 1]) * dwell;
  const long double wl = d.weight[static_cast<size_t>(last)];
  return {span, wl, d.signal[static_cast<size_t>(last)] - span * ug};
}

}  // namespace

void KineticEvaluator::StartCurve(CurveEntry& e, const long double* p, long double amplitude, long double ug,
                                  int ampRow, bool kFitBg, CurvePass& c) {
  const int nModel = lists_.nModel;
  uint16_t wanted = 0;
  for (int j = 1; j <= nModel; ++j) {
    const int k = lists_.modelIdx[static_cast<size_t>(j)];
    if (k <= kinetics::kAmplitude) wanted = static_cast<uint16_t>(wanted | (1u << k));
  }
  const common::DecayRecord& d = e.decay;
  model_.Prepare(p, amplitude, d.cReakt, d.cScav, d.dwellTime, layout->chanEnd.data(), e.fitFrom, wanted);
  c.e = &e;
  c.ug = ug;
  c.ampRow = ampRow;
  c.kFitBg = kFitBg;
}

void KineticEvaluator::SetBasis(CurvePass& c) {
  const int nModel = lists_.nModel;
  const bool kFitBg = c.kFitBg;
  const int nPos = kFitBg ? nModel + 1 : nModel;  // the curve's background after the model's positions
  const bool withUg = fitMode != kModeKFit || kFitBg;
  const int n = c.e->fitTo - c.e->fitFrom + 1;

  // The basis: the components' rate and amplitude columns over the channels before their cut,
  // and the background's (the widths in seconds) in an eFit that fits it; their coefficients
  // for the positions 1..nModel.
  int nb = 0;
  for (int q = 0; q < 2; ++q) {
    if (c.used[q] == 0) continue;
    c.terms[nb] = {kRateCol + q, c.used[q], nb + 1};
    c.terms[nb + 1] = {kAmpCol + q, c.used[q], nb + 2};
    for (int j = 1; j <= nModel; ++j) {
      const int k = lists_.modelIdx[static_cast<size_t>(j)];
      const bool rate = k <= kinetics::kAmplitude;
      if (rate) {
        // Byte copies of the model's values.
        std::memcpy(&c.coef[nb][j], &model_.rateDerivative(q, k), sizeof(long double));
        std::memcpy(&c.coef[nb + 1][j], &model_.amplitudeDerivative(q, k), sizeof(long double));
      } else {
        c.coef[nb][j] = c.coef[nb + 1][j] = 0.0L;
      }
    }
    nb += 2;
  }
  c.bgTerm = -1;
  for (int j = 1; j <= nPos && withUg; ++j) {
    if (j <= nModel && lists_.modelIdx[static_cast<size_t>(j)] != kinetics::kBackground) continue;
    if (j > nModel && !kFitBg) continue;
    c.bgTerm = nb;
    // The widths are whole channels times a float dwell time: doubles (positive) in this range.
    const float dwell = c.e->decay.dwellTime;
    c.terms[nb] = {kSpanCol, n, nb + 1, dwell > 1e-30f && dwell < 1e30f};
    // A kFit's background per curve (after the model's positions) needs none: Transform takes
    // its row straight from the Gram matrix.
    if (j <= nModel) {
      for (int k = 1; k <= nModel; ++k) c.coef[nb][k] = k == j ? 1.0L : 0.0L;
    }
    ++nb;
  }
  c.nb = nb;
}

long double KineticEvaluator::Chi2Of(CurvePass& c) const {
  CurveEntry& e = *c.e;
  const bool withUg = fitMode != kModeKFit || c.kFitBg;
  const int16_t* chanEnd = layout->chanEnd.data();
  long double chi = Residuals(
      e.decay, chanEnd, e.fitFrom, e.fitTo - e.fitFrom + 1, [&](int b) { return c.y[b]; }, withUg, c.ug, kSpanCol,
      kRwCol, [&](int col, int b, long double x) { (col == kRwCol ? c.rw : c.span)[b] = x; });
  const int last = layout->lastChan;
  if (c.kFitBg && c.bgTerm >= 0 && e.fitTo < last) {
    const Constraint k = LastChannel(e.decay, chanEnd, last, c.ug);
    chi += k.r * k.wl * k.r;
  }
  e.globalChi2 = chi;
  return chi;
}

// The whole evaluation of curve e: the model's pass straight into the columns of the sums.
long double KineticEvaluator::EvaluateCurve(CurveEntry& e, const long double* p, long double amplitude,
                                            long double ug, int ampRow, bool kFitBg, fitcore::Matrix m,
                                            long double* grad) {
  CurvePass& c = passes_[0];
  const common::DecayRecord& d = e.decay;
  const int from = e.fitFrom;
  const int n = e.fitTo - e.fitFrom + 1;
  const bool withUg = fitMode != kModeKFit || kFitBg;
  const int16_t* chanEnd = layout->chanEnd.data();
  const float* w = &d.weight[static_cast<size_t>(from)];
  long double chi = 0.0L;
  Block block;
  const bool spansKept = withUg && KeepSpans(d, from, n);
  cols_.Evaluate([&](auto cols) {
    StartCurve(e, p, amplitude, ug, ampRow, kFitBg, c);
    model_.PassInto(e.fitTo, cols, kYCol, kRateCol, kAmpCol, c.used);
    SetBasis(c);
    chi = Residuals(
        d, chanEnd, from, n, [&](int b) { return cols.get(kYCol, b); }, withUg, ug, kSpanCol, kRwCol,
        [&](int col, int b, long double x) {
          if (col != kSpanCol || !spansKept) cols.put(col, b, x);
        });
    fitcore::SumNormalEquations(cols, c.terms, c.nb, w, kRwCol, block.gram(), block.v, fitcore::Sums::Replace);
  });
  last_ = model_.exponentials();
  chi += AddBlock(c, block, m, grad);
  e.globalChi2 = chi;
  return chi;
}

// The widths in seconds of channels from..from + n - 1 kept in the columns (as Residuals computes
// them), unless they are there already: the same for every curve of a class. False for a dwell
// time whose widths might not split exactly (they are then put with each curve).
bool KineticEvaluator::KeepSpans(const common::DecayRecord& d, int from, int n) {
  if (!(d.dwellTime > 1e-30f && d.dwellTime < 1e30f)) return false;
  const int16_t* ends = layout->chanEnd.data() + from - 1;
  const size_t bytes = static_cast<size_t>(n + 1) * sizeof(int16_t);
  if (spanCount_ == n && spanFrom_ == from && spanDwell_ == d.dwellTime && std::memcmp(spanEnds_, ends, bytes) == 0) {
    return true;
  }
  const long double dwell = d.dwellTime;
  for (int b = 0; b < n; ++b) cols_.Keep(kSpanCol, b, static_cast<long double>(ends[b + 1] - ends[b]) * dwell);
  std::memcpy(spanEnds_, ends, bytes);
  spanFrom_ = from;
  spanCount_ = n;
  spanDwell_ = d.dwellTime;
  return true;
}

// The sums of a trial point's curve from what its pass and Chi2Of kept.
void KineticEvaluator::AddKept(const CurvePass& c, fitcore::Matrix m, long double* grad) {
  const CurveEntry& e = *c.e;
  const int n = e.fitTo - e.fitFrom + 1;
  const bool withUg = fitMode != kModeKFit || c.kFitBg;
  if (withUg) spanCount_ = 0;  // the widths are put below
  const float* w = &e.decay.weight[static_cast<size_t>(e.fitFrom)];
  Block block;
  cols_.Evaluate([&](auto cols) {
    for (int b = 0; b < n; ++b) {
      if (withUg) cols.put(kSpanCol, b, c.span[b]);
      cols.put(kRwCol, b, c.rw[b]);
    }
    for (int q = 0; q < 2; ++q) {
      for (int b = 0; b < c.used[q]; ++b) {
        cols.put(kRateCol + q, b, c.cols.dyL[q][b]);
        cols.put(kAmpCol + q, b, c.cols.dyA[q][b]);
      }
    }
    fitcore::SumNormalEquations(cols, c.terms, c.nb, w, kRwCol, block.gram(), block.v, fitcore::Sums::Replace);
  });
  AddBlock(c, block, m, grad);
}

// The derivative of the model by a position is a combination, fixed for the curve, of the
// derivatives by the components' rates and amplitudes (and the background): d = sum_q C[q] g_q.
// So the curve's normal equations are C^T (G^T W G) C and C^T (G^T W r), from the engine's sums
// of the at most five basis columns g_q over the channels.
long double KineticEvaluator::AddBlock(const CurvePass& c, Block& block, fitcore::Matrix m, long double* grad) {
  const CurveEntry& e = *c.e;
  const bool kFitBg = c.kFitBg;
  const int nb = c.nb;
  const int bgTerm = c.bgTerm;
  const fitcore::Matrix gram = block.gram();
  long double* v = block.v;
  long double chi = 0.0L;
  const int last = layout->lastChan;
  if (kFitBg && bgTerm >= 0 && e.fitTo < last) {
    // The last channel as the background's constraint.
    const Constraint k = LastChannel(e.decay, layout->chanEnd.data(), last, c.ug);
    chi = k.r * k.wl * k.r;
    gram(bgTerm + 1, bgTerm + 1) += k.span * k.wl * k.span;
    v[bgTerm + 1] += k.r * k.wl * k.span;
  }
  const int nc = kFitBg ? nb - 1 : nb;
  switch (nc) {
    case 0: Transform<0>(c, block, m, grad); break;
    case 1: Transform<1>(c, block, m, grad); break;
    case 2: Transform<2>(c, block, m, grad); break;
    case 3: Transform<3>(c, block, m, grad); break;
    case 4: Transform<4>(c, block, m, grad); break;
    default: Transform<5>(c, block, m, grad); break;
  }
  return chi;
}

// T = (G^T W G) C, then C^T T into the rows of the positions, for the kNc terms the coefficients
// combine. A kFit's background (the last term, coefficient 1 at its own position and 0
// elsewhere, as its column is 0 in the others) takes its row straight from the Gram matrix.
// Each sum from 0 in the order of the terms; a row of G, or a position's coefficients, held
// while the sums that use them run.
template <int kNc>
void KineticEvaluator::Transform(const CurvePass& c, Block& block, fitcore::Matrix m, long double* grad) {
  constexpr int kP = kinetics::kModelParams + 1;
  const int nModel = lists_.nModel;
  const int nb = c.nb;
  const fitcore::Matrix gram = block.gram();
  const long double* v = block.v;
  // The sums into out, gOut and (a kFit's background) tBg first; the cells of C and T split
  // where they can be (see DerivativeColumns), so the fill may run twice.
  long double out[kP][kP], gOut[kP], tBg[kP];
  cells_.Evaluate([&](auto cells) {
    for (int r = 0; r < kNc; ++r) {
      for (int k = 1; k <= nModel; ++k) cells.put(kCoefCell, r * kP + k, c.coef[r][k]);
    }
    for (int q = 0; q < nb; ++q) {
      long double g[kNc + 1];
      for (int r = 0; r < kNc; ++r) g[r] = q >= r ? gram(q + 1, r + 1) : gram(r + 1, q + 1);
      for (int k = 1; k <= nModel; ++k) {
        long double sum = 0.0L;
        for (int r = 0; r < kNc; ++r) sum += g[r] * cells.get(kCoefCell, r * kP + k);
        if (q < kNc) {
          cells.put(kTCell, q * kP + k, sum);
        } else {
          tBg[k] = sum;
        }
      }
    }
    for (int j = 1; j <= nModel; ++j) {
      long double cj[kNc + 1];
      for (int q = 0; q < kNc; ++q) cj[q] = cells.get(kCoefCell, q * kP + j);
      for (int k = 1; k <= j; ++k) {
        long double sum = 0.0L;
        for (int q = 0; q < kNc; ++q) sum += cj[q] * cells.get(kTCell, q * kP + k);
        out[j][k] = sum;
      }
      long double g = 0.0L;
      for (int q = 0; q < kNc; ++q) g += cj[q] * v[q + 1];
      gOut[j] = g;
    }
  });
  const bool kFit = fitMode == kModeKFit;
  const int ampRow = c.ampRow;
  auto rowOf = [&](int j) { return j == nModel && kFit ? ampRow : lists_.matPos[static_cast<size_t>(j)]; };
  for (int j = 1; j <= nModel; ++j) {
    long double* row = m.row(rowOf(j));
    for (int k = 1; k <= j; ++k) row[rowOf(k)] += out[j][k];
    grad[rowOf(j)] += gOut[j];
  }
  if (c.kFitBg) {
    long double* row = m.row(ampRow + 1);
    for (int k = 1; k <= nModel; ++k) row[rowOf(k)] += tBg[k];
    row[ampRow + 1] += gram(nb, nb);
    grad[ampRow + 1] += v[nb];
  }
}

template <class Curve>
void KineticEvaluator::ForCurves(const long double* p, Curve&& visit) {
  if (fitMode == kModeKFit) {
    int row = lists_.nModel;
    for (int c = 1; c <= mem->curveCount; ++c) {
      CurveEntry& e = mem->curve(c);
      if (!TakesPart(e)) continue;
      if (bgPerCurve) {
        visit(e, p[AmplitudeEntry(c)], p[BackgroundEntry(c)], row, true);
        row += 2;
      } else {
        visit(e, p[AmplitudeEntry(c)], 0.0L, row, false);
        ++row;
      }
    }
  } else {
    visit(mem->curve(curve), p[kinetics::kAmplitude], p[kinetics::kBackground], 0, false);
  }
}

void KineticEvaluator::Mirror(const fitcore::FitState& s, fitcore::Matrix m) const {
  if (fitMode == kModeKFit && bgPerCurve) {
    fitcore::MirrorArrow(m, s.nFree, static_cast<int16_t>(lists_.nModel - 1), 2);
  } else {
    fitcore::MirrorLowerTriangle(m, s.nFree);
  }
}

void KineticEvaluator::FillNormalEquations(const fitcore::FitState& s, const long double* p, fitcore::Matrix m,
                                           long double* grad, long double& chi2) {
  if (const int t = ThreadsForCurves(); t > 1) {
    FillOnThreads(s, p, m, grad, chi2, t);
    return;
  }
  fitcore::ClearNormalEquations(m, grad, s.nFree);
  long double sum = 0.0L;
  ForCurves(p, [&](CurveEntry& e, long double amplitude, long double ug, int ampRow, bool kFitBg) {
    sum += EvaluateCurve(e, p, amplitude, ug, ampRow, kFitBg, m, grad);
  });
  chi2 = sum;
  Mirror(s, m);
}

int KineticEvaluator::ThreadsForCurves() const {
  if (fitMode != kModeKFit || threads == nullptr || jobs <= 1) return 1;
  int n = 0;
  for (int c = 1; c <= mem->curveCount; ++c) n += TakesPart(mem->curve(c)) ? 1 : 0;
  return std::min(jobs, n / kCurvesPerThread);
}

// Each curve's pass and sums into a block of its own, on the threads; then the blocks are added
// to the rows in curve order, to each entry as often and in the order the curves add to it in
// one thread (a block entry is 0 + the curve's sum, and the rows, cleared to +0, never hold a -0
// for which that would differ), and the floating-point flags the curves raised are raised here.
// A curve's flags are its own, as if its sums ran first: only the path of the columns can differ
// (split or extended), never their bits (DerivativeColumns).
void KineticEvaluator::FillOnThreads(const fitcore::FitState& s, const long double* p, fitcore::Matrix m,
                                     long double* grad, long double& chi2, int threadCount) {
  size_t n = 0;
  ForCurves(p, [&](CurveEntry& e, long double amplitude, long double ug, int ampRow, bool kFitBg) {
    if (n == parts_.size()) parts_.emplace_back();
    CurvePart& part = parts_[n++];
    part.e = &e;
    part.amplitude = amplitude;
    part.ug = ug;
    part.ampRow = ampRow;
    part.kFitBg = kFitBg;
  });
  while (helpers_.size() < static_cast<size_t>(threadCount)) {
    helpers_.push_back(std::make_unique<KineticEvaluator>(lists_));
  }
  for (int t = 0; t < threadCount; ++t) {
    KineticEvaluator& h = *helpers_[static_cast<size_t>(t)];
    h.mem = mem;
    h.layout = layout;
    h.fitMode = fitMode;
    h.bgPerCurve = bgPerCurve;
  }
  const int nModel = lists_.nModel;
  threads->ForEach(threadCount, n, [&](int t, size_t i) {
    KineticEvaluator& h = *helpers_[static_cast<size_t>(t)];
    CurvePart& part = parts_[i];
    std::feclearexcept(FE_ALL_EXCEPT);
    const fitcore::Matrix block(part.store, kPartDim);
    for (int r = 1; r <= nModel + 1; ++r) {
      for (int c = 1; c <= r; ++c) block(r, c) = 0.0L;
      part.grad[r] = 0.0L;
    }
    part.chi = h.EvaluateCurve(*part.e, p, part.amplitude, part.ug, nModel, part.kFitBg, block, part.grad);
    part.x = h.last_;
    part.flags = std::fetestexcept(FE_ALL_EXCEPT);
  });
  fitcore::ClearNormalEquations(m, grad, s.nFree);
  long double sum = 0.0L;
  int flags = 0;
  for (size_t i = 0; i < n; ++i) {
    const CurvePart& part = parts_[i];
    const fitcore::Matrix block(const_cast<long double*>(part.store), kPartDim);
    // The rate positions' rows are their own (matPos[j] = j in a kFit), the curve's follow.
    const auto row = [&](int r) { return r < nModel ? r : part.ampRow + r - nModel; };
    const int rows = part.kFitBg ? nModel + 1 : nModel;
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= r; ++c) m(row(r), row(c)) += block(r, c);
      grad[row(r)] += part.grad[r];
    }
    sum += part.chi;
    flags |= part.flags;
  }
  if (n > 0) last_ = parts_[n - 1].x;
  chi2 = sum;
  Mirror(s, m);
  if (flags != 0) std::feraiseexcept(flags);
}

// The sums of every curve wait until the point is accepted; the curves' chi-squares are added in
// the same order as there, and each curve's sums come from its own pass, so the normal equations
// are the bits of FillNormalEquations.
// On threads the whole evaluation of a trial point takes less time than its chi-square alone in
// one thread.
bool KineticEvaluator::TrialChi2(const fitcore::FitState& /*s*/, const long double* p, long double& chi2) {
  if (!deferSums || ThreadsForCurves() > 1) return false;
  long double sum = 0.0L;
  int k = 0;
  ForCurves(p, [&](CurveEntry& e, long double amplitude, long double ug, int ampRow, bool kFitBg) {
    if (static_cast<size_t>(k) == passes_.size()) passes_.emplace_back();
    CurvePass& c = passes_[static_cast<size_t>(k++)];
    StartCurve(e, p, amplitude, ug, ampRow, kFitBg, c);
    model_.Pass(e.fitTo, c.y, c.cols);
    last_ = model_.exponentials();
    c.used[0] = c.cols.used[0];
    c.used[1] = c.cols.used[1];
    SetBasis(c);
    sum += Chi2Of(c);
  });
  trialCurves_ = k;
  chi2 = sum;
  return true;
}

void KineticEvaluator::AssembleTrial(const fitcore::FitState& s, fitcore::Matrix m, long double* grad) {
  fitcore::ClearNormalEquations(m, grad, s.nFree);
  for (int k = 0; k < trialCurves_; ++k) AddKept(passes_[static_cast<size_t>(k)], m, grad);
  Mirror(s, m);
}

}  // namespace multifit
