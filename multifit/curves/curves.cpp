/*
 * Loads one class of decays: StartClass resets the statistics, InsideWindow then copies each
 * accepted decay from slot 0 to the next slot and adds it to the sums, and FinishClass turns the
 * sums into means.
 */
#include "multifit/curves/curves.h"

namespace multifit {

void CurveMemory::StartClass() {
  stats = ClassStats{};
  // Each extreme starts at the opposite window bound, so the first accepted decay replaces both:
  // with 96 to 104, a decay at 99 moves pMin from 104 and pMax from 96 to 99.
  stats.pMin = selection.pHigh;
  stats.pMax = selection.pLow;
  stats.Tmin = selection.Thigh;
  stats.Tmax = selection.Tlow;
  curveCount = 0;
}

bool CurveMemory::InsideWindow(const common::ChannelLayout& layout) {
  const common::DecayRecord& d = slot[0].decay;
  if (!selection.Contains(d) || curveCount >= kMaxCurves) return false;
  // Counting up first puts the curves in slots 1 to kMaxCurves and leaves the read buffer in slot
  // 0 alone.
  ++curveCount;
  CurveEntry& e = curve(curveCount);
  e.decay = d;
  e.mark = slot[0].mark;
  stats.sumP += d.pZelle;
  stats.sumT += d.TZelle;
  if (d.pZelle < stats.pMin) stats.pMin = d.pZelle;
  if (d.pZelle > stats.pMax) stats.pMax = d.pZelle;
  if (d.TZelle < stats.Tmin) stats.Tmin = d.TZelle;
  if (d.TZelle > stats.Tmax) stats.Tmax = d.TZelle;
  if (d.cReakt > stats.maxReact) stats.maxReact = d.cReakt;
  if (d.cScav > stats.maxScav) stats.maxScav = d.cScav;
  e.singleChi2 = 0;
  e.globalChi2 = 0;
  e.inKFit = false;
  e.kFitAmp = 0;
  e.eFitRateErr = {-1, -1};
  e.kFitAmpErr = -1;
  e.kFitBg = 0;
  e.kFitBgErr = -1;
  e.toBeFitted = true;
  e.toBeDrawn = true;
  e.fitFrom = static_cast<int8_t>(layout.firstChan);
  e.fitTo = static_cast<int8_t>(layout.lastChan);
  // A decay without a dwell time gives no usable amplitude; keep it finite.
  e.curveParams[kI1] = d.dwellTime > 0 ? static_cast<long double>(d.signal[2]) / d.dwellTime : 0;
  e.curveParams[kI2] = 0;
  return true;
}

void CurveMemory::FinishClass() {
  // An empty class keeps the zero means from StartClass instead of dividing by zero.
  if (curveCount == 0) return;
  stats.meanP = static_cast<float>(stats.sumP / curveCount);
  stats.meanT = static_cast<float>(stats.sumT / curveCount);
}

}  // namespace multifit
