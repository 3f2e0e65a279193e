#include "python/fits.h"

#include <cmath>
#include <limits>

#include "decayfit/batch.h"
#include "decayfit/fitcontext.h"

namespace pyfpk {

namespace {

std::string WithoutLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

DecayFitResult FitOneDecay(const Decay& d, const DecayFitOptions& o) {
  const common::ChannelLayout layout = d.Layout();
  common::DecayRecord rec = d.rec;
  decayfit::FitContext fc(rec, layout);
  if (o.start) fc.startPkt = *o.start;
  if (o.free)
    for (size_t j = 1; j <= 7; ++j) fc.freigabe[j] = (*o.free)[j] ? 1 : 0;
  fc.tAnf = o.tAnfMs / 1000.0f;
  fc.tEnde = o.tEndeMs / 1000.0f;
  fc.LoadDecay();
  long double* p = fc.params();
  for (int j = 1; j <= 7; ++j) p[j] = fc.startPkt[static_cast<size_t>(j)];
  fc.FindWindow();

  DecayFitResult r;
  r.firstBin = fc.firstBin;
  r.lastBin = fc.lastBin;
  const std::string msg = fc.WindowUsable() ? fc.Fit(nullptr) : std::string(decayfit::kMsgNoWindow);
  r.converged = fc.gefittet;
  r.errorsOk = fc.gefittet && fc.errorsOk;
  r.status = fc.gefittet ? "converged" : WithoutLineEnd(msg);
  const fitcore::FitState& s = fc.fitter().state();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  int nFree = 0;
  for (size_t j = 1; j <= 7; ++j) {
    r.free[j] = fc.freigabe[j] != 0;
    nFree += r.free[j] ? 1 : 0;
    r.value[j] = static_cast<double>(p[j]);
    r.error[j] = nan;
  }
  r.dof = r.lastBin - r.firstBin + 1 - nFree;
  if (!fc.gefittet) {
    r.chi2 = nan;
    r.resultLine = common::FormatDecayId(rec.diskNr, rec.mrNr) + ": " + r.status;
    return r;
  }
  r.chi2 = static_cast<double>(s.chi2);
  const decayfit::FitValues v = fc.Values();
  for (size_t j = 1; j <= 7; ++j) {
    if (r.errorsOk && r.free[j] && v.sigma[j] > 0) r.error[j] = static_cast<double>(v.sigma[j]);
    for (size_t k = 1; k <= 7; ++k)
      r.covariance[j][k] = r.errorsOk ? static_cast<double>(s.trial(static_cast<int>(j), static_cast<int>(k))) : nan;
  }
  r.resultLine = WithoutLineEnd(fc.ResultLine());
  return r;
}

}  // namespace pyfpk
