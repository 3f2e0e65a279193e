// Glyphs of a monospace TrueType font rasterised into 8x8 cells, like a classic screen font.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace kit {

class FontFace;

class Font {
 public:
  static constexpr int kCell = 8;
  using Glyph = std::array<uint8_t, kCell * kCell>;  // row by row, 1 = ink

  explicit Font(std::string file);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Loads the font on first use; false (and error()) when the file cannot be used.
  bool load();
  const std::string& error() const { return error_; }
  // The glyph of c; blank when the font is missing or has no glyph for c.
  const Glyph& glyph(char32_t c);

 private:
  std::unique_ptr<FontFace> face_;
  std::string file_;
  bool tried_ = false;
  std::string error_;
  std::map<char32_t, Glyph> cache_;
};

}  // namespace kit
