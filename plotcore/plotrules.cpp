/*
 * Computes where log-plot lines lie and runs the dialogue that changes the display constants.
 * LogAxis turns ln values into rows through Pix, and the two line functions build on it, returning
 * nothing where no line can be drawn. The dialogue shows log ranges in decades but stores them in
 * natural-log units, so each answer is converted on the way in and out.
 */
#include "plotcore/plotrules.h"

#include <cmath>

namespace plotcore {

int Pix(float v) {
  if (!(v < 32767.0f)) return 32767;  // also NaN
  if (v <= -32767.0f) return -32768;
  return static_cast<int>(v);
}

// With lnTop 12, logRange 7 and maxY 479, lnv = 8.5 gives 239.5 and so row 239. An lnv of -inf is
// pinned to 32767, far below the screen.
int LogAxis::Y(float lnv) const { return Pix((1.0f - (lnv - lnBottom()) / logRange) * static_cast<float>(maxY)); }

float LnTop(const int16_t* T, const float* y, float L, int first, int last, float above) {
  if (last >= 1 && L > 0) {
    if (y[1] > 0) return std::log(y[1] / L) + above;
    float best = 0;
    // Reads T[i - 1], so first must be at least 1. fmax passes over a NaN from an empty bin of
    // width 0; an infinite rate is refused by the check that follows.
    for (int i = first; i <= last; ++i) best = std::fmax(best, y[i] / (static_cast<float>(T[i] - T[i - 1]) * L));
    if (best > 0 && std::isfinite(best)) return std::log(best) + kLn10;
  }
  return above;
}

std::optional<CompLine> ComponentLine(const LogAxis& ax, float A, float k, float tLast, float L) {
  if (A == 0) return std::nullopt;
  const int y0 = ax.Y(std::log(std::fabs(A)));
  const float fall = tLast * k * L / ax.logRange * static_cast<float>(ax.maxY);
  // Written as a negation so that NaN is refused too; the bound also keeps the cast to int in
  // range. A span of 7 ln units on a logRange of 7 falls by maxY, the full height.
  if (!(std::fabs(fall) < 20000.0f)) return std::nullopt;
  return CompLine{y0, y0 + static_cast<int>(fall), A > 0 ? colour::LightBlue : colour::LightRed};
}

std::optional<CompLine> BackgroundLine(const LogAxis& ax, float ug) {
  if (ug == 0) return std::nullopt;
  const int y = ax.Y(std::log(std::fabs(ug)));
  return CompLine{y, y, ug > 0 ? colour::LightBlue : colour::LightRed};
}

namespace {

void Heading(DialogPrompts& ask) {
  ask.Write("Folgende Konstanten beeinflussen die Art der Darstellung\r\n");
  ask.Write("(in Klammern jeweils die aktuelle Einstellung als Default)\n\r");
}

float Decades(DialogPrompts& ask, std::string_view prompt, float lnUnits) {
  return ask.ReadReal(prompt, lnUnits / kLn10) * kLn10;
}
// A number of decades above 0; a refused answer asks again with a positive default.
float PositiveDecades(DialogPrompts& ask, std::string_view prompt, float lnUnits) {
  for (float v = lnUnits;;) {
    float d = ask.ReadReal(prompt, v / kLn10);
    if (d > 0) return d * kLn10;
    ask.Write("\agrößer als 0!\r\n");
    // Refused answers are not kept as the default; only a stored value that is itself not positive
    // is replaced, by one decade.
    if (!(v > 0)) v = kLn10;
  }
}

}  // namespace

void GrafikAnpassen(DialogPrompts& ask, DisplayConsts& c) {
  Heading(ask);
  c.spreizung = ask.ReadReal("Spreizung der Zeitskala", c.spreizung);
  c.logRange = Decades(ask, "Anzahl Dekaden im Log-Plot", c.logRange);
  c.residualNorm = ask.ReadReal("für Residuum: Normierungsfaktor", c.residualNorm);
  // Rounded, not truncated: 29 % stored as 0.29 (0.2899999 in single precision) is offered as 29.
  auto percent = [](float v) { return static_cast<int16_t>(std::lround(v)); };
  c.residualStart = ask.ReadInteger("   Anfang des Fensters (<100%)", percent(c.residualStart * 100)) / 100.0f;
  // The user sees the full height, the constant holds half of it: 0.3 is offered as 60, and an
  // answer of 50 stores 0.25.
  c.residualHalf = ask.ReadInteger("   Höhe des Fensters (%, von oben)", percent(c.residualHalf * 200)) / 200.0f;
}

void GrafikAnpassen(DialogPrompts& ask, MultiDisplayConsts& c) {
  Heading(ask);
  c.spreizung = ask.ReadReal("Spreizung der Zeitskala", c.spreizung);
  c.bandRange = PositiveDecades(ask, "Anzahl Dekaden pro Kurve (Fenster für's Clipping)", c.bandRange);
  c.curveOffset = PositiveDecades(ask, "Versatz pro Kurve (in Dekaden)", c.curveOffset);
  c.logRange = PositiveDecades(ask, "Anzahl Dekaden im Log-Plot (ganzer Schirm)", c.logRange);
}

}  // namespace plotcore
