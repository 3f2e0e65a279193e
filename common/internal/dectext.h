// What the decay file's reader, writer and formatter share: the header's marker line and how
// names are measured and trimmed.
#pragma once
#include <algorithm>
#include <cstddef>
#include <string_view>

namespace common::dectext {

inline constexpr const char* kMarker = "ANFANG DER UEBERTRAGUNG";

// Bytes of the first n characters of s: UTF-8 sequences count as one character when s is
// valid UTF-8, otherwise (old single-byte files) every byte is a character.
inline std::size_t CharsPrefix(std::string_view s, std::size_t n) {
  std::size_t i = 0, chars = 0;
  while (i < s.size() && chars < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (len == 0 || len > 4 || i + len > s.size()) return std::min(s.size(), n);
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return std::min(s.size(), n);
    i += len;
    ++chars;
  }
  return i;
}

// Codes 0..32: trimmed off names.
inline bool Low(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace common::dectext
