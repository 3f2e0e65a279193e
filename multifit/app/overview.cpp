/*
 * Shows the decays of a file as circles on a plot of ln p against T and lets the user place the
 * selection window on it with the keys. OverviewMap turns pressure and temperature into pixels and
 * back, and the rectangle lives in pixels while it moves. RunOverview draws the circles first,
 * then switches to exclusive-or drawing and feeds each key, or each empty poll, to the RubberBand.
 * Only Enter turns the frame back into mem.selection, so the result is exact to a pixel.
 */
#include "multifit/app/overview.h"

#include <cstdio>
#include <functional>
#include <string>

namespace multifit {

namespace {

// The limits come before the cast because the logarithm of 0 is minus infinity, which does not fit
// an int.
int Round(float v) {
  if (!(v < 1e9f)) return 1000000000;  // also NaN
  if (v < -1e9f) return -1000000000;
  return static_cast<int>(std::lround(v));
}

void DrawFrame(kit::Graph& g, const Frame& f) { g.rectangle(f.left, f.top, f.right, f.bottom); }

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

}  // namespace

int OverviewMap::X(float p) const { return Round(static_cast<float>(maxX) * (std::log(p) - ov.lnLow) / (ov.lnHigh - ov.lnLow)); }
// Both factors are negative or zero inside the window, which puts Thigh at row 0. With 230 to 440
// K and maxY 479, 335 K gives 479 * 0.5 = 239.5, so row 240.
int OverviewMap::Y(float T) const { return Round(static_cast<float>(maxY) * (T - ov.Thigh) / (ov.Tlow - ov.Thigh)); }
float OverviewMap::P(int x) const {
  return std::exp(ov.lnLow + (ov.lnHigh - ov.lnLow) * static_cast<float>(x) / static_cast<float>(maxX));
}
float OverviewMap::T(int y) const {
  return ov.Thigh + (ov.Tlow - ov.Thigh) * static_cast<float>(y) / static_cast<float>(maxY);
}

Frame FrameOf(const OverviewMap& m, const SelectionWindow& s) {
  return {m.X(s.pLow), m.Y(s.Thigh), m.X(s.pHigh), m.Y(s.Tlow)};
}

SelectionWindow WindowOf(const OverviewMap& m, const Frame& f) {
  return {m.P(f.left), m.P(f.right), m.T(f.bottom), m.T(f.top)};
}

// The frame moves by the present step before the step grows: from s = 22 the first arrow moves 22
// pixels and leaves n = 24, the second moves 24 and leaves n = 25.
void RubberBand::Key(const kit::Key& k) {
  if (k.extended()) {
    int dx = 0, dy = 0;
    switch (k.ext) {
      case kit::ext::Left: dx = -n; break;
      case kit::ext::Right: dx = n; break;
      case kit::ext::Up: dy = -n; break;
      case kit::ext::Down: dy = n; break;
      default: break;
    }
    if (!k.shift) {
      frame.left += dx;
      frame.top += dy;
    }
    frame.right += dx;
    frame.bottom += dy;
  }
  s = (s + 1.0f) * 0.9999f;
  n = static_cast<int>(std::lround(s)) + 1;
}

void RubberBand::Idle() {
  s *= 0.9999f;
  // The + 1 keeps the step at one pixel or more however long no key comes.
  n = static_cast<int>(std::lround(s)) + 1;
}

std::string BoundsText(const SelectionWindow& w) {
  return "Fenster: pLow " + Number(w.pLow) + "  pHigh " + Number(w.pHigh) + " mbar   Tlow " + Number(w.Tlow) +
         "  Thigh " + Number(w.Thigh) + " K";
}

bool RunOverview(kit::Graph& g, kit::Keyboard& keys, common::DecReader& dec, CurveMemory& mem,
                 const std::function<void(const std::string&)>& bounds) {
  if (!g.enterGraphics()) return false;
  g.setColor(kit::colour::White);
  const OverviewMap map{mem.overview, g.maxX(), g.maxY()};
  kit::Caption cap;
  cap.lines.push_back("multifit   Übersicht: x = p " + Number(map.P(0)) + " .. " + Number(map.P(map.maxX)) +
                      " mbar (log.)");
  cap.lines.push_back("y = T " + Number(map.T(map.maxY)) + " K (unten) .. " + Number(map.T(0)) + " K (oben)");
  cap.lines.push_back("Pfeile: Rechteck verschieben, Shift+Pfeile: Größe, Enter: übernehmen");
  g.setCaption(cap);
  common::DecayRecord d;  // a read buffer of its own: the curves in memory stay as they are
  while (dec.isOpen() && dec.Read(d)) {
    // The map takes the logarithm of p, so decays with p of 0 or below have no place on it.
    if (d.pZelle > 0) g.circle(map.X(d.pZelle), map.Y(d.TZelle), 2);
  }
  // The fastest key repeat while the rectangle moves (terminals repeat keys themselves).
  keys.setTypematic(30, 250);
  g.setWriteMode(kit::WriteMode::Xor);
  RubberBand band(FrameOf(map, mem.selection));
  DrawFrame(g, band.frame);
  // Without a display the rectangle is seen only in saved pictures: its bounds go to the text
  // screen while it moves, and the picture of the accepted window is saved.
  const bool saved = g.savesPictures();
  auto tell = [&] {
    if (saved && bounds) bounds(BoundsText(WindowOf(map, band.frame)));
  };
  tell();
  g.waitingForInput("Pfeile, Shift+Pfeile, Enter");
  for (;;) {
    if (!keys.waitKey(RubberBand::kPollMs)) {
      band.Idle();
      continue;
    }
    const kit::Key k = keys.readKey();
    if (!k.extended() && k.ch == 13) break;
    // This must use the frame as it was drawn, so it has to come before Key changes it.
    DrawFrame(g, band.frame);  // erases it
    band.Key(k);
    DrawFrame(g, band.frame);
    g.present();
    tell();
  }
  mem.selection = WindowOf(map, band.frame);
  if (saved) {
    cap.lines.back() = "übernommen: " + BoundsText(mem.selection);
    g.setCaption(cap);
  } else {
    // Drawing once more in exclusive-or removes the rectangle.
    DrawFrame(g, band.frame);
  }
  g.setWriteMode(kit::WriteMode::Copy);
  keys.setTypematic(11, 500);
  g.leaveGraphics();
  return true;
}

}  // namespace multifit
