// Characters of the PC text screen: code page 437 bytes and their Unicode glyphs, and UTF-8.
// Keys carry code page 437 bytes (as on the PC); texts in the programs are UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

// Glyph of a code page 437 byte; 0..31 are the screen's symbol glyphs (26 is →, 27 is ←).
char32_t cp437ToUnicode(uint8_t b);
// Code page 437 byte of a glyph, or -1 when the code page has none.
int unicodeToCp437(char32_t c);

// UTF-8 decoding: the next code point of s from pos (pos advances); malformed bytes give U+FFFD.
char32_t nextCodePoint(std::string_view s, size_t& pos);
std::u32string decodeUtf8(std::string_view s);
void appendUtf8(std::string& out, char32_t c);
std::string encodeUtf8(std::u32string_view s);
// Number of characters (code points) in a UTF-8 text.
size_t utf8Length(std::string_view s);

}  // namespace kit
