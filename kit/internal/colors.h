// CGA attributes on a terminal, and the ASCII fallback of glyphs for terminals without UTF-8.
#pragma once
#include <cstdint>

namespace kit {

// ANSI colour number (0..7, +8 for bright) of a CGA colour: CGA 1 is blue (ANSI 4), CGA 4 red (ANSI 1).
int cgaToAnsi(int cga);

struct TermColor {
  int fg = 7, bg = 0;   // ANSI colour numbers to use
  bool bold = false;    // bright foreground shown as bold (terminals with 8 colours)
  friend bool operator==(const TermColor&, const TermColor&) = default;
};

// Colours for an attribute on a terminal with `colors` colours (8, 16, 256, ...). With fewer
// than 16 colours bright foregrounds become bold, bright backgrounds their normal colour, and a
// foreground that would vanish on its background is replaced by a readable one.
TermColor mapAttr(uint8_t attr, int colors);

// A single ASCII character for a glyph (frames become + - = |, umlauts their base letter).
char asciiFallback(char32_t c);

}  // namespace kit
