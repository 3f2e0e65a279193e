// The 80x25 text screen: cells of a character and a CGA attribute (foreground low nibble,
// background high nibble). Rows and columns count from 1, as on the PC.
//
//   kit::Screen s;                       // blank, attribute 7
//   s.put(1, 1, "Hallo", 0x0E);          // direct write at row 1, column 1
//   s.gotoXY(1, 25); s.write("text\n");  // console text at the cursor, with wrap and scroll
//   s.flush();                           // send the changed cells to the display
//
// Characters below 32 in texts given to put() show their code page 437 glyph (27 is ←), the
// C1 controls 128..159 show as U+FFFD;
// write() treats 7 (bell), 8 (back), 10 (down a row, the column stays) and 13 (to column 1) as
// controls, as the PC's console did. A Display receives only changed cells.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

inline constexpr int kCols = 80;
inline constexpr int kRows = 25;

struct Cell {
  char32_t ch = U' ';
  uint8_t attr = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// A rectangle of the screen, corners included: left/right are columns, top/bottom rows.
struct Rect {
  int left = 1, top = 1, right = kCols, bottom = kRows;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  bool valid() const { return left >= 1 && top >= 1 && right <= kCols && bottom <= kRows && left <= right && top <= bottom; }
};

// Where the cells go: a terminal, or nothing (headless). Calls come only from Screen::flush().
class Display {
 public:
  virtual ~Display() = default;
  virtual void drawCells(int row, int col, const Cell* cells, int count) = 0;  // a run of changed cells
  virtual void setCursor(int row, int col, bool visible) = 0;
  virtual void bell() {}
  virtual void present() {}  // end of one flush
};

// The cells under a window, for restoring them when the window closes.
struct SavedRegion {
  Rect rect;
  std::vector<Cell> cells;
};

class Screen {
 public:
  Screen();

  // Direct writes (no cursor movement); text is clipped at column 80.
  void put(int row, int col, std::string_view utf8, uint8_t attr);
  void putChar(int row, int col, char32_t ch, uint8_t attr);
  void fill(const Rect& r, char32_t ch, uint8_t attr);
  void setAttr(int row, int col, int count, uint8_t attr);  // change attributes, keep characters
  Cell at(int row, int col) const;

  // Scroll the rectangle up (lines > 0) or down (lines < 0), filling with blanks in attr.
  void scroll(const Rect& r, int lines, uint8_t attr);

  // Save and restore the cells under a rectangle. save() fails (false) on an invalid rectangle,
  // or while failSaves is set (a test seam for "no room for the screen buffer").
  bool save(const Rect& r, SavedRegion& out) const;
  void restore(const SavedRegion& s);
  bool failSaves = false;

  // The console: a cursor, the text attribute, writing with line wrap and scrolling.
  void gotoXY(int col, int row);
  int whereX() const { return curCol_; }
  int whereY() const { return curRow_; }
  void write(std::string_view utf8);
  void writeLine(std::string_view utf8 = {});
  void clrScr();  // whole screen in textAttr, cursor to 1,1
  void clrEol();
  uint8_t textAttr = 7;
  int bellCount() const { return bells_; }

  // Cursor shape: visible (normal) or hidden.
  void setCursorVisible(bool v);
  bool cursorVisible() const { return cursorVisible_; }
  void setCursor(int row, int col);  // place the hardware cursor without changing the console position

  // Plain text of a row (80 characters, UTF-8) and of the whole screen (25 lines, trailing blanks cut).
  std::string rowText(int row) const;
  std::string textAt(int row, int col, int count) const;  // count cells from (row, col)
  std::string text() const;
  // Attributes as two hex digits per cell, one line per row.
  std::string attrText() const;

  // Output: cells that changed since the last flush go to the display.
  void setDisplay(Display* d);  // nullptr: headless; a new display gets the whole screen
  void flush();
  void invalidate();  // send everything at the next flush (after a terminal resize or resume)
  uint64_t changeCount() const { return changes_; }  // grows with every cell change

 private:
  Cell& cell(int row, int col) { return cells_[(row - 1) * kCols + (col - 1)]; }
  void touch(int row, int col);
  std::vector<Cell> cells_;
  std::vector<Cell> shown_;  // what the display has
  int dirtyFrom_[kRows + 1];
  int dirtyTo_[kRows + 1];
  int curRow_ = 1, curCol_ = 1;
  int hwRow_ = 1, hwCol_ = 1;
  bool cursorVisible_ = true;
  bool cursorDirty_ = true;
  int bells_ = 0;
  int pendingBells_ = 0;
  uint64_t changes_ = 0;
  Display* display_ = nullptr;
};

}  // namespace kit
