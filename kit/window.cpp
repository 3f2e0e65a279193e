/*
 * Draws framed windows on a shared Screen and puts back what they covered. open saves the cells of
 * the outer rectangle before it fills and frames them, and close restores them, also from the
 * destructor. Text and scrolling work on the inner rectangle, so they leave the frame alone. The
 * Screen is held by reference and must outlive the window.
 */
#include "kit/window.h"

#include <algorithm>

#include "kit/utf8.h"

namespace kit {

void drawFrame(Screen& s, const Rect& r, const FrameStyle& st, uint8_t frameAttr, const std::string& header,
               uint8_t headerAttr) {
  s.putChar(r.top, r.left, st.tl, frameAttr);
  s.putChar(r.top, r.right, st.tr, frameAttr);
  s.putChar(r.bottom, r.left, st.bl, frameAttr);
  s.putChar(r.bottom, r.right, st.br, frameAttr);
  for (int c = r.left + 1; c < r.right; ++c) {
    s.putChar(r.top, c, st.h, frameAttr);
    s.putChar(r.bottom, c, st.h, frameAttr);
  }
  for (int row = r.top + 1; row < r.bottom; ++row) {
    s.putChar(row, r.left, st.v, frameAttr);
    s.putChar(row, r.right, st.v, frameAttr);
  }
  if (!header.empty()) {
    std::u32string h = decodeUtf8(header);
    int room = r.width() - 2;
    // A frame one cell wide makes room -1, which as an unsigned size would be huge.
    if (static_cast<int>(h.size()) > room) h.resize(static_cast<size_t>(std::max(room, 0)));
    // " Protokoll " has 11 characters; in a frame 80 wide from column 1 it starts at 1 + 1 + (78 -
    // 11) / 2 = 35.
    int col = r.left + 1 + (room - static_cast<int>(h.size())) / 2;
    for (char32_t c : h) s.putChar(r.top, col++, c, headerAttr);
  }
}

Window::Window(Screen& s, Rect outer, WindowAttrs attrs, std::string header, bool framed, FrameStyle style)
    : s_(s), outer_(outer), attrs_(attrs), header_(std::move(header)), framed_(framed), style_(style) {}

Window::~Window() { close(); }

bool Window::open() {
  // Saving again would replace the covered cells in saved_ with the window's own.
  if (open_) return true;
  if (!s_.save(outer_, saved_)) return false;
  open_ = true;
  s_.fill(outer_, U' ', attrs_.window);
  redrawFrame();
  return true;
}

void Window::close() {
  if (!open_) return;
  s_.restore(saved_);
  open_ = false;
}

Rect Window::inner() const {
  if (!framed_) return outer_;
  return Rect{outer_.left + 1, outer_.top + 1, outer_.right - 1, outer_.bottom - 1};
}

void Window::clear() { s_.fill(inner(), U' ', attrs_.window); }

void Window::put(int row, int col, std::string_view utf8) { put(row, col, utf8, attrs_.window); }

void Window::put(int row, int col, std::string_view utf8, uint8_t attr) {
  Rect in = inner();
  if (row < 1 || row > in.height() || col < 1 || col > in.width()) return;
  std::u32string t = decodeUtf8(utf8);
  // With 78 columns inside, text at column 76 has room for 3 characters.
  int room = in.width() - col + 1;
  if (static_cast<int>(t.size()) > room) t.resize(static_cast<size_t>(room));
  int c = in.left + col - 1;
  for (char32_t ch : t) s_.putChar(in.top + row - 1, c++, ch, attr);
}

void Window::scrollUp(int lines) { s_.scroll(inner(), lines, attrs_.window); }

void Window::setHeader(const std::string& header) {
  header_ = header;
  // Before open only the text is stored; open then draws it.
  if (open_) redrawFrame();
}

void Window::redrawFrame() {
  if (framed_) drawFrame(s_, outer_, style_, attrs_.frame, header_, attrs_.header);
}

}  // namespace kit
