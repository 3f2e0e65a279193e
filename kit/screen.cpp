/*
 * Keeps the screen as an array of cells and sends a display only the differences. Cell writes,
 * whether from put, fill, scroll, restore or write, pass through putChar, which clips, maps
 * glyphs, counts changes and widens the row's dirty span; flush then compares those spans with
 * shown_, the copy of what the display has. The console position used by write is separate from
 * the hardware cursor, which setCursor can move alone.
 */
#include "kit/screen.h"

#include <algorithm>

#include "kit/cp437.h"
#include "kit/utf8.h"

namespace kit {

namespace {
bool inside(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kCols; }
// Below 32 the code page's symbols; the C1 controls (a stray byte 128..159 of a text) never reach
// the terminal.
char32_t glyph(char32_t c) {
  if (c < 32) return cp437ToUnicode(static_cast<uint8_t>(c));
  return c >= 0x80 && c < 0xA0 ? U'\uFFFD' : c;
}
}  // namespace

// invalidate also gives the dirty spans their first values; they have no initialisers.
Screen::Screen() : cells_(kRows * kCols), shown_(kRows * kCols) { invalidate(); }

// One span per row, so it can enclose unchanged cells; flush skips those.
void Screen::touch(int row, int col) {
  dirtyFrom_[row] = std::min(dirtyFrom_[row], col);
  dirtyTo_[row] = std::max(dirtyTo_[row], col);
}

void Screen::putChar(int row, int col, char32_t ch, uint8_t attr) {
  if (!inside(row, col)) return;
  Cell c{glyph(ch), attr};
  Cell& dst = cell(row, col);
  // An equal cell leaves changes_ and the dirty span alone, so redrawing the same content costs no
  // output.
  if (dst == c) return;
  dst = c;
  ++changes_;
  touch(row, col);
}

// Characters left of column 1 are consumed but not drawn: "abcd" at column -1 shows c in column 1.
void Screen::put(int row, int col, std::string_view utf8, uint8_t attr) {
  size_t pos = 0;
  while (pos < utf8.size() && col <= kCols) putChar(row, col++, nextCodePoint(utf8, pos), attr);
}

void Screen::fill(const Rect& r, char32_t ch, uint8_t attr) {
  for (int row = std::max(1, r.top); row <= std::min(kRows, r.bottom); ++row)
    for (int col = std::max(1, r.left); col <= std::min(kCols, r.right); ++col) putChar(row, col, ch, attr);
}

void Screen::setAttr(int row, int col, int count, uint8_t attr) {
  // The check comes before cell(), which indexes without one.
  for (int i = 0; i < count; ++i)
    if (inside(row, col + i)) putChar(row, col + i, cell(row, col + i).ch, attr);
}

Cell Screen::at(int row, int col) const {
  if (!inside(row, col)) return Cell{};
  return cells_[(row - 1) * kCols + (col - 1)];
}

// Rows are copied in the direction that reads each source before it is overwritten: from the top
// when moving up, from the bottom when moving down. A distance beyond the height is cut to it,
// which just blanks the rectangle.
void Screen::scroll(const Rect& r, int lines, uint8_t attr) {
  if (!r.valid() || lines == 0) return;
  int h = r.height();
  int n = std::min(std::abs(lines), h);
  if (lines > 0) {
    for (int row = r.top; row <= r.bottom - n; ++row)
      for (int col = r.left; col <= r.right; ++col) {
        Cell c = at(row + n, col);
        putChar(row, col, c.ch, c.attr);
      }
    fill({r.left, r.bottom - n + 1, r.right, r.bottom}, U' ', attr);
  } else {
    for (int row = r.bottom; row >= r.top + n; --row)
      for (int col = r.left; col <= r.right; ++col) {
        Cell c = at(row - n, col);
        putChar(row, col, c.ch, c.attr);
      }
    fill({r.left, r.top, r.right, r.top + n - 1}, U' ', attr);
  }
}

// A failed save leaves out as it was; a successful one replaces its former content.
bool Screen::save(const Rect& r, SavedRegion& out) const {
  if (failSaves || !r.valid()) return false;
  out.rect = r;
  out.cells.clear();
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col) out.cells.push_back(at(row, col));
  return true;
}

void Screen::restore(const SavedRegion& s) {
  // A default SavedRegion has a valid full-screen rectangle but no cells, so the size test makes
  // restoring it a no-op.
  if (!s.rect.valid() || s.cells.size() != static_cast<size_t>(s.rect.width() * s.rect.height())) return;
  size_t i = 0;
  for (int row = s.rect.top; row <= s.rect.bottom; ++row)
    for (int col = s.rect.left; col <= s.rect.right; ++col, ++i) putChar(row, col, s.cells[i].ch, s.cells[i].attr);
}

// Takes the column first, unlike setCursor.
void Screen::gotoXY(int col, int row) {
  curCol_ = std::clamp(col, 1, kCols);
  curRow_ = std::clamp(row, 1, kRows);
  setCursor(curRow_, curCol_);
}

// curCol_ may stand at 81 after a full row. The wrap waits for the next printable character, so 80
// characters followed by "\r\n" move down one row, not two, and filling the last row does not
// scroll yet.
void Screen::write(std::string_view utf8) {
  size_t pos = 0;
  auto newline = [&] {
    if (curRow_ == kRows) scroll({1, 1, kCols, kRows}, 1, textAttr);
    else ++curRow_;
  };
  while (pos < utf8.size()) {
    char32_t c = nextCodePoint(utf8, pos);
    switch (c) {
      // bells_ is the running total, pendingBells_ what the next flush still has to ring.
      case 7: ++bells_; ++pendingBells_; break;
      case 8: if (curCol_ > 1) --curCol_; break;
      case 10: newline(); break;
      case 13: curCol_ = 1; break;
      default:
        if (curCol_ > kCols) {
          curCol_ = 1;
          newline();
        }
        putChar(curRow_, curCol_, c, textAttr);
        ++curCol_;
    }
  }
  // A full row leaves the cursor after column 80 until the next character wraps it.
  setCursor(curRow_, std::min(curCol_, kCols));
}

void Screen::writeLine(std::string_view utf8) {
  write(utf8);
  // Both are needed, as 10 alone keeps the column.
  write("\r\n");
}

void Screen::clrScr() {
  fill({1, 1, kCols, kRows}, U' ', textAttr);
  gotoXY(1, 1);
}

void Screen::clrEol() {
  // With a wrap pending the cursor is past the row, and nothing is left to clear.
  if (curCol_ <= kCols) fill({curCol_, curRow_, kCols, curRow_}, U' ', textAttr);
}

void Screen::setCursorVisible(bool v) {
  if (v != cursorVisible_) cursorDirty_ = true;
  cursorVisible_ = v;
}

void Screen::setCursor(int row, int col) {
  if (row != hwRow_ || col != hwCol_) cursorDirty_ = true;
  hwRow_ = row;
  hwCol_ = col;
}

std::string Screen::rowText(int row) const {
  std::string out;
  for (int col = 1; col <= kCols; ++col) appendUtf8(out, at(row, col).ch);
  return out;
}

std::string Screen::textAt(int row, int col, int count) const {
  std::string out;
  for (int c = col; c < col + count && c <= kCols; ++c) appendUtf8(out, at(row, c).ch);
  return out;
}

std::string Screen::text() const {
  std::string out;
  for (int row = 1; row <= kRows; ++row) {
    std::string line = rowText(row);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  return out;
}

std::string Screen::attrText() const {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      uint8_t a = at(row, col).attr;
      // Background digit first: 0x1E gives "1E".
      out += hex[a >> 4];
      out += hex[a & 15];
    }
    out += '\n';
  }
  return out;
}

// The pointer is kept without ownership, so the display must outlive its use here or be replaced
// by nullptr first.
void Screen::setDisplay(Display* d) {
  display_ = d;
  invalidate();
}

void Screen::invalidate() {
  for (int row = 1; row <= kRows; ++row) {
    dirtyFrom_[row] = 1;
    dirtyTo_[row] = kCols;
  }
  // A marker unlike ordinary cells, so that flush finds them all different.
  std::fill(shown_.begin(), shown_.end(), Cell{U'\0', 0xFF});
  cursorDirty_ = true;
}

void Screen::flush() {
  if (display_ == nullptr) return;
  for (int row = 1; row <= kRows; ++row) {
    // A start beyond the end means an untouched row.
    if (dirtyFrom_[row] > dirtyTo_[row]) continue;
    // Send runs of cells that differ from what the display has.
    int col = dirtyFrom_[row];
    while (col <= dirtyTo_[row]) {
      size_t i = static_cast<size_t>((row - 1) * kCols + (col - 1));
      if (cells_[i] == shown_[i]) {
        ++col;
        continue;
      }
      int start = col;
      // Changes in columns 10 to 12 and 20 give the span 10 to 20 but two runs, of three cells and
      // one.
      while (col <= dirtyTo_[row] && !(cells_[(row - 1) * kCols + (col - 1)] == shown_[(row - 1) * kCols + (col - 1)])) {
        shown_[(row - 1) * kCols + (col - 1)] = cells_[(row - 1) * kCols + (col - 1)];
        ++col;
      }
      display_->drawCells(row, start, &cells_[(row - 1) * kCols + (start - 1)], col - start);
    }
    // An empty span built so that the first touch sets both ends: column 10 gives min(81, 10) and
    // max(0, 10).
    dirtyFrom_[row] = kCols + 1;
    dirtyTo_[row] = 0;
  }
  for (; pendingBells_ > 0; --pendingBells_) display_->bell();
  if (cursorDirty_) display_->setCursor(hwRow_, hwCol_, cursorVisible_);
  cursorDirty_ = false;
  display_->present();
}

}  // namespace kit
