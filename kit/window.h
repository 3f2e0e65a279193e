// Framed windows: a rectangle with a frame and a header in the top frame line, its own
// attributes, the cells under it saved while it is open, and scrolling of its inside.
//
//   kit::Window w(screen, {1, 10, 80, 25}, {14, 2, 14}, " Protokoll ");
//   w.open();                 // saves what is under it, draws frame and header
//   w.scrollUp(); w.put(w.innerHeight(), 1, "line");  // a new line at the bottom
//   w.close();                // restores the screen
#pragma once
#include <string>

#include "kit/screen.h"

namespace kit {

// Frame characters: corners top-left, top-right, bottom-left, bottom-right, horizontal, vertical.
struct FrameStyle {
  char32_t tl, tr, bl, br, h, v;
};
inline constexpr FrameStyle kMenuFrame{U'╒', U'╕', U'╘', U'╛', U'═', U'│'};
inline constexpr FrameStyle kSingleFrame{U'┌', U'┐', U'└', U'┘', U'─', U'│'};
inline constexpr FrameStyle kDoubleFrame{U'╔', U'╗', U'╚', U'╝', U'═', U'║'};

struct WindowAttrs {
  uint8_t window = 7, frame = 7, header = 7;
};

// Draws a frame around r (on its border cells) with the header centred in the top line.
void drawFrame(Screen& s, const Rect& r, const FrameStyle& style, uint8_t frameAttr,
               const std::string& header = {}, uint8_t headerAttr = 7);

class Window {
 public:
  // outer: the rectangle including the frame (framed) or the window itself (not framed).
  Window(Screen& s, Rect outer, WindowAttrs attrs, std::string header = {}, bool framed = true,
         FrameStyle style = kMenuFrame);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool open();   // false when the screen under it cannot be saved
  void close();  // restores the saved cells (also done by the destructor)
  bool isOpen() const { return open_; }

  // The inside, rows and columns counted from 1 inside the frame.
  Rect inner() const;
  int innerWidth() const { return inner().width(); }
  int innerHeight() const { return inner().height(); }
  void clear();
  void put(int row, int col, std::string_view utf8);                 // window attribute
  void put(int row, int col, std::string_view utf8, uint8_t attr);
  void scrollUp(int lines = 1);
  void setHeader(const std::string& header);
  void redrawFrame();
  const WindowAttrs& attrs() const { return attrs_; }

 private:
  Screen& s_;
  Rect outer_;
  WindowAttrs attrs_;
  std::string header_;
  bool framed_;
  FrameStyle style_;
  bool open_ = false;
  SavedRegion saved_;
};

}  // namespace kit
