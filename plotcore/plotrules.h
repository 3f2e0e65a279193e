// Rules of the log plot that both fit programs share: the palette numbers, the vertical
// logarithmic mapping, the straight lines of an exponential component and of the background,
// and the dialogue " Grafik anpassen" in the form of each program. No drawing and no kit here:
// the dialogue asks its questions through DialogPrompts, which the program wires to its console.
//
//   plotcore::LogAxis ax{lnTop, consts.logRange, graph.maxY()};
//   if (auto l = plotcore::ComponentLine(ax, A, k, T[lastChan], dwellTime)) draw(0, l->y0, xEnd, l->y1, l->colour);
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace plotcore {

namespace colour {
inline constexpr int Red = 4, LightGrey = 7, LightBlue = 9, LightGreen = 10, LightRed = 12, Yellow = 14, White = 15;
}

inline constexpr float kLn10 = 2.302585093f;

// A float pixel coordinate truncated to an int, pinned to the 16-bit range (NaN counts as large).
int Pix(float v);

// Row of a natural-log count rate: lnTop at row 0, lnTop - logRange at row maxY.
struct LogAxis {
  float lnTop = 0;
  float logRange = 7;
  int maxY = 479;
  float lnBottom() const { return lnTop - logRange; }
  int Y(float lnv) const;
};

// Top of a log plot in natural-log units: ln(y[1] / L) + above (bin 1 is one raw channel wide);
// when bin 1 holds no counts, one decade above the largest positive mean rate of the bins
// first..last (T raw channel ends, y counts per sweep, L seconds per raw channel); `above` when
// there is none.
float LnTop(const int16_t* T, const float* y, float L, int first, int last, float above);

struct CompLine {
  int y0 = 0, y1 = 0, colour = -1;  // rows at x = 0 and at the right end of the time span
};
// Component A*exp(-k t) over a decay of tLast channels of L seconds: the amplitude is drawn as the
// rate at time 0, the line falls by the decrease over the whole span. None for A = 0 or for a fall
// of 20000 pixels or more. Light blue for A > 0, light red for A < 0.
std::optional<CompLine> ComponentLine(const LogAxis& ax, float A, float k, float tLast, float L);
// Horizontal line at |ug|; none for ug = 0.
std::optional<CompLine> BackgroundLine(const LogAxis& ax, float ug);

// Display constants of the single-decay program (kept in its settings file).
struct DisplayConsts {
  float spreizung = 4.0f;      // the last channel lies at this many screen widths
  float logRange = 7.0f;       // screen height in natural-log units
  float residualNorm = 0.5f;   // factor on the residuals
  float residualStart = 0.3f;  // left edge of the residual window, fraction of the width
  float residualHalf = 0.3f;   // half height of the residual window, fraction of the height
};

// Display constants of the multi-decay program, log ranges in natural-log units.
struct MultiDisplayConsts {
  float spreizung = 2.0f;    // stretch of the time axis
  float bandRange = 6.0f;    // height of the band in which one curve is drawn (clipping window)
  float curveOffset = 1.0f;  // vertical offset between successive curves
  float logRange = 12.0f;    // height of the screen
};

class DialogPrompts {
 public:
  virtual ~DialogPrompts() = default;
  virtual void Write(std::string_view text) = 0;  // console text, line ends included
  virtual float ReadReal(std::string_view prompt, float def) = 0;
  virtual int16_t ReadInteger(std::string_view prompt, int16_t def) = 0;
};

// " Grafik anpassen": asks for each constant with the current value as default (decades shown
// as the stored value / ln 10, percentages rounded).
void GrafikAnpassen(DialogPrompts& ask, DisplayConsts& c);
void GrafikAnpassen(DialogPrompts& ask, MultiDisplayConsts& c);

}  // namespace plotcore
