#include "kinetics/kinmodel.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <utility>

#include "fitcore/expext.h"

namespace kinetics {

namespace {

constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The values of one curve; with dL and dA also the derivatives dL/dp and dA/dp of both
// components (index 0 the fast one) for p = 1..8. Returns false when f = 0 (one exponential),
// without tables.
bool Compute(const long double* p, long double x, long double R, long double S, Exponentials& e,
             long double (*dL)[kAmplitude + 1], long double (*dA)[kAmplitude + 1]) {
  const long double c = p[4] * R;
  const long double l1 = p[1] + p[2] * R + c * p[5] + p[3] * S;
  const long double f = p[5] * p[5] * c;
  e.a = l1;
  e.bc = f;
  if (f == 0.0L) {
    e.A1 = x;
    e.L1 = l1;
    e.d = e.A2 = e.L2 = 0.0L;
    return false;
  }
  const long double l2 = 0.4L * p[1] + p[5] + p[7] * R + p[6] * S;
  const long double half = (l1 - l2) / 2;
  const long double m = std::sqrt(half * half + f);
  const long double L1 = (l1 + l2) / 2 + m;
  const long double u = L1 - l2;
  const long double q = u * u / f;
  const long double share2 = 1.0L / (q + 1.0L);  // A2 / x
  e.d = l2;
  e.L1 = L1;
  e.L2 = l1 + l2 - L1;
  e.A2 = x * share2;
  e.A1 = x - e.A2;
  if (dL == nullptr) return true;

  const long double dl1[kRates + 1] = {0, 1, R, S, p[5] * R, c, 0, 0};
  const long double dl2[kRates + 1] = {0, 0.4L, 0, 0, 0, 1, S, R};
  const long double df[kRates + 1] = {0, 0, 0, 0, p[5] * p[5] * R, 2 * p[5] * c, 0, 0};
  const long double h = 0.5L + (l1 - l2) / (4 * m);  // dL1/dl1; dL1/dl2 = 1 - h
  const long double g = 1.0L / (2 * m);              // dL1/df
  for (int k = 1; k <= kRates; ++k) {
    const long double dL1 = h * dl1[k] + (1 - h) * dl2[k] + g * df[k];
    const long double dq = (2 * u * (dL1 - dl2[k]) - q * df[k]) / f;
    const long double dA2 = -e.A2 * share2 * dq;
    dL[0][k] = dL1;
    dL[1][k] = dl1[k] + dl2[k] - dL1;
    dA[0][k] = -dA2;
    dA[1][k] = dA2;
  }
  dL[0][kAmplitude] = dL[1][kAmplitude] = 0.0L;
  dA[0][kAmplitude] = 1.0L - share2;
  dA[1][kAmplitude] = share2;
  return true;
}

bool Finite(const Exponentials& e) {
  return std::isfinite(e.a) && std::isfinite(e.bc) && std::isfinite(e.d) && std::isfinite(e.A1) &&
         std::isfinite(e.L1) && std::isfinite(e.A2) && std::isfinite(e.L2);
}

// Runs Compute; a fault it raises (a new flag, or a value that is not finite) gives the zero
// model, and the flags it raised are cleared again. Flags raised before stay as they were.
template <class Values>
bool Guarded(Exponentials& e, Values values) {
  const int before = std::fetestexcept(kFaults);
  const bool two = values(e);
  const int raised = std::fetestexcept(kFaults) & ~before;
  if (raised != 0) std::feclearexcept(raised);
  if (raised == 0 && Finite(e)) return two;
  e = Exponentials{};
  e.fault = true;
  return false;
}

}  // namespace

Exponentials CurveExponentials(const long double* p, long double x, long double R, long double S) {
  Exponentials e;
  Guarded(e, [&](Exponentials& out) { return Compute(p, x, R, S, out, nullptr, nullptr); });
  return e;
}

long double SignalAt(const Exponentials& e, long double t) {
  long double y = 0.0L;
  if (e.A1 != 0) y += e.A1 * std::exp(-e.L1 * t);
  if (e.A2 != 0) y += e.A2 * std::exp(-e.L2 * t);
  return y;
}

long double SignalIntegral(const Exponentials& e, long double t0, long double t1) {
  long double y = 0.0L;
  for (auto [A, L] : {std::pair{e.A1, e.L1}, std::pair{e.A2, e.L2}}) {
    if (A == 0) continue;
    y += L == 0 ? A * (t1 - t0) : A / L * (std::exp(-L * t0) - std::exp(-L * t1));
  }
  return y;
}

void CurveModel::Prepare(const long double* p, long double x, long double R, long double S, float dwellTime,
                         const int16_t* chanEnd, int first, uint16_t wanted) {
  long double dL[2][kAmplitude + 1];
  long double dA[2][kAmplitude + 1];
  const bool two = Guarded(e_, [&](Exponentials& out) { return Compute(p, x, R, S, out, dL, dA); });
  dwell_ = dwellTime;
  chanEnd_ = chanEnd;
  first_ = first;
  wantedCount_ = 0;
  for (int k = 1; k <= kAmplitude; ++k) {
    if ((wanted & (1u << k)) != 0) wantedList_[wantedCount_++] = k;
  }
  if (!two) {
    // One exponential: its rate is a, its amplitude x.
    for (int k = 0; k <= kAmplitude; ++k) dL[0][k] = dA[0][k] = dL[1][k] = dA[1][k] = 0.0L;
    dL[0][1] = 1;
    dL[0][2] = R;
    dL[0][3] = S;
    dA[0][kAmplitude] = 1;
  }
  const long double A[2] = {e_.A1, e_.A2};
  const long double L[2] = {e_.L1, e_.L2};
  const long double start = dwell_ * chanEnd[first - 1];  // exact as a double (see NextExponential)
  for (int j = 0; j < 2; ++j) {
    Component& k = comp_[j];
    k.on = A[j] != 0.0L;
    k.A = A[j];
    k.L = L[j];
    k.width = 0;
    // Byte copies: the values, without a pass through the x87 unit each.
    std::memcpy(&k.dL[1], &dL[j][1], kAmplitude * sizeof(long double));
    std::memcpy(&k.dA[1], &dA[j][1], kAmplitude * sizeof(long double));
    if (!k.on) continue;
    k.invL = 1.0L / L[j];
    k.AL = A[j] / L[j];
    k.ePrev = fitcore::expext::ExpOfNegativeProduct(L[j], static_cast<double>(start));
  }
}

long double CurveModel::Channel(int i, long double* d) {
  const int end0 = chanEnd_[i - 1];
  const int end1 = chanEnd_[i];
  const long double t0 = dwell_ * end0;
  const long double t1 = dwell_ * end1;
  for (int k = 1; k <= kModelParams; ++k) d[k] = 0.0L;
  long double y = 0.0L;
  for (Component& k : comp_) {
    if (!k.on) continue;
    if (k.ePrev < 1e-4L) {
      k.on = false;
      continue;
    }
    const long double eNow = detail::NextExponential(k.L, dwell_, end0, end1, k.ePrev, k.width, k.ratio);
    const long double diff = k.ePrev - eNow;
    y += k.AL * diff;
    const long double dyA = k.invL * diff;
    const long double dyL = -k.AL * ((t0 + k.invL) * k.ePrev - (t1 + k.invL) * eNow);
    for (int w = 0; w < wantedCount_; ++w) {
      const int m = wantedList_[w];
      d[m] += dyL * k.dL[m] + dyA * k.dA[m];
    }
    k.ePrev = eNow;
  }
  d[kBackground] = static_cast<long double>(end1 - end0) * dwell_;
  return y;
}

// The ends of the channels in seconds, exact as doubles: t[0] the start of channel first, t[b + 1]
// the end of channel first + b. The runs of equal widths: run r from channel first + runAt[r],
// of width runWidth[r]. The same for the curves of a class, so kept from the last pass.
const CurveModel::Grid& CurveModel::GridOf(int n) {
  Grid& g = grid_;
  const int16_t* ends = chanEnd_ + first_ - 1;
  const size_t bytes = static_cast<size_t>(n + 1) * sizeof(int16_t);
  if (g.first == first_ && g.n == n && g.dwell == dwell_ && std::memcmp(g.ends, ends, bytes) == 0) return g;
  g.first = first_;
  g.n = n;
  g.dwell = dwell_;
  std::memcpy(g.ends, ends, bytes);
  for (int b = 0; b <= n; ++b) g.t[b] = static_cast<double>(dwell_ * ends[b]);
  g.runs = 0;
  for (int b = 0; b < n; ++b) {
    const int w = ends[b + 1] - ends[b];
    if (g.runs == 0 || w != g.runWidth[g.runs - 1]) {
      g.runAt[g.runs] = b;
      g.runWidth[g.runs++] = w;
    }
  }
  return g;
}

void CurveModel::Pass(int last, long double* y, PassColumns& c) {
  // The columns 0 (y), 1 and 2 (dyL), 3 and 4 (dyA) over the arrays.
  struct Arrays {
    long double* col[5];
    void put(int k, int b, long double x) const { col[k][b] = x; }
    long double get(int k, int b) const { return col[k][b]; }
  };
  PassInto(last, Arrays{{y, c.dyL[0], c.dyL[1], c.dyA[0], c.dyA[1]}}, 0, 1, 3, c.used);
  const int n = last - first_ + 1;
  for (int j = 0; j < 2; ++j) {
    for (int r = c.used[j]; r < n; ++r) c.dyA[j][r] = c.dyL[j][r] = 0.0L;
  }
}

}  // namespace kinetics
