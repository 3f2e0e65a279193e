#include "kit/utf8.h"

#include <gtest/gtest.h>

#include "kit/screen.h"

namespace kit {
namespace {

TEST(Utf8, DecodesAndPassesStrayBytesThrough) {
  EXPECT_EQ(decodeUtf8("aÄ€"), std::u32string(U"aÄ€"));
  EXPECT_EQ(decodeUtf8("\xC4x\xE2\x82"), (std::u32string{0xC4, U'x', 0xE2, 0x82}));
}

// Only well-formed sequences decode; every other byte stands for itself and uses up one byte,
// so the characters after it survive.
TEST(Utf8, MalformedSequencesGiveTheirBytes) {
  struct Case {
    const char* what;
    std::string in;
    std::u32string out;
  };
  const Case cases[] = {
      {"four bytes", "\xF0\x9F\x98\x80!", U"\U0001F600!"},
      {"largest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0xF4, 0x90, 0x80, 0x80}},
      {"overlong two bytes", "\xC0\xAF", {0xC0, 0xAF}},
      {"overlong three bytes", "\xE0\x80\xAF", {0xE0, 0x80, 0xAF}},
      {"overlong four bytes", "\xF0\x80\x80\xAF", {0xF0, 0x80, 0x80, 0xAF}},
      {"surrogate", "\xED\xA0\x80", {0xED, 0xA0, 0x80}},
      {"stray continuation", "\x80" "a", {0x80, U'a'}},
      {"lead byte before ASCII", "\xC3" "ab", {0xC3, U'a', U'b'}},
      {"old single-byte text", "\xE4hnlich", U"\u00E4hnlich"},
      {"cut off at the end", "a\xF0\x9F\x98", {U'a', 0xF0, 0x9F, 0x98}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decodeUtf8(c.in), c.out) << c.what;
    EXPECT_EQ(utf8Length(c.in), c.out.size()) << c.what;
  }
  EXPECT_EQ(encodeUtf8(U"Grafik \u00E4\u2192\U0001F600"), "Grafik \xC3\xA4\xE2\x86\x92\xF0\x9F\x98\x80");
}

// A stray Latin-1 letter shows as itself; a stray byte 128..159 would be a C1 control, which
// the terminal must not get.
TEST(Utf8, StrayBytesOnTheScreen) {
  Screen s;
  s.put(1, 1, "\xE4\x84x", 7);
  EXPECT_EQ(s.text().substr(0, 6), "\xC3\xA4\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace kit
