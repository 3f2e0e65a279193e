/*
 * Translates PC screen colours and glyphs for terminals with fewer of them. mapAttr() splits an
 * attribute byte into its two colours, renumbers each through cgaToAnsi() and folds them when
 * fewer than 16 colours are available; asciiFallback() works separately, on characters.
 */
#include "kit/internal/colors.h"

namespace kit {

int cgaToAnsi(int cga) {
  // The two numberings swap the red and blue bits; bit 3, brightness, is carried over. CGA 14
  // gives order[6] + 8 = 11.
  static constexpr int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return order[cga & 7] + (cga & 8);
}

TermColor mapAttr(uint8_t attr, int colors) {
  int fg = cgaToAnsi(attr & 15);
  int bg = cgaToAnsi((attr >> 4) & 15);
  if (colors >= 16) return TermColor{fg, bg, false};
  // Attribute 0x6E becomes 11 on 3, which folds to 3 on 3, so the text turns black (0). Colours
  // equal before folding stay equal, so text hidden on purpose stays hidden.
  TermColor t{fg & 7, bg & 7, (fg & 8) != 0};
  // Without bright colours, equal colours would hide the text (bright on normal of the same
  // hue, such as yellow on brown): take black or white, whichever reads on the background.
  if (t.fg == t.bg && fg != bg) t.fg = (t.bg == 7 || t.bg == 3 || t.bg == 6 || t.bg == 2) ? 0 : 7;
  return t;
}

char asciiFallback(char32_t c) {
  // One character replaces one, so columns keep their places; even ß gives a single s.
  if (c < 128) return static_cast<char>(c);
  switch (c) {
    case U'ä': case U'à': case U'á': case U'â': case U'å': return 'a';
    case U'ö': case U'ò': case U'ó': case U'ô': return 'o';
    case U'ü': case U'ù': case U'ú': case U'û': return 'u';
    case U'Ä': case U'Å': return 'A';
    case U'Ö': return 'O';
    case U'Ü': return 'U';
    case U'ß': return 's';
    case U'é': case U'è': case U'ê': case U'ë': return 'e';
    case U'É': return 'E';
    case U'ç': return 'c';
    case U'Ç': return 'C';
    case U'ñ': return 'n';
    case U'µ': return 'u';
    case U'°': return 'o';
    case U'±': return '+';
    case U'←': return '<';
    case U'→': return '>';
    case U'↑': return '^';
    case U'↓': return 'v';
    case U'─': case U'┬': case U'┴': return '-';
    case U'═': case U'╤': case U'╧': case U'╦': case U'╩': return '=';
    case U'│': case U'║': case U'├': case U'┤': case U'╟': case U'╢': case U'╞': case U'╡': case U'╠': case U'╣': return '|';
    case U'┌': case U'┐': case U'└': case U'┘': case U'╒': case U'╕': case U'╘': case U'╛':
    case U'╔': case U'╗': case U'╚': case U'╝': case U'╓': case U'╖': case U'╙': case U'╜':
    case U'┼': case U'╪': case U'╫': case U'╬': return '+';
    case U'█': case U'▓': case U'■': return '#';
    case U'▒': case U'░': return ':';
    default: return '?';
  }
}

}  // namespace kit
