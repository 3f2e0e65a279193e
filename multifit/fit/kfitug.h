// The background correction of one curve after its eFit: the tail after the signal has fallen to
// the noise level estimates the background still in the data, which is then subtracted.
#pragma once
#include <string>

#include "common/decfile.h"
#include "multifit/curves/curves.h"

namespace multifit {

// Corrects e from its fitted exponentials (curveParams I1, w1, I2, w2): bgRate, signal and fitTo
// change. Returns the curve's line (identifier, ": ugKorr=...", CR LF). A curve without a tail,
// without a positive background rate, sweeps or dwell time, or whose slow component has no
// positive amplitude and rate gives ": ugnd nicht auswertbar" and is no longer fitted.
std::string CorrectBackground(CurveEntry& e, const common::ChannelLayout& layout);

// How far the end of the fit window moves back out towards the end of the decay: one channel
// when more than 5 remain after it, and then one more when more than 15 still remain.
int WidenFitEnd(int fitTo, int lastChan);

}  // namespace multifit
