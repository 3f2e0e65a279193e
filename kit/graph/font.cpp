/*
 * Turns characters into 8x8 ink cells with FreeType. The first glyph that is not cached triggers
 * load, which opens the font once and picks the size and baseline; glyph then renders, places and
 * caches each cell.
 */
#include "kit/graph/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace kit {

struct Font::Face {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  int baseline = 6;  // cell row of the baseline
  // The face goes before the library that owns it; the null checks cover a load that stopped
  // halfway.
  ~Face() {
    if (face != nullptr) FT_Done_Face(face);
    if (lib != nullptr) FT_Done_FreeType(lib);
  }
};

Font::Font(std::string file) : file_(std::move(file)) {}
Font::~Font() = default;

namespace {

// Rows above and below the baseline that the rendered capitals and descenders need at this size.
void inkExtent(FT_Face face, int& above, int& below) {
  above = 0;
  below = 0;
  for (char32_t c : std::u32string(U"MHgpqy")) {
    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    above = std::max(above, g->bitmap_top);
    // A bitmap of 7 rows whose top is 5 above the baseline needs 2 rows below it.
    below = std::max(below, static_cast<int>(g->bitmap.rows) - g->bitmap_top);
  }
}

}  // namespace

bool Font::load() {
  // A failed load is remembered too, so the file is tried only once.
  if (tried_) return face_ != nullptr;
  tried_ = true;
  auto f = std::make_unique<Face>();
  if (FT_Init_FreeType(&f->lib) != 0) {
    error_ = "FreeType startet nicht";
    return false;
  }
  if (FT_New_Face(f->lib, file_.c_str(), 0, &f->face) != 0) {
    error_ = "Zeichensatz nicht lesbar: " + file_;
    return false;
  }
  // The largest size whose capitals and descenders fit into the cell height.
  for (FT_UInt px = 12; px >= 4; --px) {
    FT_Set_Pixel_Sizes(f->face, 0, px);
    int above = 0, below = 0;
    inkExtent(f->face, above, below);
    if (above + below <= kCell) {
      f->baseline = above;
      break;
    }
  }
  face_ = std::move(f);
  return true;
}

// Blank cells are cached as well. The reference stays valid while the Font lives, because map
// entries do not move.
const Font::Glyph& Font::glyph(char32_t c) {
  auto it = cache_.find(c);
  if (it != cache_.end()) return it->second;
  Glyph g{};
  // load comes first because face_ is null without it. Index 0 means the font lacks c, and the
  // cell stays blank instead of showing the font's placeholder.
  if (load() && c > 32 && FT_Load_Char(face_->face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0 &&
      FT_Get_Char_Index(face_->face, c) != 0) {
    const FT_GlyphSlot s = face_->face->glyph;
    const FT_Bitmap& bm = s->bitmap;
    // The advance is in 1/64 pixel; an advance of 6 pixels leaves (8 - 6) / 2 = 1 column on the
    // left.
    const int left = (kCell - static_cast<int>(s->advance.x / 64)) / 2 + s->bitmap_left;
    const int top = face_->baseline - s->bitmap_top;
    for (int r = 0; r < static_cast<int>(bm.rows); ++r) {
      for (int col = 0; col < static_cast<int>(bm.width); ++col) {
        // One bit per pixel, leftmost in the high bit: column 10 is mask 0x20 of byte 1.
        const unsigned char byte = bm.buffer[r * bm.pitch + col / 8];
        if ((byte & (0x80 >> (col % 8))) == 0) continue;
        const int x = left + col, y = top + r;
        if (x >= 0 && x < kCell && y >= 0 && y < kCell) g[static_cast<size_t>(y * kCell + x)] = 1;
      }
    }
  }
  return cache_.emplace(c, g).first->second;
}

}  // namespace kit
