// A raster of 16-colour pixels, the picture of the graphics mode.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit {

// Colour numbers of the standard 16-colour palette.
namespace colour {
inline constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6, LightGray = 7,
                     DarkGray = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11, LightRed = 12,
                     LightMagenta = 13, Yellow = 14, White = 15;
}  // namespace colour

struct Rgb {
  uint8_t r, g, b;
};
// The RGB value shown for colour c (0..15).
Rgb paletteRgb(int c);

class Canvas {
 public:
  Canvas(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  // Colour at (x, y); 0 outside the raster.
  uint8_t at(int x, int y) const;
  // Sets (x, y) to c; ignored outside the raster.
  void set(int x, int y, uint8_t c);
  void clear();
  const std::vector<uint8_t>& pixels() const { return pixels_; }  // row by row
  // Grows with every change of a pixel, so a viewer can tell whether the picture is new.
  uint64_t version() const { return version_; }

 private:
  int width_, height_;
  std::vector<uint8_t> pixels_;
  uint64_t version_ = 0;
};

}  // namespace kit
