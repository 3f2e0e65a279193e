#include "kit/graph/png_backend.h"

#include <algorithm>

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kit {

namespace fs = std::filesystem;

bool writePng(const std::string& path, const Canvas& canvas, std::string& reason) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(canvas.width());
  image.height = static_cast<png_uint_32>(canvas.height());
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  uint8_t colormap[16 * 3];
  for (int c = 0; c < 16; ++c) {
    const Rgb rgb = paletteRgb(c);
    colormap[3 * c] = rgb.r;
    colormap[3 * c + 1] = rgb.g;
    colormap[3 * c + 2] = rgb.b;
  }
  if (png_image_write_to_file(&image, path.c_str(), 0, canvas.pixels().data(), canvas.width(), colormap) == 0) {
    reason = image.message;
    return false;
  }
  return true;
}

std::vector<Rgb> readPngRgb(const std::string& path, int& width, int& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<Rgb> out(static_cast<size_t>(image.width) * image.height);
  static_assert(sizeof(Rgb) == 3);
  if (png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) == 0) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return out;
}

PngBackend::PngBackend(std::string folder, NoticeSink notice)
    : folder_(folder.empty() ? std::string("plots") : std::move(folder)), notice_(std::move(notice)) {}

bool PngBackend::open(const Canvas& canvas, std::string& reason) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (!fs::is_directory(folder_, ec)) {
    reason = "Ordner für Bilder nicht anlegbar: " + folder_;
    return false;
  }
  canvas_ = &canvas;
  savedThisPicture_ = false;
  return true;
}

namespace {

// Number of a file named plotNNNN.png, or 0.
int plotNumber(const std::string& name) {
  if (name.size() < 12 || name.size() > 16 || name.compare(0, 4, "plot") != 0 ||
      name.compare(name.size() - 4, 4, ".png") != 0)
    return 0;
  int n = 0;
  for (size_t i = 4; i + 4 < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

}  // namespace

// Writes the picture unless this very picture is already on disk or the screen is blank (a
// program that only checks that graphics can start leaves no empty file); numbers continue after
// the highest file in the folder, so earlier runs are never overwritten.
void PngBackend::save() {
  if (canvas_ == nullptr || (savedThisPicture_ && canvas_->version() == savedVersion_)) return;
  const auto& px = canvas_->pixels();
  if (std::all_of(px.begin(), px.end(), [](uint8_t c) { return c == 0; })) return;
  if (next_ == 0) {
    next_ = 1;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder_, ec))
      next_ = std::max(next_, plotNumber(e.path().filename().string()) + 1);
  }
  char name[32];
  std::snprintf(name, sizeof name, "plot%04d.png", next_);
  const std::string path = (fs::path(folder_) / name).string();
  std::string reason;
  if (!writePng(path, *canvas_, reason)) {
    if (notice_) notice_("Grafik nicht gespeichert: " + path + " (" + reason + ")");
    return;
  }
  ++next_;
  savedVersion_ = canvas_->version();
  savedThisPicture_ = true;
  last_ = path;
  if (notice_) notice_("Grafik gespeichert: " + path);
}

}  // namespace kit
