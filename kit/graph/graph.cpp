/*
 * Draws lines, circles and text into the canvas and tells the backend when to show it. Public
 * calls take viewport coordinates, add the viewport's corner in 64 bits, and end in plot, the one
 * place that clips and applies the write mode; the clearing calls write to the canvas directly.
 * Drawing does not show anything by itself: the caller uses present or waitingForInput. The
 * current position is kept relative to the viewport.
 */
#include "kit/graph/graph.h"

#include <algorithm>
#include <vector>

#include "kit/utf8.h"

namespace kit {

namespace {

constexpr long long kPin = 1LL << 29;  // coordinates are pinned here, so products fit 64 bits

long long pin(long long v) { return std::clamp(v, -kPin, kPin); }

// a / n rounded to the nearest integer (halves upwards), n > 0.
long long roundDiv(long long a, long long n) {
  // Division truncates towards zero, so negative values need their own branch to round down. For
  // -5 / 3, num = -7 and den = 6 give -((7 + 5) / 6) = -2, the nearest integer to -1.67.
  const long long num = 2 * a + n, den = 2 * n;
  return num >= 0 ? num / den : -((-num + den - 1) / den);
}

}  // namespace

Graph::Graph(std::unique_ptr<GraphBackend> backend, GraphConfig config)
    : backend_(backend ? std::move(backend) : std::make_unique<HeadlessBackend>()),
      canvas_(config.width, config.height),
      font_(std::move(config.fontFile)) {
  // Taken from the canvas, not the config, because the canvas may have corrected the size.
  vpX2_ = maxX();
  vpY2_ = maxY();
}

// Closes the backend while the canvas and font it uses still exist; members are destroyed after
// this body.
Graph::~Graph() { leaveGraphics(); }

bool Graph::enterGraphics() {
  std::string reason;
  // When already in graphics mode the backend is not opened again, but the picture and drawing
  // state are still reset. A failed start leaves them as they were.
  if (!active_ && !backend_->open(canvas_, reason)) {
    error_ = "Grafik kann nicht starten: " + reason;
    return false;
  }
  error_.clear();
  active_ = true;
  backend_->setCaption(Caption{}, font_);
  canvas_.clear();
  color_ = 15;
  mode_ = WriteMode::Copy;
  style_ = LineStyle::Solid;
  hjust_ = HJust::Left;
  vjust_ = VJust::Top;
  setViewport(0, 0, maxX(), maxY(), true);
  backend_->present();
  return true;
}

void Graph::leaveGraphics() {
  if (!active_) return;
  active_ = false;
  backend_->close();
}

void Graph::setViewport(int x1, int y1, int x2, int y2, bool clip) {
  // The corners are put in order but not cut to the screen, so code that uses them must check the
  // screen bounds too.
  vpX1_ = std::min(x1, x2);
  vpY1_ = std::min(y1, y2);
  vpX2_ = std::max(x1, x2);
  vpY2_ = std::max(y1, y2);
  clip_ = clip;
  cpX_ = 0;
  cpY_ = 0;
}

void Graph::clearViewport() {
  // Writes colour 0 whatever the write mode, since Xor with 0 would change nothing.
  for (int y = std::max(vpY1_, 0); y <= std::min(vpY2_, maxY()); ++y)
    for (int x = std::max(vpX1_, 0); x <= std::min(vpX2_, maxX()); ++x) canvas_.set(x, y, 0);
  cpX_ = 0;
  cpY_ = 0;
}

void Graph::clearDevice() {
  canvas_.clear();
  cpX_ = 0;
  cpY_ = 0;
}

void Graph::moveTo(int x, int y) {
  cpX_ = x;
  cpY_ = y;
}

void Graph::moveRel(int dx, int dy) {
  cpX_ = static_cast<int>(pin(static_cast<long long>(cpX_) + dx));
  cpY_ = static_cast<int>(pin(static_cast<long long>(cpY_) + dy));
}

void Graph::plot(long long x, long long y, uint8_t c) {
  // Both tests are needed: the viewport may reach beyond the screen, and clipping may be off. The
  // narrowing to int below relies on the second one.
  if (clip_ && (x < vpX1_ || x > vpX2_ || y < vpY1_ || y > vpY2_)) return;
  if (x < 0 || y < 0 || x > maxX() || y > maxY()) return;
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  canvas_.set(ix, iy, mode_ == WriteMode::Xor ? static_cast<uint8_t>(canvas_.at(ix, iy) ^ c) : c);
}

// Steps along the longer axis; the other coordinate is the rounded exact line. Only the steps
// inside the clip area are visited, so far-away end points cost nothing.
void Graph::drawLine(long long x1, long long y1, long long x2, long long y2) {
  // Stepping along the longer axis gives one pixel per step and leaves no gaps.
  const bool steep = std::llabs(y2 - y1) > std::llabs(x2 - x1);
  const long long a1 = steep ? y1 : x1, a2 = steep ? y2 : x2;  // major axis
  const long long b1 = steep ? x1 : y1, b2 = steep ? x2 : y2;  // minor axis
  const long long n = std::llabs(a2 - a1), step = a2 >= a1 ? 1 : -1;
  long long lo = 0, hi = steep ? maxY() : maxX();
  if (clip_) {
    lo = std::max(lo, static_cast<long long>(steep ? vpY1_ : vpX1_));
    hi = std::min(hi, static_cast<long long>(steep ? vpY2_ : vpX2_));
  }
  // Range of step indices i whose major coordinate a1 + step*i lies in [lo, hi].
  long long iFrom = step > 0 ? lo - a1 : a1 - hi, iTo = step > 0 ? hi - a1 : a1 - lo;
  // For a line from x = -1000 to 1000 on a screen 640 wide, lo = 0 and hi = 639 give steps 1000 to
  // 1639, so 640 steps are visited instead of 2001.
  iFrom = std::max(iFrom, 0LL);
  iTo = std::min(iTo, n);
  for (long long i = iFrom; i <= iTo; ++i) {
    // Steps 0 and 1 are drawn, 2 and 3 skipped. As i counts from the line's start, clipping does
    // not shift the dots.
    if (style_ == LineStyle::Dotted && (i & 2) != 0) continue;
    // A single point has n = 0 and must not reach the division. From (0, 0) to (3, 1) the rows are
    // 0, 0, 1, 1.
    const long long a = a1 + step * i, b = n == 0 ? b1 : b1 + roundDiv(i * (b2 - b1), n);
    if (steep)
      plot(b, a, color_);
    else
      plot(a, b, color_);
  }
}

void Graph::line(int x1, int y1, int x2, int y2) {
  drawLine(pin(static_cast<long long>(x1) + vpX1_), pin(static_cast<long long>(y1) + vpY1_),
           pin(static_cast<long long>(x2) + vpX1_), pin(static_cast<long long>(y2) + vpY1_));
}

void Graph::lineTo(int x, int y) {
  line(cpX_, cpY_, x, y);
  moveTo(x, y);
}

void Graph::lineRel(int dx, int dy) {
  lineTo(static_cast<int>(pin(static_cast<long long>(cpX_) + dx)),
         static_cast<int>(pin(static_cast<long long>(cpY_) + dy)));
}

void Graph::putPixel(int x, int y, int c) {
  plot(static_cast<long long>(x) + vpX1_, static_cast<long long>(y) + vpY1_, static_cast<uint8_t>(c & 15));
}

int Graph::getPixel(int x, int y) const {
  // Only the screen limits reading; pixels outside the viewport can be read even when clipping is
  // on.
  const long long ax = static_cast<long long>(x) + vpX1_, ay = static_cast<long long>(y) + vpY1_;
  if (ax < 0 || ay < 0 || ax > maxX() || ay > maxY()) return 0;
  return canvas_.at(static_cast<int>(ax), static_cast<int>(ay));
}

void Graph::circle(int x, int y, int radius) {
  if (radius < 0) return;
  const long long cx = pin(static_cast<long long>(x) + vpX1_), cy = pin(static_cast<long long>(y) + vpY1_);
  // Larger radii are drawn as 65536, which bounds the loop and the point list.
  const long long r = std::min<long long>(radius, 1 << 16);
  // Midpoint circle; the eight octants share pixels, so collect them and plot each once.
  std::vector<std::pair<long long, long long>> pts;
  // The sign of d tells whether the midpoint between the two next candidates lies inside the
  // circle; if not, py moves in by one. Radius 3 visits (0, 3), (1, 3) and (2, 2).
  long long px = 0, py = r, d = 1 - r;
  while (px <= py) {
    for (auto [u, v] : {std::pair{px, py}, std::pair{py, px}})
      for (long long sx : {-1LL, 1LL})
        for (long long sy : {-1LL, 1LL}) pts.emplace_back(cx + sx * u, cy + sy * v);
    if (d < 0) {
      d += 2 * px + 3;
    } else {
      d += 2 * (px - py) + 5;
      --py;
    }
    ++px;
  }
  // In Xor mode a pixel plotted twice would vanish. Radius 1 collects 8 points, of which 4 remain.
  std::sort(pts.begin(), pts.end());
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  for (auto [u, v] : pts) plot(u, v, color_);
}

void Graph::rectangle(int x1, int y1, int x2, int y2) {
  const int l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  line(l, t, r, t);
  if (b != t) line(l, b, r, b);
  // The horizontal sides own the corners, so the vertical ones run from t + 1 to b - 1. At a
  // height of two rows that range would be reversed and draw the corners again.
  if (b - t > 1) {
    line(l, t + 1, l, b - 1);
    if (r != l) line(r, t + 1, r, b - 1);
  }
}

int Graph::textHeight(std::string_view) const { return Font::kCell; }

int Graph::textWidth(std::string_view text) const {
  // Counts decoded characters, not bytes, so an umlaut is one cell of 8 pixels.
  return Font::kCell * static_cast<int>(decodeUtf8(text).size());
}

void Graph::outTextXY(int x, int y, std::string_view text) {
  const std::u32string cps = decodeUtf8(text);
  const long long w = Font::kCell * static_cast<long long>(cps.size()), h = Font::kCell;
  long long left = static_cast<long long>(x) + vpX1_, top = static_cast<long long>(y) + vpY1_;
  // Three characters are 24 pixels wide: Center starts 12 to the left of x, Right starts 23 to the
  // left so that the last column falls on x.
  if (hjust_ == HJust::Center) left -= w / 2;
  if (hjust_ == HJust::Right) left -= w - 1;
  if (vjust_ == VJust::Center) top -= h / 2;
  if (vjust_ == VJust::Bottom) top -= h - 1;
  left = pin(left);
  top = pin(top);
  for (size_t k = 0; k < cps.size(); ++k) {
    const Font::Glyph& g = font_.glyph(cps[k]);
    const long long cellX = left + Font::kCell * static_cast<long long>(k);
    // Only ink is plotted; the background between the strokes stays.
    for (int r = 0; r < Font::kCell; ++r)
      for (int c = 0; c < Font::kCell; ++c)
        if (g[static_cast<size_t>(r * Font::kCell + c)] != 0) plot(cellX + c, top + r, color_);
  }
}

void Graph::outText(std::string_view text) {
  outTextXY(cpX_, cpY_, text);
  if (hjust_ == HJust::Left) moveRel(textWidth(text), 0);
}

void Graph::waitingForInput(const std::string& continueHint) {
  if (!active_) return;
  backend_->waiting();
  if (!continueHint.empty()) backend_->continueHint(continueHint);
}

// Works in text mode too, but entering graphics mode replaces the caption, so set it after
// enterGraphics.
void Graph::setCaption(const Caption& caption) { backend_->setCaption(caption, font_); }

void Graph::present() {
  if (active_) backend_->present();
}

KeySource& Graph::keys() { return backend_->keys(); }

}  // namespace kit
