#include "multifit/kfiteval.h"

namespace multifit {

namespace {

constexpr int kMaxBasis = 5;  // rate and amplitude of two components, and the background

// Row J (1-based) of the sums over n channels of the basis columns col[0..J-1]: adds (d_J w) d_k
// to acc[k - 1] for k = 1..J and (r w) d_J to g, in channel order.
template <int J>
void RowSums(const long double* const* col, const long double* w, const long double* rw, int n, long double* acc,
             long double& g) {
  long double a[J];
  for (int k = 0; k < J; ++k) a[k] = 0.0L;
  long double gs = 0.0L;
  const long double* dj = col[J - 1];
  for (int b = 0; b < n; ++b) {
    const long double x = dj[b];
    const long double xw = x * w[b];
    for (int k = 0; k + 1 < J; ++k) a[k] += xw * col[k][b];
    a[J - 1] += xw * x;
    gs += rw[b] * x;
  }
  for (int k = 0; k < J; ++k) acc[k] = a[k];
  g = gs;
}

void Row(int j, const long double* const* col, const long double* w, const long double* rw, int n, long double* acc,
         long double& g) {
  switch (j) {
    case 1: RowSums<1>(col, w, rw, n, acc, g); break;
    case 2: RowSums<2>(col, w, rw, n, acc, g); break;
    case 3: RowSums<3>(col, w, rw, n, acc, g); break;
    case 4: RowSums<4>(col, w, rw, n, acc, g); break;
    default: RowSums<5>(col, w, rw, n, acc, g); break;
  }
}

}  // namespace

// The derivative of the model by a position is a combination, fixed for the curve, of the
// derivatives by the components' rates and amplitudes (and the background): d = sum_q C[q] g_q.
// So the curve's normal equations are C^T (G^T W G) C and C^T (G^T W r), from the sums of the
// at most five basis columns g_q over the channels.
long double KineticEvaluator::AddCurve(CurveEntry& e, const long double* p, long double amplitude, long double ug,
                                       int ampRow, fitcore::Matrix m, long double* grad) {
  const int nModel = lists_.nModel;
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
  const bool withUg = fitMode != kModeKFit;
  const long double dwell = d.dwellTime;
  const int16_t* chanEnd = layout->chanEnd.data();
  long double chi = 0.0L;
  for (int b = 0; b < n; ++b) {
    const int i = from + b;
    long double y = y_[b];
    if (withUg) {
      span_[b] = static_cast<long double>(chanEnd[i] - chanEnd[i - 1]) * dwell;
      y += span_[b] * ug;
    }
    const long double r = d.signal[static_cast<size_t>(i)] - y;
    const long double w = d.weight[static_cast<size_t>(i)];
    chi += r * w * r;
    rw_[b] = r * w;
    w_[b] = w;
  }
  e.globalChi2 = chi;

  // The basis columns and their coefficients for the positions 1..nModel.
  const long double* col[kMaxBasis];
  long double coef[kMaxBasis][kinetics::kModelParams + 1];
  int nb = 0;
  for (int c = 0; c < 2; ++c) {
    if (pass_.used[c] == 0) continue;
    col[nb] = pass_.dyL[c];
    col[nb + 1] = pass_.dyA[c];
    for (int j = 1; j <= nModel; ++j) {
      const int k = lists_.modelIdx[static_cast<size_t>(j)];
      const bool rate = k <= kinetics::kAmplitude;
      coef[nb][j] = rate ? model_.rateDerivative(c, k) : 0.0L;
      coef[nb + 1][j] = rate ? model_.amplitudeDerivative(c, k) : 0.0L;
    }
    nb += 2;
  }
  for (int j = 1; j <= nModel && withUg; ++j) {
    if (lists_.modelIdx[static_cast<size_t>(j)] != kinetics::kBackground) continue;
    col[nb] = span_;
    for (int k = 1; k <= nModel; ++k) coef[nb][k] = k == j ? 1.0L : 0.0L;
    ++nb;
  }
  long double gram[kMaxBasis][kMaxBasis];
  long double v[kMaxBasis];
  for (int q = 0; q < nb; ++q) {
    Row(q + 1, col, w_, rw_, n, gram[q], v[q]);
    for (int r = 0; r < q; ++r) gram[r][q] = gram[q][r];
  }
  // T = (G^T W G) C, then C^T T into the rows of the positions.
  long double t[kMaxBasis][kinetics::kModelParams + 1];
  for (int q = 0; q < nb; ++q) {
    for (int k = 1; k <= nModel; ++k) {
      long double sum = 0.0L;
      for (int r = 0; r < nb; ++r) sum += gram[q][r] * coef[r][k];
      t[q][k] = sum;
    }
  }
  auto rowOf = [&](int j) { return j == nModel && !withUg ? ampRow : lists_.matPos[static_cast<size_t>(j)]; };
  for (int j = 1; j <= nModel; ++j) {
    long double* row = m.row(rowOf(j));
    for (int k = 1; k <= j; ++k) {
      long double sum = 0.0L;
      for (int q = 0; q < nb; ++q) sum += coef[q][j] * t[q][k];
      row[rowOf(k)] += sum;
    }
    long double g = 0.0L;
    for (int q = 0; q < nb; ++q) g += coef[q][j] * v[q];
    grad[rowOf(j)] += g;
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
      sum += AddCurve(e, p, p[7 + c], 0.0L, row, m, grad);
      ++row;
    }
  } else {
    sum += AddCurve(mem->curve(curve), p, p[kinetics::kAmplitude], p[kinetics::kBackground], 0, m, grad);
  }
  chi2 = sum;
  fitcore::MirrorLowerTriangle(m, s.nFree);
}

}  // namespace multifit
