// Characters of the PC text screen: code page 437 bytes and their Unicode glyphs. Keys carry
// code page 437 bytes (as on the PC); texts in the programs are UTF-8 (kit/utf8.h).
#pragma once
#include <cstdint>

#include "kit/utf8.h"  // the texts' decoder comes with the code page

namespace kit {

// Glyph of a code page 437 byte; 0..31 are the screen's symbol glyphs (26 is →, 27 is ←).
char32_t cp437ToUnicode(uint8_t b);
// Code page 437 byte of a glyph, or -1 when the code page has none.
int unicodeToCp437(char32_t c);

}  // namespace kit
