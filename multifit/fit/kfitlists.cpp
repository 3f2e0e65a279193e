/*
 * Numbers the unknowns of a fit. BuildLists counts free model parameters from the front and fixed
 * ones from the back, then in kFit mode replaces the generic amplitude by a position per curve.
 * ReduceForW0 works on a finished eFit list and may shrink it. Both keep FitState and FitLists in
 * step, since they describe the same positions.
 */
#include "multifit/fit/kfitlists.h"

#include "kinetics/kinmodel.h"

namespace multifit {

bool BuildLists(uint8_t fitMode, FlagSet& flags, const CurveMemory& mem, fitcore::FitState& s, FitLists& lists,
                bool bgPerCurve) {
  if (fitMode == kModeKFit) {
    flags[kinetics::kAmplitude] = true;
    flags[kinetics::kBackground] = false;
  }
  int16_t nFree = 0;
  for (int16_t k = 1; k <= kinetics::kAmplitude; ++k) {
    if (flags[static_cast<size_t>(k)]) {
      ++nFree;
      s.order[nFree] = k;
      lists.modelIdx[static_cast<size_t>(nFree)] = k;
      lists.matPos[static_cast<size_t>(nFree)] = nFree;
      s.orderPos[k] = nFree;
    } else {
      // k - nFree counts the fixed parameters so far: with 1, 4, 5 and 8 free, parameter 2 lands
      // at n, 3 at n - 1 and 6 at n - 2.
      const int16_t pos = static_cast<int16_t>(s.n - (k - nFree) + 1);
      s.order[pos] = k;
      s.orderPos[k] = pos;
    }
  }
  lists.nModel = nFree;
  s.arrowHead = 0;
  s.arrowBlock = 1;
  if (fitMode != kModeKFit) {
    if (nFree > 4) {
      s.nFree = 0;
      lists.nModel = 0;
      return false;
    }
    if (flags[kinetics::kBackground]) {
      ++nFree;
      s.order[nFree] = kinetics::kBackground;
      lists.modelIdx[static_cast<size_t>(nFree)] = kinetics::kBackground;
      lists.matPos[static_cast<size_t>(nFree)] = nFree;
      lists.nModel = nFree;
    }
    s.nFree = nFree;
    return true;
  }
  // The generic amplitude position is replaced by one per curve: an arrow whose head is the
  // free rate parameters.
  --nFree;
  // nModel still counts the amplitude, the head does not: four free rates give nModel 5, head 4
  // and the first curve at position 5.
  s.arrowHead = nFree;
  for (int c = 1; c <= mem.curveCount; ++c) {
    const CurveEntry& e = mem.curve(c);
    if (!TakesPart(e)) continue;
    ++nFree;
    s.order[nFree] = static_cast<int16_t>(AmplitudeEntry(c));
    s.params[static_cast<size_t>(AmplitudeEntry(c))] = e.curveParams[kI1] + e.curveParams[kI2];
    if (bgPerCurve) {
      ++nFree;
      s.order[nFree] = static_cast<int16_t>(BackgroundEntry(c));
      s.params[static_cast<size_t>(BackgroundEntry(c))] = 0;
    }
  }
  if (bgPerCurve) s.arrowBlock = 2;
  s.nFree = nFree;
  return true;
}

bool ReduceForW0(const CurveEntry& e, fitcore::FitState& s, FitLists& lists) {
  if (e.decay.cReakt != 0 || s.nFree != 4) return false;
  const int16_t w0[5] = {0, 1, 4, 5, kinetics::kAmplitude};
  // The order is ascending, so comparing position by position proves the exact set.
  for (int pos = 1; pos <= 4; ++pos) {
    if (s.order[pos] != w0[pos]) return false;
  }
  // The second position is I12 both as entry and as model parameter.
  s.nFree = 2;
  s.order[2] = kinetics::kAmplitude;
  lists.modelIdx[2] = kinetics::kAmplitude;
  lists.matPos[2] = 2;
  lists.nModel = 2;
  return true;
}

}  // namespace multifit
