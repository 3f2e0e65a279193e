/*
 * Loads a list of decays into multifit's curve memory as one class, runs the requested fit steps
 * on it and collects rows, covariance and screen text. The window and start point must be set
 * before the class is filled, and the class must be finished before the first step. An empty list,
 * mixed layouts or a window without decays end in an exception before any fit.
 */
#include "python/kfit.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "multifit/core/core.h"
#include "multifit/fit/globalfit.h"

namespace pyfpk {

namespace {

// The smallest window that holds every decay (the bounds themselves lie outside the class).
multifit::SelectionWindow Enclosing(const std::vector<Decay>& decays) {
  // The limits start inverted, so the first decay sets all four.
  constexpr float inf = std::numeric_limits<float>::infinity();
  float pLow = inf, pHigh = -inf, Tlow = inf, Thigh = -inf;
  for (const Decay& d : decays) {
    pLow = std::fmin(pLow, d.rec.pZelle);
    pHigh = std::fmax(pHigh, d.rec.pZelle);
    Tlow = std::fmin(Tlow, d.rec.TZelle);
    Thigh = std::fmax(Thigh, d.rec.TZelle);
  }
  // Moving each bound out by one float step keeps the extreme decays inside, even when all share
  // one pressure.
  return {std::nextafter(pLow, -inf), std::nextafter(pHigh, inf), std::nextafter(Tlow, -inf), std::nextafter(Thigh, inf)};
}

}  // namespace

ClassFitResult FitClass(const std::vector<Decay>& decays, const ClassFitOptions& o) {
  if (decays.empty()) throw std::invalid_argument("no decays to fit");
  for (const Decay& d : decays)
    if (d.rawChannels != decays.front().rawChannels)
      throw std::invalid_argument("the decays of a class must share one channel layout");
  const common::ChannelLayout layout = decays.front().Layout();

  multifit::KineticFit driver;
  driver.SetLayout(layout);
  driver.bgPerCurve = o.bgPerCurve;
  multifit::Core core(driver);
  ClassFitResult r;
  core.screen = [&r](std::string_view t) {
    for (char c : t)
      if (c != '\r') r.screen += c;
  };
  core.pressEsc = [&r](std::string_view m) { r.screen += std::string(m) + "\n"; };
  core.ApplyStartPoint(o.start);

  multifit::CurveMemory& mem = core.mem;
  mem.selection = o.window ? *o.window : Enclosing(decays);
  mem.StartClass();
  std::vector<const Decay*> taken;  // the decay of each curve
  // Each decay is offered through slot 0. The list taken grows only when it is accepted and so
  // stays in step with the curves: curve c belongs to taken[c - 1]. A decay that lies in the
  // window but is not accepted counts as left out.
  for (const Decay& d : decays) {
    mem.slot[0].decay = d.rec;
    if (mem.InsideWindow(layout)) taken.push_back(&d);
    else if (mem.selection.Contains(d.rec)) ++r.leftOut;
  }
  if (mem.curveCount == 0) throw std::invalid_argument("no decay inside the window");
  mem.FinishClass();

  core.ps.kFitValid = false;
  core.ps.lastKFit = multifit::KFitSummary{};
  // The steps share the state of core, so a later step starts from what the earlier ones left.
  for (multifit::BatchStep s : o.steps)
    r.outcomes.push_back(s == multifit::BatchStep::EFit   ? core.EFitItem()
                         : s == multifit::BatchStep::KFit ? core.KFitItem()
                                                          : core.UgFitItem());
  r.cls = multifit::MakeClassResult(taken.front()->file, 1, mem, core.ps);
  for (int c = 1; c <= mem.curveCount; ++c)
    r.curves.push_back(multifit::MakeCurveResult(taken[static_cast<size_t>(c - 1)]->file, 1, mem.curve(c), layout, core.ps));
  r.cov = driver.covariance();
  return r;
}

}  // namespace pyfpk
