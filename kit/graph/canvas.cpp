/*
 * Keeps one colour number per byte, row by row, and checks the bounds on each access, so callers
 * may pass any coordinates.
 */
#include "kit/graph/canvas.h"

namespace kit {

Rgb paletteRgb(int c) {
  static constexpr Rgb table[16] = {
      {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},  {170, 0, 0},     {170, 0, 170},
      {170, 85, 0},    {170, 170, 170}, {85, 85, 85},    {85, 85, 255},  {85, 255, 85},   {85, 255, 255},
      {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255}};
  return table[c & 15];
}

// A size of 0 or less becomes 1, so the raster has at least one pixel.
Canvas::Canvas(int width, int height)
    : width_(width > 0 ? width : 1),
      height_(height > 0 ? height : 1),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0) {}

uint8_t Canvas::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

void Canvas::set(int x, int y, uint8_t c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t& p = pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
  // Writing the colour already there leaves the version alone, so it does not look like a new
  // picture.
  if (p != c) {
    p = c;
    ++version_;
  }
}

void Canvas::clear() {
  for (uint8_t& p : pixels_) p = 0;
  // Counts once per wipe, even if the raster was blank.
  ++version_;
}

}  // namespace kit
