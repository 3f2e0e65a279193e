// The FreeType face behind kit::Font (part of the graphics plugin).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>

#include "kit/graph/internal/graphlibs_impl.h"

namespace kit {

namespace {

// Rows above and below the baseline that the rendered capitals and descenders need at this size.
void inkExtent(FT_Face face, int& above, int& below) {
  above = 0;
  below = 0;
  for (char32_t c : std::u32string(U"MHgpqy")) {
    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    above = std::max(above, g->bitmap_top);
    below = std::max(below, static_cast<int>(g->bitmap.rows) - g->bitmap_top);
  }
}

class FreeTypeFace : public FontFace {
 public:
  ~FreeTypeFace() override {
    if (face != nullptr) FT_Done_Face(face);
    if (lib != nullptr) FT_Done_FreeType(lib);
  }
  bool render(char32_t c, Font::Glyph& g) override {
    constexpr int kCell = Font::kCell;
    if (c <= 32 || FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0 || FT_Get_Char_Index(face, c) == 0)
      return false;
    const FT_GlyphSlot s = face->glyph;
    const FT_Bitmap& bm = s->bitmap;
    const int left = (kCell - static_cast<int>(s->advance.x / 64)) / 2 + s->bitmap_left;
    const int top = baseline - s->bitmap_top;
    for (int r = 0; r < static_cast<int>(bm.rows); ++r) {
      for (int col = 0; col < static_cast<int>(bm.width); ++col) {
        const unsigned char byte = bm.buffer[r * bm.pitch + col / 8];
        if ((byte & (0x80 >> (col % 8))) == 0) continue;
        const int x = left + col, y = top + r;
        if (x >= 0 && x < kCell && y >= 0 && y < kCell) g[static_cast<size_t>(y * kCell + x)] = 1;
      }
    }
    return true;
  }

  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  int baseline = 6;  // cell row of the baseline
};

}  // namespace

std::unique_ptr<FontFace> openFreeTypeFace(const std::string& file, std::string& error) {
  auto f = std::make_unique<FreeTypeFace>();
  if (FT_Init_FreeType(&f->lib) != 0) {
    error = "FreeType startet nicht";
    return nullptr;
  }
  if (FT_New_Face(f->lib, file.c_str(), 0, &f->face) != 0) {
    error = "Zeichensatz nicht lesbar: " + file;
    return nullptr;
  }
  // The largest size whose capitals and descenders fit into the cell height.
  for (FT_UInt px = 12; px >= 4; --px) {
    FT_Set_Pixel_Sizes(f->face, 0, px);
    int above = 0, below = 0;
    inkExtent(f->face, above, below);
    if (above + below <= Font::kCell) {
      f->baseline = above;
      break;
    }
  }
  return f;
}

}  // namespace kit
