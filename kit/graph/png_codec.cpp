// libpng behind the PNG pictures (part of the graphics plugin).
#include <png.h>

#include <cstring>

#include "kit/graph/internal/graphlibs_impl.h"

namespace kit {

std::string encodePngWithLib(const Canvas& canvas, std::string& reason) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(canvas.width());
  image.height = static_cast<png_uint_32>(canvas.height());
  image.format = PNG_FORMAT_RGB_COLORMAP;
  // Canvas bytes go to libpng unchanged as indices into the table below, so each must be under 16.
  image.colormap_entries = 16;
  uint8_t colormap[16 * 3];
  for (int c = 0; c < 16; ++c) {
    const Rgb rgb = paletteRgb(c);
    colormap[3 * c] = rgb.r;
    colormap[3 * c + 1] = rgb.g;
    colormap[3 * c + 2] = rgb.b;
  }
  // First the size, then the image into a buffer of that size.
  png_alloc_size_t size = 0;
  std::string bytes;
  // A null buffer makes libpng report the size without storing anything. The stride equals the
  // width because the canvas holds one byte per pixel without padding.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, canvas.pixels().data(), canvas.width(), colormap) != 0) {
    bytes.resize(size);
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, canvas.pixels().data(), canvas.width(), colormap) != 0) {
      bytes.resize(size);
      return bytes;
    }
  }
  reason = image.message;
  png_image_free(&image);
  return {};
}

std::vector<Rgb> readPngRgbWithLib(const std::string& path, int& width, int& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // This reads only the header, which gives the dimensions needed to size the buffer; the pixels
  // follow in png_image_finish_read.
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<Rgb> out(static_cast<size_t>(image.width) * image.height);
  // libpng writes three bytes per pixel straight into the vector, so Rgb must have no padding.
  static_assert(sizeof(Rgb) == 3);
  if (png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) == 0) return {};
  // Set only on success; a failed read leaves the caller's values alone.
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return out;
}

}  // namespace kit
