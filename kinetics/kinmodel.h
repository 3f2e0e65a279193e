// The kinetic model of one decay: OH reacting with a reactant R directly and through a reversible
// adduct, both lost by diffusion and by reaction with a scavenger S. The OH signal is the sum of
// two exponentials whose rates and amplitudes follow from seven rate parameters and the two
// concentrations; the model of a compressed channel is the integral of the signal over it.
//
//   long double p[8] = {0, a0, k1, aS, K23, k3, dS, dR};   // 1-based, index 0 unused
//   kinetics::Exponentials e = kinetics::CurveExponentials(p, x, cReakt, cScav);
//   long double rate = kinetics::SignalAt(e, t);          // A1 e^(-L1 t) + A2 e^(-L2 t)
//
//   kinetics::CurveModel m;                                 // with derivatives, per channel
//   m.Prepare(p, x, cReakt, cScav, dwellTime, chanEnd, first, wanted);
//   for (int i = first; i <= last; ++i) y = m.Channel(i, d);  // d[1..9]
//
// Parameters: 1 a0 (1/s), 2 k1 (cm^3/s), 3 aS (cm^3/s), 4 K23 (cm^3), 5 k3 (1/s), 6 dS (cm^3/s),
// 7 dR (cm^3/s); 8 the amplitude x = A1 + A2 (counts/s), 9 a constant background (counts/s).
// No kit, no screen: the fit program and the simulated lab share this code.
#pragma once
#include <cstdint>

#include "fitcore/expext.h"

namespace kinetics {

inline constexpr int kRates = 7;       // rate parameters 1..7
inline constexpr int kAmplitude = 8;   // I12
inline constexpr int kBackground = 9;  // ug
inline constexpr int kModelParams = 9;
inline constexpr int kMaxChannels = 62;  // compressed channels 1..62

// The channels of one pass by component j (0 the fast exponential): the derivatives of the
// model value by the component's rate, dyL, and by its amplitude, dyA, for channel first + b;
// used[j] channels before the component was cut (or 0 when it is off); later entries are 0.
struct PassColumns {
  long double dyL[2][kMaxChannels] = {};
  long double dyA[2][kMaxChannels] = {};
  int used[2] = {};
};

// The two exponentials of one curve and the effective rates they come from.
struct Exponentials {
  long double a = 0;   // lambda1: total first-order loss of OH (1/s)
  long double bc = 0;  // f: forward addition rate times back-decomposition rate (1/s^2)
  long double d = 0;   // lambda2: total first-order loss of the adduct (1/s)
  long double A1 = 0, L1 = 0;  // fast exponential: amplitude (counts/s) and rate (1/s)
  long double A2 = 0, L2 = 0;  // slow exponential
  bool fault = false;  // a floating-point fault in the two-exponential formulas: the model is 0
};

// The exponentials for rate parameters p[1..7], amplitude x and concentrations R, S
// (molecules/cm^3). f = 0 gives one exponential (A1 = x, L1 = a, the rest 0). A fault in the
// two-exponential formulas (for example the root of a negative number) sets `fault`, all
// amplitudes and rates 0, and leaves no floating-point flag raised that was not raised before.
Exponentials CurveExponentials(const long double* p, long double x, long double R, long double S);

// The OH signal at time t (s) after the flash, counts/s: A1 e^(-L1 t) + A2 e^(-L2 t).
long double SignalAt(const Exponentials& e, long double t);
// Its integral from t0 to t1 (counts); a component with rate 0 counts as constant.
long double SignalIntegral(const Exponentials& e, long double t0, long double t1);

// The channel model of one curve with analytic derivatives by the nine parameters.
class CurveModel {
 public:
  // Starts a curve: its exponentials, their derivative tables, the parameters whose derivatives
  // Channel gives (bit k of `wanted` for parameter k = 1..8), and the start of the integration
  // at the end of channel first - 1 (time dwellTime * chanEnd[first - 1]). A component whose
  // amplitude is exactly 0 is off for the whole curve.
  void Prepare(const long double* p, long double x, long double R, long double S, float dwellTime,
               const int16_t* chanEnd, int first, uint16_t wanted);
  // Model value (counts per sweep) of channel i and d[1..9] (unwanted ones 0, d[9] the width in
  // seconds); channels first, first + 1, ... in ascending order. A component whose exponential
  // at the start of a channel is below 1e-4 contributes nothing from that channel on.
  long double Channel(int i, long double* d);
  // Instead of Channel: channels first..last at once, the model values into y[b] (channel
  // first + b) and the derivatives by the components' rates and amplitudes into c. The
  // derivative by parameter k is then sum over j of c.dyL[j] * rateDerivative(j, k) +
  // c.dyA[j] * amplitudeDerivative(j, k).
  void Pass(int last, long double* y, PassColumns& c);
  // The same pass into the columns of out (out.put(col, b, x), out.get(col, b)): the model values
  // into column yCol, dyL of component j into rateCol + j and dyA into ampCol + j, for the
  // channels before its cut; sets used[j]. Entries of a derivative column from used[j] on are
  // not written.
  template <class Out>
  void PassInto(int last, Out out, int yCol, int rateCol, int ampCol, int* used);
  // dL_j/dp_k and dA_j/dp_k (k = 1..8) of component j; in the one-exponential case those of a0,
  // k1, aS and the amplitude, the others 0.
  const long double& rateDerivative(int j, int k) const { return comp_[j].dL[k]; }
  const long double& amplitudeDerivative(int j, int k) const { return comp_[j].dA[k]; }

  const Exponentials& exponentials() const { return e_; }

 private:
  struct Component {
    bool on = false;
    long double A = 0, L = 0, invL = 0, AL = 0;  // amplitude, rate, 1/rate, A/rate
    long double ePrev = 0;                        // e^(-L t) at the start of the next channel
    long double ratio = 0;                        // e^(-L * dwell * width)
    int width = 0;                                // width the ratio belongs to; 0 = none yet
    long double dL[kAmplitude + 1] = {};          // dL/dp_k
    long double dA[kAmplitude + 1] = {};          // dA/dp_k
  };
  Exponentials e_;
  Component comp_[2];
  long double dwell_ = 0;
  int first_ = 1;
  const int16_t* chanEnd_ = nullptr;
  int wantedList_[kAmplitude] = {};
  int wantedCount_ = 0;
  // The channel times and runs of equal widths of the last pass (see PassInto), kept while its
  // first channel, count, dwell time and channel ends stay the same.
  struct Grid {
    double t[kMaxChannels + 1];
    int runAt[kMaxChannels], runWidth[kMaxChannels];
    int runs = 0;
    int first = -1, n = -1;
    long double dwell = 0;
    int16_t ends[kMaxChannels + 1];
  };
  Grid grid_;
  const Grid& GridOf(int n);
};

namespace detail {

// e^(-L t) at the end of a channel (ends end0, end1) from the value at its start. Within a run
// of channels of equal width the next exponential is the last one times e^(-L * width); each run
// starts from a direct value. The times are dwell (a float) times channel ends below 2^15, exact
// as doubles, so they pass to the exponential as doubles.
inline long double NextExponential(long double L, long double dwell, int end0, int end1, long double ePrev,
                                   int& width, long double& ratio) {
  const int w = end1 - end0;
  if (w == width) return ePrev * ratio;
  width = w;
  ratio = fitcore::expext::ExpOfNegativeProduct(L, static_cast<double>(dwell * w));
  return fitcore::expext::ExpOfNegativeProduct(L, static_cast<double>(dwell * end1));
}

// The runs of equal widths of a pass (see PassInto) and the direct values computed ahead.
struct Runs {
  const double* t;
  const int* at;
  const int* width;
  int count;
  const long double* ahead;  // ratio and first value of runs 0..pre-1
  int pre;
  int n;  // channels of the pass
};

// The cut e^(-L t) < 1e-4 as ePrev - kCutHi < kCutLo with 1e-4L = kCutHi + kCutLo (doubles, which
// load faster): the difference is exact near the cut (within a factor two of kCutHi) and far
// from it has the sign of the exact one, so the test is the same.
inline constexpr double kCutHi = static_cast<double>(1e-4L);
inline constexpr double kCutLo = static_cast<double>(1e-4L - kCutHi);

// One component's channels from 0 until its cut (returns the count): the model values into
// cols[0] (kFirst: set, else added), dyL into cols[1], dyA into cols[2]. One run at a time: the
// channels after a run's first take the last value times the run's ratio.
template <bool kFirst, class Component, class Out>
int ComponentPass(Component& k, long double dwell, const Runs& r, Out out, const int* cols) {
  const long double invL = k.invL, AL = k.AL;
  long double ePrev = k.ePrev;
  long double ratio = k.ratio;
  int width = k.width;
  // The end term (t1 + 1/L) e^(-L t1) of a channel is the start term of the next.
  long double startTerm = (r.t[0] + invL) * ePrev;
  const auto channel = [&](int b, long double eNow) {
    const long double diff = ePrev - eNow;
    const long double endTerm = (r.t[b + 1] + invL) * eNow;
    if constexpr (kFirst) {
      out.put(cols[0], b, AL * diff);
    } else {
      out.put(cols[0], b, out.get(cols[0], b) + AL * diff);
    }
    out.put(cols[2], b, invL * diff);
    // -AL (startTerm - endTerm), one register fewer: the same value (rounding to nearest is
    // symmetric) but for the sign of an exact 0, which changes no sum it enters.
    out.put(cols[1], b, AL * (endTerm - startTerm));
    startTerm = endTerm;
    ePrev = eNow;
  };
  int b = 0;
  for (int run = 0; run < r.count && b < r.n && !(ePrev - kCutHi < kCutLo); ++run) {
    // A run starts from a direct value (see NextExponential).
    width = r.width[run];
    long double eNow;
    if (run < r.pre) {
      ratio = r.ahead[2 * run];
      eNow = r.ahead[2 * run + 1];
    } else {
      ratio = fitcore::expext::ExpOfNegativeProduct(k.L, static_cast<double>(dwell * width));
      eNow = fitcore::expext::ExpOfNegativeProduct(k.L, r.t[b + 1]);
    }
    channel(b, eNow);
    const int end = run + 1 < r.count ? r.at[run + 1] : r.n;
    for (++b; b < end && !(ePrev - kCutHi < kCutLo); ++b) channel(b, ePrev * ratio);
  }
  k.ePrev = ePrev;
  k.ratio = ratio;
  k.width = width;
  return b;
}

}  // namespace detail

template <class Out>
void CurveModel::PassInto(int last, Out out, int yCol, int rateCol, int ampCol, int* used) {
  const int n = last - first_ + 1;
  const Grid& grid = GridOf(n);
  const double* t = grid.t;
  const int* runAt = grid.runAt;
  const int* runWidth = grid.runWidth;
  const int runs = grid.runs;
  for (int j = 0; j < 2; ++j) {
    Component& k = comp_[j];
    int b = 0;
    if (k.on) {
      // The direct values that start the runs, computed ahead (they do not wait on the channels
      // before), for the runs that may start before the component falls below its cut,
      // e^(-9.22); later ones, if reached, as they come.
      double args[2 * kMaxChannels];
      long double ahead[2 * kMaxChannels];
      int pre = 0;
      for (; pre < runs && !(k.L * t[runAt[pre]] > 9.5L); ++pre) {
        args[2 * pre] = static_cast<double>(dwell_ * runWidth[pre]);
        args[2 * pre + 1] = t[runAt[pre] + 1];
      }
      fitcore::expext::ExpOfNegativeProducts(k.L, args, 2 * pre, ahead);
      const detail::Runs r{t, runAt, runWidth, runs, ahead, pre, n};
      const int cols[3] = {yCol, rateCol + j, ampCol + j};
      b = j == 0 ? detail::ComponentPass<true>(k, dwell_, r, out, cols) : detail::ComponentPass<false>(k, dwell_, r, out, cols);
      k.on = b == n;
    }
    used[j] = b;
    if (j == 0) {
      for (int r = b; r < n; ++r) out.put(yCol, r, 0.0L);
    }
  }
}

}  // namespace kinetics
