/*
 * Runs one decay through a FitContext and turns its state into a plain result. The order matters:
 * options go in before LoadDecay, the start values are copied into the parameters after it, and
 * the window is found before the fit. Without a usable window no fit runs and the message takes
 * its place.
 */
#include "python/fits.h"

#include <limits>

#include "decayfit/core/batch.h"
#include "decayfit/core/fitcontext.h"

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
  // Milliseconds become seconds here: the default 2 gives 0.002.
  fc.tAnf = o.tAnfMs / 1000.0f;
  fc.tEnde = o.tEndeMs / 1000.0f;
  fc.LoadDecay();
  long double* p = fc.params();
  for (int j = 1; j <= 7; ++j) p[j] = fc.startPkt[static_cast<size_t>(j)];
  fc.FindWindow();
  const std::string msg = fc.WindowUsable() ? fc.Fit(nullptr) : std::string(decayfit::kMsgNoWindow);

  DecayFitResult r;
  r.row = decayfit::MakeDecayResult(d.file, rec, layout, fc, msg);
  for (size_t j = 1; j <= 7; ++j) r.free[j] = fc.freigabe[j] != 0;
  r.errorsOk = fc.gefittet && fc.errorsOk;
  const fitcore::FitState& s = fc.fitter().state();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Without standard errors the whole matrix is NaN, so stale numbers cannot pass for a
  // covariance.
  for (size_t j = 1; j <= 7; ++j)
    for (size_t k = 1; k <= 7; ++k)
      r.covariance[j][k] = r.errorsOk ? static_cast<double>(s.covariance()(static_cast<int>(j), static_cast<int>(k))) : nan;
  r.resultLine = fc.gefittet ? WithoutLineEnd(fc.ResultLine())
                             : common::FormatDecayId(rec.diskNr, rec.mrNr) + ": " + WithoutLineEnd(msg);
  return r;
}

}  // namespace pyfpk
