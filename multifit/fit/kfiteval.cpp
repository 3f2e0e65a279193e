#include "multifit/fit/kfiteval.h"

namespace multifit {

namespace {

// Chi-square of a curve's channels from its model values y, and put(col, b, x) of the widths in
// seconds (with a background) and of residual times weight: one code for the sums and for
// chi-square alone, so both give the same bits.
template <class Put>
long double Residuals(const common::DecayRecord& d, const int16_t* chanEnd, int from, int n, const long double* y,
                      bool withUg, long double ug, int spanCol, int rwCol, Put put) {
  const long double dwell = d.dwellTime;
  const float* w = &d.weight[static_cast<size_t>(from)];
  long double chi = 0.0L;
  for (int b = 0; b < n; ++b) {
    const int i = from + b;
    long double yb = y[b];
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

void KineticEvaluator::PassCurve(CurveEntry& e, const long double* p, long double amplitude, long double ug,
                                 int ampRow, bool kFitBg, CurvePass& c) {
  const int nModel = lists_.nModel;
  const int nPos = kFitBg ? nModel + 1 : nModel;  // the curve's background after the model's positions
  uint16_t wanted = 0;
  for (int j = 1; j <= nModel; ++j) {
    const int k = lists_.modelIdx[static_cast<size_t>(j)];
    if (k <= kinetics::kAmplitude) wanted = static_cast<uint16_t>(wanted | (1u << k));
  }
  const common::DecayRecord& d = e.decay;
  model_.Prepare(p, amplitude, d.cReakt, d.cScav, d.dwellTime, layout->chanEnd.data(), e.fitFrom, wanted);
  model_.Pass(e.fitTo, c.y, c.cols);
  last_ = model_.exponentials();
  c.e = &e;
  c.ug = ug;
  c.ampRow = ampRow;
  c.kFitBg = kFitBg;
  const bool withUg = fitMode != kModeKFit || kFitBg;
  const int n = e.fitTo - e.fitFrom + 1;

  // The basis: the components' rate and amplitude columns over the channels before their cut,
  // and the background's (the widths in seconds) in an eFit that fits it; their coefficients
  // for the positions 1..nModel.
  int nb = 0;
  for (int q = 0; q < 2; ++q) {
    if (c.cols.used[q] == 0) continue;
    c.terms[nb] = {kRateCol + q, c.cols.used[q], nb + 1};
    c.terms[nb + 1] = {kAmpCol + q, c.cols.used[q], nb + 2};
    for (int j = 1; j <= nModel; ++j) {
      const int k = lists_.modelIdx[static_cast<size_t>(j)];
      const bool rate = k <= kinetics::kAmplitude;
      c.coef[nb][j] = rate ? model_.rateDerivative(q, k) : 0.0L;
      c.coef[nb + 1][j] = rate ? model_.amplitudeDerivative(q, k) : 0.0L;
    }
    nb += 2;
  }
  c.bgTerm = -1;
  for (int j = 1; j <= nPos && withUg; ++j) {
    if (j <= nModel && lists_.modelIdx[static_cast<size_t>(j)] != kinetics::kBackground) continue;
    if (j > nModel && !kFitBg) continue;
    c.bgTerm = nb;
    c.terms[nb] = {kSpanCol, n, nb + 1};
    for (int k = 1; k <= nModel; ++k) c.coef[nb][k] = k == j ? 1.0L : 0.0L;
    ++nb;
  }
  c.nb = nb;
}

long double KineticEvaluator::Chi2Of(CurvePass& c) const {
  CurveEntry& e = *c.e;
  const bool withUg = fitMode != kModeKFit || c.kFitBg;
  const int16_t* chanEnd = layout->chanEnd.data();
  long double chi = Residuals(e.decay, chanEnd, e.fitFrom, e.fitTo - e.fitFrom + 1, c.y, withUg, c.ug, kSpanCol,
                              kRwCol, [&](int col, int b, long double x) { (col == kRwCol ? c.rw : c.span)[b] = x; });
  const int last = layout->lastChan;
  if (c.kFitBg && c.bgTerm >= 0 && e.fitTo < last) {
    const Constraint k = LastChannel(e.decay, chanEnd, last, c.ug);
    chi += k.r * k.wl * k.r;
  }
  e.globalChi2 = chi;
  return chi;
}

// The derivative of the model by a position is a combination, fixed for the curve, of the
// derivatives by the components' rates and amplitudes (and the background): d = sum_q C[q] g_q.
// So the curve's normal equations are C^T (G^T W G) C and C^T (G^T W r), from the engine's sums
// of the at most five basis columns g_q over the channels.
long double KineticEvaluator::AddSums(const CurvePass& c, fitcore::Matrix m, long double* grad, bool kept) {
  CurveEntry& e = *c.e;
  const int nModel = lists_.nModel;
  const bool kFitBg = c.kFitBg;
  const int nb = c.nb;
  const int bgTerm = c.bgTerm;
  const common::DecayRecord& d = e.decay;
  const int from = e.fitFrom;
  const int n = e.fitTo - e.fitFrom + 1;
  const bool withUg = fitMode != kModeKFit || kFitBg;
  const int16_t* chanEnd = layout->chanEnd.data();

  long double chi = 0.0L;
  long double gramStore[(kMaxBasis + 1) * (kMaxBasis + 1)];
  const fitcore::Matrix gram(gramStore, kMaxBasis);
  long double v[kMaxBasis + 1];
  const float* w = &d.weight[static_cast<size_t>(from)];
  cols_.Evaluate([&](auto cols) {
    if (kept) {
      for (int b = 0; b < n; ++b) {
        if (withUg) cols.put(kSpanCol, b, c.span[b]);
        cols.put(kRwCol, b, c.rw[b]);
      }
    } else {
      chi = Residuals(d, chanEnd, from, n, c.y, withUg, c.ug, kSpanCol, kRwCol,
                      [&](int col, int b, long double x) { cols.put(col, b, x); });
    }
    for (int q = 0; q < 2; ++q) {
      for (int b = 0; b < c.cols.used[q]; ++b) {
        cols.put(kRateCol + q, b, c.cols.dyL[q][b]);
        cols.put(kAmpCol + q, b, c.cols.dyA[q][b]);
      }
    }
    fitcore::SumNormalEquations(cols, c.terms, nb, w, kRwCol, gram, v, fitcore::Sums::Replace);
  });
  const int last = layout->lastChan;
  if (kFitBg && bgTerm >= 0 && e.fitTo < last) {
    // The last channel as the background's constraint.
    const Constraint k = LastChannel(d, chanEnd, last, c.ug);
    if (!kept) chi += k.r * k.wl * k.r;
    gram(bgTerm + 1, bgTerm + 1) += k.span * k.wl * k.span;
    v[bgTerm + 1] += k.r * k.wl * k.span;
  }
  if (!kept) e.globalChi2 = chi;
  for (int q = 1; q <= nb; ++q) {
    for (int r = q + 1; r <= nb; ++r) gram(q, r) = gram(r, q);
  }

  // T = (G^T W G) C, then C^T T into the rows of the positions. A kFit's background (the last
  // term, coefficient 1 at its own position and 0 elsewhere, as its column is 0 in the others)
  // takes its row straight from the Gram matrix.
  const int nc = kFitBg ? nb - 1 : nb;
  long double t[kMaxBasis][kinetics::kModelParams + 1];
  for (int q = 0; q < nb; ++q) {
    for (int k = 1; k <= nModel; ++k) {
      long double sum = 0.0L;
      for (int r = 0; r < nc; ++r) sum += gram(q + 1, r + 1) * c.coef[r][k];
      t[q][k] = sum;
    }
  }
  const bool kFit = fitMode == kModeKFit;
  const int ampRow = c.ampRow;
  auto rowOf = [&](int j) { return j == nModel && kFit ? ampRow : lists_.matPos[static_cast<size_t>(j)]; };
  for (int j = 1; j <= nModel; ++j) {
    long double* row = m.row(rowOf(j));
    for (int k = 1; k <= j; ++k) {
      long double sum = 0.0L;
      for (int q = 0; q < nc; ++q) sum += c.coef[q][j] * t[q][k];
      row[rowOf(k)] += sum;
    }
    long double g = 0.0L;
    for (int q = 0; q < nc; ++q) g += c.coef[q][j] * v[q + 1];
    grad[rowOf(j)] += g;
  }
  if (kFitBg) {
    long double* row = m.row(ampRow + 1);
    for (int k = 1; k <= nModel; ++k) row[rowOf(k)] += t[nb - 1][k];
    row[ampRow + 1] += gram(nb, nb);
    grad[ampRow + 1] += v[nb];
  }
  return chi;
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
  fitcore::ClearNormalEquations(m, grad, s.nFree);
  long double sum = 0.0L;
  CurvePass& c = passes_[0];
  ForCurves(p, [&](CurveEntry& e, long double amplitude, long double ug, int ampRow, bool kFitBg) {
    PassCurve(e, p, amplitude, ug, ampRow, kFitBg, c);
    sum += AddSums(c, m, grad);
  });
  chi2 = sum;
  Mirror(s, m);
}

// The sums of every curve wait until the point is accepted; the curves' chi-squares are added in
// the same order as there, and each curve's sums come from its own pass, so the normal equations
// are the bits of FillNormalEquations.
bool KineticEvaluator::TrialChi2(const fitcore::FitState& /*s*/, const long double* p, long double& chi2) {
  if (!deferSums) return false;
  long double sum = 0.0L;
  int k = 0;
  ForCurves(p, [&](CurveEntry& e, long double amplitude, long double ug, int ampRow, bool kFitBg) {
    if (static_cast<size_t>(k) == passes_.size()) passes_.emplace_back();
    CurvePass& c = passes_[static_cast<size_t>(k++)];
    PassCurve(e, p, amplitude, ug, ampRow, kFitBg, c);
    sum += Chi2Of(c);
  });
  trialCurves_ = k;
  chi2 = sum;
  return true;
}

void KineticEvaluator::AssembleTrial(const fitcore::FitState& s, fitcore::Matrix m, long double* grad) {
  fitcore::ClearNormalEquations(m, grad, s.nFree);
  for (int k = 0; k < trialCurves_; ++k) AddSums(passes_[static_cast<size_t>(k)], m, grad, true);
  Mirror(s, m);
}

}  // namespace multifit
