/*
 * Writes a canvas as numbered PNG files, with any caption laid out in a strip below a copy of the
 * picture. Encoding and decoding go through the object loadGraphLibs returns, and the bytes leave
 * through the injected writer. PngBackend keeps only a pointer to the canvas given to open(), so
 * that canvas must outlive its use. save() compares canvas versions to skip a picture already
 * written, and the flag it leaves tells continueHint() whether to speak.
 */
#include "kit/graph/png_backend.h"

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "kit/graph/internal/graphlibs.h"
#include "kit/utf8.h"

namespace kit {

namespace fs = std::filesystem;

std::string encodePng(const Canvas& canvas, std::string& reason) {
  GraphLibs* libs = loadGraphLibs(reason);
  return libs != nullptr ? libs->encodePng(canvas, reason) : std::string();
}

// When the library does not load, the reason is dropped, the result is empty and width and height
// keep the caller's values.
std::vector<Rgb> readPngRgb(const std::string& path, int& width, int& height) {
  std::string reason;
  GraphLibs* libs = loadGraphLibs(reason);
  return libs != nullptr ? libs->readPngRgb(path, width, height) : std::vector<Rgb>{};
}

namespace {

constexpr int kRow = Font::kCell + 2;  // one caption row: a glyph and two pixels of space
constexpr int kMargin = 4;

void drawText(Canvas& out, int x, int y, const std::u32string& text, Font& font, uint8_t colour) {
  for (char32_t c : text) {
    if (x + Font::kCell > out.width()) return;
    const Font::Glyph& g = font.glyph(c);
    for (int r = 0; r < Font::kCell; ++r)
      for (int col = 0; col < Font::kCell; ++col)
        if (g[static_cast<size_t>(r * Font::kCell + col)] != 0) out.set(x + col, y + r, colour);
    x += Font::kCell;
  }
}

// The rows of a caption line in `width` glyphs: broken at the last blank that fits, a word
// wider than a row cut at the row's end.
std::vector<std::u32string> wrapped(const std::u32string& line, size_t width) {
  std::vector<std::u32string> rows;
  std::u32string rest = line;
  while (rest.size() > width) {
    // The search starts at index width, one past the last glyph that fits, because a blank there
    // is dropped anyway: with width 9, "abc defgh ijk" is cut at 9 into "abc defgh" and "ijk".
    size_t cut = rest.rfind(U' ', width);
    // A blank at index 0 does not count, as cutting there would only produce an empty row.
    const bool atBlank = cut != std::u32string::npos && cut > 0;
    if (!atBlank) cut = width;
    rows.push_back(rest.substr(0, cut));
    rest.erase(0, atBlank ? cut + 1 : cut);
  }
  rows.push_back(rest);
  return rows;
}

}  // namespace

Canvas withCaption(const Canvas& canvas, const Caption& caption, Font& font) {
  if (caption.empty()) return canvas;
  const int w = canvas.width();
  // Lay the legend out first: entries side by side, a new row when one would not fit.
  constexpr int kSwatch = 16, kGap = 6;
  struct Placed {
    int row, x;
    const Caption::Swatch* s;
  };
  std::vector<std::u32string> lines;
  // At least 1, because wrapped() would never shorten its text with a width of 0. A canvas 80 wide
  // gives (80 - 8) / 8 = 9.
  const size_t perRow = static_cast<size_t>(std::max(1, (w - 2 * kMargin) / Font::kCell));
  for (const std::string& l : caption.lines)
    for (std::u32string& r : wrapped(decodeUtf8(l), perRow)) lines.push_back(std::move(r));
  std::vector<Placed> legend;
  int row = static_cast<int>(lines.size()), x = kMargin;
  for (const Caption::Swatch& s : caption.legend) {
    const int need = kSwatch + kGap + Font::kCell * static_cast<int>(decodeUtf8(s.label).size());
    // The first entry of a row stays even when too wide, and drawText cuts its label. At width
    // 320, labels of 3 and 4 glyphs move x to 66 and 136; one of 30 glyphs needs 262, would end at
    // 398, past 316, and starts a new row.
    if (x > kMargin && x + need > w - kMargin) {
      ++row;
      x = kMargin;
    }
    legend.push_back({row, x, &s});
    x += need + 2 * Font::kCell;
  }
  // With a legend, row is the index of its last row, so the count is one more; without one it
  // already equals the number of text rows.
  const int rows = row + (caption.legend.empty() ? 0 : 1);
  Canvas out(w, canvas.height() + 2 * kMargin + rows * kRow);
  for (int y = 0; y < canvas.height(); ++y)
    for (int cx = 0; cx < w; ++cx) out.set(cx, y, canvas.at(cx, y));
  for (int cx = 0; cx < w; ++cx) out.set(cx, canvas.height(), colour::DarkGray);
  const int top = canvas.height() + kMargin;
  for (size_t i = 0; i < lines.size(); ++i)
    drawText(out, kMargin, top + static_cast<int>(i) * kRow, lines[i], font, colour::LightGray);
  for (const Placed& p : legend) {
    const int y = top + p.row * kRow;
    for (int dx = 0; dx < kSwatch; ++dx)
      if (!p.s->dotted || dx % 4 < 2)
        for (int dy = 3; dy <= 4; ++dy) out.set(p.x + dx, y + dy, static_cast<uint8_t>(p.s->colour & 15));
    drawText(out, p.x + kSwatch + kGap, y, decodeUtf8(p.s->label), font, colour::LightGray);
  }
  return out;
}

PngBackend::PngBackend(std::string folder, NoticeSink notice, FileWriter writer)
    : folder_(folder.empty() ? std::string("plots") : std::move(folder)),
      notice_(std::move(notice)),
      writer_(std::move(writer)) {}

bool PngBackend::open(const Canvas& canvas, std::string& reason) {
  std::error_code ec;
  // The error code keeps this from throwing, but the directory test below decides: an existing
  // folder passes, a plain file of that name fails.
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
  justSaved_ = false;
  if (canvas_ == nullptr || (savedThisPicture_ && canvas_->version() == savedVersion_)) return;
  const auto& px = canvas_->pixels();
  if (std::all_of(px.begin(), px.end(), [](uint8_t c) { return c == 0; })) return;
  // The folder is scanned once, before the first write: with plot0007.png as the highest file, the
  // next number is 8.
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
  const std::string png = caption_.empty() || font_ == nullptr ? encodePng(*canvas_, reason)
                                                               : encodePng(withCaption(*canvas_, caption_, *font_), reason);
  bool ok = !png.empty();
  if (ok && !writer_) {
    reason = "no file writer";
    ok = false;
  }
  if (ok) ok = writer_(path, png, &reason);
  if (!ok) {
    if (notice_) notice_("Grafik nicht gespeichert: " + path + " (" + reason + ")");
    return;
  }
  // Reached only after a successful write, so a refused picture keeps its number and the next
  // save() tries again.
  ++next_;
  savedVersion_ = canvas_->version();
  savedThisPicture_ = true;
  last_ = path;
  justSaved_ = true;
  if (notice_) notice_("Grafik gespeichert: " + path);
}

void PngBackend::continueHint(const std::string& hint) {
  if (justSaved_ && notice_) notice_(hint);
  justSaved_ = false;
}

}  // namespace kit
