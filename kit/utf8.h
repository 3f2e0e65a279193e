// UTF-8 texts, the one decoder and encoder of the suite (header only, so the graphics library
// uses it without the text kit). A byte that does not begin a well-formed sequence (a stray
// continuation byte, an overlong form, a surrogate, a value beyond U+10FFFF, a sequence cut off
// by the end) stands for itself, read as Latin-1, and only that byte is used up: old single-byte
// texts keep their letters and a stray byte never swallows the text after it.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kit {

// The next code point of s from pos (pos advances; pos < s.size()).
inline char32_t nextCodePoint(std::string_view s, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = byte(pos);
  const size_t len = b < 0x80 ? 1 : b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
  if (len == 1 || len == 0 || pos + len > s.size()) {
    ++pos;
    return b;
  }
  char32_t c = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const unsigned char next = byte(pos + k);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return b;
    }
    c = (c << 6) | (next & 0x3F);
  }
  const bool shortest = len == 2 || (len == 3 && c >= 0x800) || (len == 4 && c >= 0x10000);
  if (!shortest || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
    ++pos;
    return b;
  }
  pos += len;
  return c;
}

inline std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  size_t pos = 0;
  while (pos < s.size()) out.push_back(nextCodePoint(s, pos));
  return out;
}

inline void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

inline std::string encodeUtf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) appendUtf8(out, c);
  return out;
}

// Number of characters (code points) in a UTF-8 text.
inline size_t utf8Length(std::string_view s) {
  size_t n = 0, pos = 0;
  while (pos < s.size()) {
    nextCodePoint(s, pos);
    ++n;
  }
  return n;
}

// Bytes of the first n characters of s (all of s when it has fewer): a cut there never splits
// a character.
inline size_t utf8PrefixBytes(std::string_view s, size_t n) {
  size_t pos = 0;
  for (size_t k = 0; k < n && pos < s.size(); ++k) nextCodePoint(s, pos);
  return pos;
}

}  // namespace kit
