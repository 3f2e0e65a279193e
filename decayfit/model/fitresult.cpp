/*
 * Turns a fit state into results: FindFitWindow maps two times to bins, FitDecay runs the fit,
 * ErgebnisZeile formats it, and SubtractBackground moves the background from the signal into
 * bgRate. The line has to be made after FitDecay, whose expansion puts the errors at their
 * parameter numbers, and before SubtractBackground, which clears p[7].
 */
#include "decayfit/model/fitresult.h"

#include <cmath>

#include "common/format.h"

namespace decayfit {

// The two searches do not look at each other, so tAnf 50 ms with tEnde 20 ms gives first 24 and
// last 14; usable() is what tells such a window apart.
FitWindow FindFitWindow(const common::ChannelLayout& layout, float dwellTime, float tAnf, float tEnde) {
  const long double dwell = dwellTime;
  const auto end = [&](int i) { return dwell * layout.chanEnd[i]; };
  FitWindow w;
  w.first = layout.firstChan;
  while (w.first < layout.lastChan && end(w.first) < tAnf) ++w.first;
  w.last = layout.lastChan;
  while (w.last > layout.firstChan && end(w.last) > tEnde) --w.last;
  return w;
}

FitOutcome FitDecay(fitcore::Fitter& fit) {
  fitcore::FitState& s = fit.state();
  fitcore::BuildOrder(s, kParams);
  FitOutcome out;
  out.status = fit.RunFit();
  out.message = fitcore::RunMessage(out.status);
  out.gefittet = out.status == fitcore::RunStatus::Converged;
  const bool covariance = fit.CovarianceStep();
  out.errorsOk = out.gefittet && covariance;
  fitcore::ExpandToFullOrder(s, kParams);
  return out;
}

std::string ErgebnisZeile(const common::DecayRecord& rec, const fitcore::FitState& s, FitWindow window,
                          bool errorsOk) {
  const auto error = [&](int j) {
    return s.freigabe[j] != 0 && errorsOk ? std::sqrt(s.covariance()(j, j)) : 0.0L;
  };
  std::string line = common::FormatDecayId(rec.diskNr, rec.mrNr);
  common::AppendReal(line, s.chi2, 6, 0);
  line += "  " + std::to_string(window.first) + ".." + std::to_string(window.last);
  for (int c = 1; c <= 3; ++c) {
    const int a = 2 * c - 1;
    // The amplitude alone decides: a rate of 3 with amplitude 0 is not written.
    if (s.params[a] == 0.0L) continue;
    line += common::FormatValueError(s.params[a] / 1000, error(a) / 1000);
    line += common::FormatValueError(s.params[a + 1], error(a + 1));
  }
  if (s.freigabe[kUg] != 0 || s.params[kUg] != 0.0L) {
    line += common::FormatValueError(s.params[kUg] / 1000, error(kUg) / 1000);
  }
  return line;
}

void SubtractBackground(common::DecayRecord& rec, const common::ChannelLayout& layout, long double* p) {
  const float ug = static_cast<float>(p[kUg]);
  for (int i = layout.firstChan; i <= layout.lastChan; ++i) {
    // Raw channels in bin i: width 2 at ug 250 and dwell 0.001 removes 0.5.
    const float width = static_cast<float>(layout.chanEnd[i] - layout.chanEnd[i - 1]);
    rec.signal[i] = rec.signal[i] - width * ug * rec.dwellTime;
  }
  rec.bgRate = rec.bgRate + ug;
  p[kUg] = 0.0L;
}

}  // namespace decayfit
