// The graphics mode: 16 colours on a Canvas, drawn with the classic calls and shown by a backend.
//
//   kit::Graph g(kit::makeGraphBackend(kit::readGraphSettings(), notice, writer));  // or kit::Graph g; (headless)
//   if (!g.enterGraphics()) { write(g.errorText()); return; }
//   g.setColor(kit::colour::Yellow);
//   g.moveTo(0, 0); g.lineTo(g.maxX(), g.maxY());
//   g.waitingForInput();   // right before reading keys in graphics mode
//   g.leaveGraphics();     // back to text mode
//
// Coordinates are pixels, x to the right, y downwards, measured from the top-left corner of the
// current viewport. Anything outside the clip area is dropped; any int is safe (beyond 2^29 it is
// pinned there). Drawing with Xor twice restores the pixels.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "kit/graph/backend.h"
#include "kit/graph/canvas.h"
#include "kit/graph/font.h"

namespace kit {

enum class WriteMode { Copy, Xor };
enum class LineStyle { Solid, Dotted };  // dotted: two pixels on, two off, from each line's start
enum class HJust { Left, Center, Right };
enum class VJust { Top, Center, Bottom };

inline constexpr const char* kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct GraphConfig {
  int width = 640;
  int height = 480;
  std::string fontFile = kDefaultFontFile;
};

class Graph {
 public:
  // Without a backend the graph is headless.
  explicit Graph(std::unique_ptr<GraphBackend> backend = nullptr, GraphConfig config = {});
  ~Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  // Mode. Entering clears the screen and resets colour (15), write mode (Copy), line style (Solid),
  // viewport (full screen, clipped), position (0, 0) and text justification (Left, Top).
  bool enterGraphics();         // false when graphics cannot start; errorText() says why
  void leaveGraphics();         // back to text mode (no effect when not in graphics mode)
  bool inGraphics() const { return active_; }
  std::string errorText() const { return error_; }  // empty after a successful start
  int maxX() const { return canvas_.width() - 1; }
  int maxY() const { return canvas_.height() - 1; }

  // Drawing state.
  void setColor(int c) { color_ = static_cast<uint8_t>(c & 15); }
  int color() const { return color_; }
  void setWriteMode(WriteMode m) { mode_ = m; }
  WriteMode writeMode() const { return mode_; }
  void setLineStyle(LineStyle s) { style_ = s; }
  LineStyle lineStyle() const { return style_; }
  // Viewport in screen coordinates (corners in any order); the position moves to its corner (0, 0).
  void setViewport(int x1, int y1, int x2, int y2, bool clip = true);
  void clearViewport();  // colour 0, position (0, 0)
  void clearDevice();    // whole screen colour 0, position (0, 0)

  // Position and lines. A line covers both end points.
  int getX() const { return cpX_; }
  int getY() const { return cpY_; }
  void moveTo(int x, int y);
  void moveRel(int dx, int dy);
  void line(int x1, int y1, int x2, int y2);  // position unchanged
  void lineTo(int x, int y);                  // then position = (x, y)
  void lineRel(int dx, int dy);
  void putPixel(int x, int y, int c);         // in the write mode, ignores the line style
  int getPixel(int x, int y) const;           // 0 outside the screen
  void circle(int x, int y, int radius);      // solid, every pixel once
  void rectangle(int x1, int y1, int x2, int y2);  // outline, every pixel once

  // Text in cells of textWidth("M") x textHeight("M") pixels, in the colour and write mode.
  // (x, y) is the left, centre or right column and the top, centre or bottom row of the text box.
  void setTextJustify(HJust h, VJust v) { hjust_ = h; vjust_ = v; }
  void outTextXY(int x, int y, std::string_view text);
  void outText(std::string_view text);  // at the position; Left justification advances it
  int textHeight(std::string_view text) const;
  int textWidth(std::string_view text) const;

  // Showing the picture.
  // Hands the picture to the backend before the program waits for a key; continueHint names
  // that key for a user who sees only saved pictures ("weiter mit Enter").
  void waitingForInput(const std::string& continueHint = {});
  // Text under saved pictures (program, what the axes span, what the colours show); entering
  // graphics mode clears it.
  void setCaption(const Caption& caption);
  void present();          // lets a window show the latest picture
  KeySource& keys();       // keys typed into the graphics window
  const Canvas& canvas() const { return canvas_; }
  GraphBackend& backend() { return *backend_; }
  // Without a display: pictures are files, written when the program waits or leaves graphics.
  bool savesPictures() const { return backend_->savesPictures(); }
  std::string lastPicture() const { return backend_->lastPicture(); }

 private:
  void plot(long long x, long long y, uint8_t c);  // absolute, clipped
  void drawLine(long long x1, long long y1, long long x2, long long y2);  // absolute, clipped

  std::unique_ptr<GraphBackend> backend_;
  Canvas canvas_;
  Font font_;
  bool active_ = false;
  std::string error_;
  uint8_t color_ = 15;
  WriteMode mode_ = WriteMode::Copy;
  LineStyle style_ = LineStyle::Solid;
  int vpX1_ = 0, vpY1_ = 0, vpX2_ = 0, vpY2_ = 0;
  bool clip_ = true;
  int cpX_ = 0, cpY_ = 0;
  HJust hjust_ = HJust::Left;
  VJust vjust_ = VJust::Top;
};

}  // namespace kit
