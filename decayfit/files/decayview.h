// The decay as plot and Techplot writers see it: bins first..last, T[i] = chanEnd[i],
// y[i] per-sweep counts, L the dwell time; plus the bins of the fit window.
#pragma once
#include <cstdint>

namespace decayfit {

struct DecayView {
  const int16_t* T = nullptr;  // T[0..lastChan]
  const float* y = nullptr;    // y[1..lastChan]
  float L = 0;                 // s per raw channel
  int firstChan = 1, lastChan = 0;
  int winFirst = 1, winLast = 0;
};

// Mean count rate of bin i (counts per second per sweep).
inline float BinRate(const DecayView& d, int i) {
  return d.y[i] / (static_cast<float>(d.T[i] - d.T[i - 1]) * d.L);
}

}  // namespace decayfit
