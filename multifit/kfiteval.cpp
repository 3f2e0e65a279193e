#include "multifit/kfiteval.h"

namespace multifit {

namespace {

using Column = long double[common::kMaxChan];

// Row J (1-based) of one curve's normal equations over its n channels: adds (d_J w) d_k to
// *to[k - 1] for k = 1..J and (r w) d_J to *g, each sum in channel order after the value there.
template <int J>
void RowSums(const Column* col, const long double* w, const long double* rw, int n, long double* const* to,
             long double* g) {
  long double acc[J];
  for (int k = 0; k < J; ++k) acc[k] = *to[k];
  long double gs = *g;
  const long double* dj = col[J - 1];
  for (int b = 0; b < n; ++b) {
    const long double x = dj[b];
    const long double a = x * w[b];
    for (int k = 0; k + 1 < J; ++k) acc[k] += a * col[k][b];
    acc[J - 1] += a * x;
    gs += rw[b] * x;
  }
  for (int k = 0; k < J; ++k) *to[k] = acc[k];
  *g = gs;
}

void Row(int j, const Column* col, const long double* w, const long double* rw, int n, long double* const* to,
         long double* g) {
  switch (j) {
    case 1: RowSums<1>(col, w, rw, n, to, g); break;
    case 2: RowSums<2>(col, w, rw, n, to, g); break;
    case 3: RowSums<3>(col, w, rw, n, to, g); break;
    case 4: RowSums<4>(col, w, rw, n, to, g); break;
    case 5: RowSums<5>(col, w, rw, n, to, g); break;
    case 6: RowSums<6>(col, w, rw, n, to, g); break;
    case 7: RowSums<7>(col, w, rw, n, to, g); break;
    case 8: RowSums<8>(col, w, rw, n, to, g); break;
    default: RowSums<9>(col, w, rw, n, to, g); break;
  }
}

}  // namespace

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
  const bool withUg = fitMode != kModeKFit;
  long double chi = 0.0L;
  long double der[kinetics::kModelParams + 1];
  for (int b = 0; b < n; ++b) {
    const int i = from + b;
    long double y = model_.Channel(i, der);
    if (withUg) y += der[kinetics::kBackground] * ug;
    const long double r = d.signal[static_cast<size_t>(i)] - y;
    const long double w = d.weight[static_cast<size_t>(i)];
    chi += r * w * r;
    for (int j = 1; j <= nModel; ++j) col_[j - 1][b] = der[lists_.modelIdx[static_cast<size_t>(j)]];
    rw_[b] = r * w;
    w_[b] = w;
  }
  e.globalChi2 = chi;
  last_ = model_.exponentials();

  auto rowOf = [&](int j) { return j == nModel && !withUg ? ampRow : lists_.matPos[static_cast<size_t>(j)]; };
  long double* to[kinetics::kModelParams];
  for (int j = 1; j <= nModel; ++j) {
    long double* row = m.row(rowOf(j));
    for (int k = 1; k <= j; ++k) to[k - 1] = row + rowOf(k);
    Row(j, col_, w_, rw_, n, to, grad + rowOf(j));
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
