#include "multifit/kfiteval.h"

namespace multifit {

namespace {

constexpr int kMaxBasis = 5;  // rate and amplitude of two components, and the background

}  // namespace

// The derivative of the model by a position is a combination, fixed for the curve, of the
// derivatives by the components' rates and amplitudes (and the background): d = sum_q C[q] g_q.
// So the curve's normal equations are C^T (G^T W G) C and C^T (G^T W r), from the engine's sums
// of the at most five basis columns g_q over the channels.
long double KineticEvaluator::AddCurve(CurveEntry& e, const long double* p, long double amplitude, long double ug,
                                       int ampRow, fitcore::Matrix m, long double* grad, bool kFitBg) {
  const int nModel = lists_.nModel;
  const int nPos = kFitBg ? nModel + 1 : nModel;  // the curve's background after the model's positions
  uint16_t wanted = 0;
  for (int j = 1; j <= nModel; ++j) {
    const int k = lists_.modelIdx[static_cast<size_t>(j)];
    if (k <= kinetics::kAmplitude) wanted = static_cast<uint16_t>(wanted | (1u << k));
  }
  const common::DecayRecord& d = e.decay;
  const int from = e.fitFrom;
  const int n = e.fitTo - e.fitFrom + 1;
  model_.Prepare(p, amplitude, d.cReakt, d.cScav, d.dwellTime, layout->chanEnd.data(), from, wanted);
  model_.Pass(e.fitTo, y_, pass_);
  last_ = model_.exponentials();
  const bool withUg = fitMode != kModeKFit || kFitBg;
  const long double dwell = d.dwellTime;
  const int16_t* chanEnd = layout->chanEnd.data();

  // The basis: the components' rate and amplitude columns over the channels before their cut,
  // and the background's (the widths in seconds) in an eFit that fits it; their coefficients
  // for the positions 1..nModel.
  fitcore::Term terms[kMaxBasis];
  long double coef[kMaxBasis][kinetics::kModelParams + 1];
  int nb = 0;
  for (int c = 0; c < 2; ++c) {
    if (pass_.used[c] == 0) continue;
    terms[nb] = {kRateCol + c, pass_.used[c], nb + 1};
    terms[nb + 1] = {kAmpCol + c, pass_.used[c], nb + 2};
    for (int j = 1; j <= nModel; ++j) {
      const int k = lists_.modelIdx[static_cast<size_t>(j)];
      const bool rate = k <= kinetics::kAmplitude;
      coef[nb][j] = rate ? model_.rateDerivative(c, k) : 0.0L;
      coef[nb + 1][j] = rate ? model_.amplitudeDerivative(c, k) : 0.0L;
    }
    nb += 2;
  }
  int bgTerm = -1;
  for (int j = 1; j <= nPos && withUg; ++j) {
    if (j <= nModel && lists_.modelIdx[static_cast<size_t>(j)] != kinetics::kBackground) continue;
    if (j > nModel && !kFitBg) continue;
    bgTerm = nb;
    terms[nb] = {kSpanCol, n, nb + 1};
    for (int k = 1; k <= nModel; ++k) coef[nb][k] = k == j ? 1.0L : 0.0L;
    ++nb;
  }

  long double chi = 0.0L;
  long double gramStore[(kMaxBasis + 1) * (kMaxBasis + 1)];
  const fitcore::Matrix gram(gramStore, kMaxBasis);
  long double v[kMaxBasis + 1];
  const float* w = &d.weight[static_cast<size_t>(from)];
  cols_.Evaluate([&](auto cols) {
    chi = 0.0L;
    for (int b = 0; b < n; ++b) {
      const int i = from + b;
      long double y = y_[b];
      if (withUg) {
        const long double span = static_cast<long double>(chanEnd[i] - chanEnd[i - 1]) * dwell;
        cols.put(kSpanCol, b, span);
        y += span * ug;
      }
      const long double r = d.signal[static_cast<size_t>(i)] - y;
      const long double rw = r * static_cast<long double>(w[b]);
      chi += rw * r;
      cols.put(kRwCol, b, rw);
    }
    for (int c = 0; c < 2; ++c) {
      for (int b = 0; b < pass_.used[c]; ++b) {
        cols.put(kRateCol + c, b, pass_.dyL[c][b]);
        cols.put(kAmpCol + c, b, pass_.dyA[c][b]);
      }
    }
    fitcore::SumNormalEquations(cols, terms, nb, w, kRwCol, gram, v, fitcore::Sums::Replace);
  });
  const int last = layout->lastChan;
  if (kFitBg && bgTerm >= 0 && e.fitTo < last) {
    // The last channel as the background's constraint.
    const long double span = static_cast<long double>(chanEnd[last] - chanEnd[last - 1]) * dwell;
    const long double wl = d.weight[static_cast<size_t>(last)];
    const long double r = d.signal[static_cast<size_t>(last)] - span * ug;
    chi += r * wl * r;
    gram(bgTerm + 1, bgTerm + 1) += span * wl * span;
    v[bgTerm + 1] += r * wl * span;
  }
  e.globalChi2 = chi;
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
      for (int r = 0; r < nc; ++r) sum += gram(q + 1, r + 1) * coef[r][k];
      t[q][k] = sum;
    }
  }
  const bool kFit = fitMode == kModeKFit;
  auto rowOf = [&](int j) { return j == nModel && kFit ? ampRow : lists_.matPos[static_cast<size_t>(j)]; };
  for (int j = 1; j <= nModel; ++j) {
    long double* row = m.row(rowOf(j));
    for (int k = 1; k <= j; ++k) {
      long double sum = 0.0L;
      for (int q = 0; q < nc; ++q) sum += coef[q][j] * t[q][k];
      row[rowOf(k)] += sum;
    }
    long double g = 0.0L;
    for (int q = 0; q < nc; ++q) g += coef[q][j] * v[q + 1];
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

void KineticEvaluator::FillNormalEquations(const fitcore::FitState& s, const long double* p, fitcore::Matrix m,
                                           long double* grad, long double& chi2) {
  fitcore::ClearNormalEquations(m, grad, s.nFree);
  long double sum = 0.0L;
  if (fitMode == kModeKFit) {
    int row = lists_.nModel;
    for (int c = 1; c <= mem->curveCount; ++c) {
      CurveEntry& e = mem->curve(c);
      if (!TakesPart(e)) continue;
      if (bgPerCurve) {
        sum += AddCurve(e, p, p[7 + c], p[kParamCount + c], row, m, grad, true);
        row += 2;
      } else {
        sum += AddCurve(e, p, p[7 + c], 0.0L, row, m, grad);
        ++row;
      }
    }
  } else {
    sum += AddCurve(mem->curve(curve), p, p[kinetics::kAmplitude], p[kinetics::kBackground], 0, m, grad);
  }
  chi2 = sum;
  if (fitMode == kModeKFit && bgPerCurve) {
    fitcore::MirrorArrow(m, s.nFree, static_cast<int16_t>(lists_.nModel - 1), 2);
  } else {
    fitcore::MirrorLowerTriangle(m, s.nFree);
  }
}

}  // namespace multifit
