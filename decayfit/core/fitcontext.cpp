/*
 * Carries one decay through window search, fit and evaluation, with the numeric state held in an
 * engine behind Impl. LoadDecay or FindWindow sets the bins, the caller copies the start point
 * into params(), and Fit passes flags and bins on before it runs the engine. The result methods
 * read parameters and covariance straight from that engine, so a write through params() shows in
 * them.
 */
#include "decayfit/core/fitcontext.h"

#include <cmath>

#include "decayfit/model/decaymodel.h"
#include "decayfit/model/fitresult.h"

namespace decayfit {

struct FitContext::Impl {
  Impl(const common::ChannelLayout& layout, const common::DecayRecord& rec)
      : model(layout, rec), fit(kParams, model) {}
  // Declared before fit: members are built in declaration order, and the engine is handed the
  // model.
  DecayModel model;
  fitcore::Fitter fit;
};

FitContext::FitContext(common::DecayRecord& rec, const common::ChannelLayout& layout)
    : rec_(rec), layout_(layout), impl_(std::make_unique<Impl>(layout, rec)) {
  // Sets the engine up once; after a later change of startPkt the caller must copy it again, since
  // Fit carries over only the flags and the window.
  for (int j = 1; j <= kParams; ++j) impl_->fit.state().params[static_cast<size_t>(j)] = startPkt[static_cast<size_t>(j)];
}

// Defined here because unique_ptr needs the complete Impl to delete it.
FitContext::~FitContext() = default;

long double* FitContext::params() { return impl_->fit.state().params.data(); }
fitcore::Fitter& FitContext::fitter() { return impl_->fit; }

void FitContext::LoadDecay() {
  // The huge end time leaves the window open to the right; w.last is ignored and lastChan taken
  // instead.
  FitWindow w = FindFitWindow(layout_, rec_.dwellTime, tAnf, 1e30f);
  firstBin = w.first;
  lastBin = layout_.lastChan;
  gefittet = false;
}

void FitContext::FindWindow() {
  FitWindow w = FindFitWindow(layout_, rec_.dwellTime, tAnf, tEnde);
  firstBin = w.first;
  lastBin = w.last;
}

std::string FitContext::Fit(fitcore::FitHooks* hooks) {
  fitcore::FitState& s = impl_->fit.state();
  for (int j = 1; j <= kParams; ++j) s.freigabe[static_cast<size_t>(j)] = freigabe[static_cast<size_t>(j)];
  impl_->model.firstBin = static_cast<int16_t>(firstBin);
  impl_->model.lastBin = static_cast<int16_t>(lastBin);
  impl_->fit.setHooks(hooks);
  FitOutcome r = FitDecay(impl_->fit);
  // The engine outlives this call and must not keep a pointer to the caller's hooks.
  impl_->fit.setHooks(nullptr);
  gefittet = r.gefittet;
  errorsOk = r.errorsOk;
  return r.message;
}

bool FitContext::SubtractBackground(bool corrected) {
  if (!gefittet || !corrected || params()[kUg] == 0) return false;
  // Qualified because the member of the same name hides the free function.
  decayfit::SubtractBackground(rec_, layout_, params());
  return true;
}

std::string FitContext::ResultLine() {
  return ErgebnisZeile(rec_, impl_->fit.state(), FitWindow{static_cast<int16_t>(firstBin), static_cast<int16_t>(lastBin)},
                       errorsOk) +
         "\r\n";
}

FitValues FitContext::Values() {
  const fitcore::FitState& s = impl_->fit.state();
  FitValues v;
  for (int j = 1; j <= kParams; ++j) {
    const size_t u = static_cast<size_t>(j);
    v.p[u] = s.params[u];
    long double var = s.covariance()(j, j);
    // The same errors as the result line: those of the last covariance step, also when the user
    // saves a decay that was not fitted since.
    v.sigma[u] = (errorsOk && s.freigabe[u] && var > 0) ? std::sqrt(var) : 0;
  }
  return v;
}

DecayView FitContext::View() const {
  return DecayView{layout_.chanEnd.data(), rec_.signal.data(), rec_.dwellTime, layout_.firstChan,
                   layout_.lastChan,       firstBin,           lastBin};
}

std::vector<float> FitContext::ModelCurveValues() {
  std::vector<float> v;
  // Element 0 belongs to firstChan, so bin i is found at index i - firstChan.
  for (int i = layout_.firstChan; i <= layout_.lastChan; ++i)
    v.push_back(ModelAt(rec_.dwellTime * static_cast<float>(layout_.chanEnd[static_cast<size_t>(i)])));
  return v;
}

std::vector<long double> FitContext::BinModelValues() {
  std::vector<long double> m;
  long double d[kParams + 1];
  impl_->model.ModellBinStart(params(), layout_.firstChan);
  for (int i = layout_.firstChan; i <= layout_.lastChan; ++i)
    m.push_back(impl_->model.ModellBin(params(), static_cast<int16_t>(i), d));
  return m;
}

float FitContext::ModelAt(float t) { return ModellFkt(params(), t); }

}  // namespace decayfit
