// Constants of the log plot, set by " Grafik anpassen" and kept in fit_fnam.env.
#pragma once

namespace decayfit {

inline constexpr float kLn10 = 2.302585093f;

struct DisplayConsts {
  float spreizung = 4.0f;      // the last channel lies at this many screen widths
  float logRange = 7.0f;       // screen height in natural-log units
  float residualNorm = 0.5f;   // factor on the residuals
  float residualStart = 0.3f;  // left edge of the residual window, fraction of the width
  float residualHalf = 0.3f;   // half height of the residual window, fraction of the height
};

}  // namespace decayfit
