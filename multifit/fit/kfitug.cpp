/*
 * Estimates the background still left in one curve from its tail and takes it out.
 * CorrectBackground turns the noise level into a cut time, walks the window end back to it,
 * averages the tail less what the fitted exponentials still add there, then changes bgRate, signal
 * and fitTo. It reads curveParams, so the fit that sets them must come first. A refused curve
 * keeps its data, as refusals precede those writes.
 */
#include "multifit/fit/kfitug.h"

#include <algorithm>
#include <cmath>

#include "common/format.h"

namespace multifit {

int WidenFitEnd(int fitTo, int lastChan) {
  if (lastChan - fitTo > 5) ++fitTo;
  // Sees the end already moved: with lastChan 61, 44 becomes 45, leaves 16 and ends at 46, while
  // 45 becomes 46, leaves 15 and stays.
  if (lastChan - fitTo > 15) ++fitTo;
  return fitTo;
}

std::string CorrectBackground(CurveEntry& e, const common::ChannelLayout& layout) {
  common::DecayRecord& d = e.decay;
  const std::string id = common::FormatDecayId(d.diskNr, d.mrNr);
  auto refuse = [&] {
    e.toBeFitted = false;
    return id + ": ugnd nicht auswertbar\r\n";
  };
  const long double I[2] = {e.curveParams[kI1], e.curveParams[kI2]};
  const long double w[2] = {e.curveParams[kW1], e.curveParams[kW2]};
  if (!(d.bgRate > 0) || d.sweeps <= 0 || !(d.dwellTime > 0)) return refuse();
  for (int j = 0; j < 2; ++j) {
    if (I[j] > 0 && !(w[j] > 0)) return refuse();  // a component that does not decay
  }
  const long double dwell = d.dwellTime;
  const int raw = layout.rawChannels;
  const int last = layout.lastChan;
  const long double s = std::sqrt(static_cast<long double>(d.bgRate) / d.sweeps / raw / dwell);
  const int slow = I[1] > 0 ? 1 : 0;
  if (!(I[slow] > 0)) return refuse();
  // Solves I * exp(-w * t) = e * s for t: with ln(I / s) = 10 and w = 300, tcut is 9 / 300 = 0.03
  // s.
  const long double tcut = (std::log(I[slow] / s) - 1) / w[slow];
  if (!std::isfinite(tcut)) return refuse();

  int fitTo = last;
  // If tcut is not past the first window channel, fitTo stays at last and the curve is refused
  // below; otherwise fitFrom bounds the loop.
  if (layout.chanEnd[static_cast<size_t>(e.fitFrom)] * dwell < tcut) {
    while (layout.chanEnd[static_cast<size_t>(fitTo)] * dwell > tcut) --fitTo;
  }
  fitTo = WidenFitEnd(fitTo, last);
  if (fitTo >= last) return refuse();

  long double sum = 0;
  for (int i = fitTo; i <= last; ++i) sum += d.signal[static_cast<size_t>(i)];
  for (int j = 0; j < 2; ++j) {
    // Beyond w * tcut = 22 the remainder is under 3e-10 of I / w and is skipped.
    if (I[j] > 0 && w[j] * tcut < 22) sum -= I[j] / w[j] * (std::exp(-w[j] * tcut) - std::exp(-w[j] * raw * dwell));
  }
  const long double ugKorr = sum / (raw - layout.chanEnd[static_cast<size_t>(fitTo - 1)]) / dwell;
  // The rate added here equals the rate removed from each channel below, so bgRate plus signal
  // still describes the same counts.
  d.bgRate = static_cast<float>(d.bgRate + ugKorr);
  for (int i = layout.firstChan; i <= last; ++i) {
    const int width = layout.chanEnd[static_cast<size_t>(i)] - layout.chanEnd[static_cast<size_t>(i - 1)];
    d.signal[static_cast<size_t>(i)] = static_cast<float>(d.signal[static_cast<size_t>(i)] - width * ugKorr * dwell);
  }
  const float wLast = d.weight[static_cast<size_t>(last)];
  const long double err = wLast > 0 ? -1 / std::sqrt(static_cast<long double>(wLast)) : 0.0L;
  std::string line = id + ": ugKorr=" + common::FormatValueError(ugKorr, err) + "/s, n=" +
                     common::IntToText(static_cast<int16_t>(last - fitTo + 1)) + " ==>";
  common::AppendColumn(line, (raw - layout.chanEnd[static_cast<size_t>(fitTo)]) * dwell, 5, 2);
  line += "s\r\n";
  e.fitTo = static_cast<int8_t>(std::min(fitTo + 3, last));
  return line;
}

}  // namespace multifit
