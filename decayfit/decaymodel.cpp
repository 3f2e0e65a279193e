#include "decayfit/decaymodel.h"

#include <cmath>

namespace decayfit {

namespace {
constexpr int kMaxChain = 5;  // products between two direct exponentials
}  // namespace

void BinExponentials::Start(long double k, long double dwell, int end) {
  k_ = k;
  dwell_ = dwell;
  width_ = 0;
  e_ = std::exp(-k * (dwell * end));
}

long double BinExponentials::Next(int end0, int end1) {
  const int width = end1 - end0;
  if (width == width_ && ++chain_ <= kMaxChain) {
    e_ *= ratio_;
  } else {
    if (width != width_) {
      ratio_ = std::exp(-k_ * (dwell_ * width));
      width_ = width;
    }
    chain_ = 0;
    e_ = std::exp(-k_ * (dwell_ * end1));
  }
  return e_;
}

void DecayModel::ModellBinStart(const long double* p, int16_t first) {
  const long double dwell = rec_.dwellTime;
  for (int c = 0; c < 3; ++c) {
    Component& k = comp_[c];
    k.off = p[2 * c + 1] == 0.0L;
    if (!k.off) k.e.Start(p[2 * c + 2], dwell, layout_.chanEnd[first - 1]);
  }
}

long double DecayModel::ModellBin(const long double* p, int16_t i, long double* d) {
  const long double dwell = rec_.dwellTime;
  const int end0 = layout_.chanEnd[i - 1];
  const int end1 = layout_.chanEnd[i];
  const long double t0 = dwell * end0;
  const long double t1 = dwell * end1;
  long double y = 0.0L;
  for (int c = 0; c < 3; ++c) {
    Component& k = comp_[c];
    long double& dA = d[2 * c + 1];
    long double& dk = d[2 * c + 2];
    dA = 0.0L;
    dk = 0.0L;
    if (k.off) continue;
    const long double e0 = k.e.value();
    if (e0 < 1e-4L) {
      k.off = true;
      continue;
    }
    const long double e1 = k.e.Next(end0, end1);
    const long double rate = p[2 * c + 2];
    const long double invK = 1.0L / rate;
    const long double aK = p[2 * c + 1] / rate;
    const long double diff = e0 - e1;
    y += aK * diff;
    dA = invK * diff;
    dk = -aK * ((t0 + invK) * e0 - (t1 + invK) * e1);
  }
  const long double span = t1 - t0;
  y += p[kUg] * span;
  d[kUg] = span;
  return y;
}

void DecayModel::FillNormalEquations(const fitcore::FitState& s, const long double* p, fitcore::Matrix m,
                                     long double* grad, long double& chi2) {
  const int nFree = s.nFree;
  chi2 = 0.0L;
  fitcore::ClearNormalEquations(m, grad, s.nFree);
  ModellBinStart(p, firstBin);
  long double d[kParams + 1];
  long double dd[kParams + 1];
  for (int16_t i = firstBin; i <= lastBin; ++i) {
    const long double model = ModellBin(p, i, d);
    const long double r = rec_.signal[i] - model;
    const long double w = rec_.weight[i];
    chi2 += r * w * r;
    for (int j = 1; j <= nFree; ++j) dd[j] = d[s.order[j]];
    for (int j = 1; j <= nFree; ++j) {
      const long double dw = dd[j] * w;
      long double* row = m.row(j);
      for (int k = 1; k <= j; ++k) row[k] += dw * dd[k];
      grad[j] += r * w * dd[j];
    }
  }
  fitcore::MirrorLowerTriangle(m, s.nFree);
}

float ModellFkt(const long double* p, float t) {
  long double y = p[kUg];
  for (int c = 0; c < 3; ++c) {
    const float exponent = -static_cast<float>(p[2 * c + 2]) * t;
    if (exponent > -20.0f) y += p[2 * c + 1] * std::exp(-p[2 * c + 2] * static_cast<long double>(t));
  }
  return static_cast<float>(y);
}

}  // namespace decayfit
