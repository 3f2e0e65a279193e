/*
 * Checks the settings text in three ways: the exact bytes for default settings, a write followed
 * by a read, and reading short or damaged text. The text holds two decimals for four of the
 * constants and one for spreizung, so the round trip uses values that fit or compares with the
 * rounded figure.
 */
#include "decayfit/files/envfile.h"

#include <gtest/gtest.h>

namespace decayfit {
namespace {

TEST(EnvFile, DefaultsInTheirWidths) {
  // The number fields have widths 4, 6, 6, 6, 7 and 4 and no separators: 7.00 in six columns gets
  // two blanks, 4.0 in seven gets four.
  EXPECT_EQ(FormatEnv(EnvSettings{}), ".eft\r\n.dec\r\n.upd\r\n0.30  0.30  0.50  7.00    4.0   0\r\n");
}

TEST(EnvFile, RoundTrip) {
  EnvSettings s;
  s.protName = "heute.eft";
  s.decReadName = "m0412.dec";
  s.decWriteName = "";
  // The initialiser follows the field order of DisplayConsts, which starts with spreizung and
  // differs from the order in the file.
  s.display = {2.5f, 3 * kLn10, 1.25f, 0.4f, 0.2f};
  s.lastMr = 17;
  EnvSettings back = ParseEnv(FormatEnv(s));
  EXPECT_EQ(back.protName, s.protName);
  EXPECT_EQ(back.decReadName, s.decReadName);
  EXPECT_EQ(back.decWriteName, "");
  EXPECT_FLOAT_EQ(back.display.spreizung, 2.5f);
  EXPECT_NEAR(back.display.logRange, 6.91f, 1e-6);  // two decimals on disk
  EXPECT_FLOAT_EQ(back.display.residualNorm, 1.25f);
  EXPECT_FLOAT_EQ(back.display.residualStart, 0.4f);
  EXPECT_FLOAT_EQ(back.display.residualHalf, 0.2f);
  EXPECT_EQ(back.lastMr, 17);
}

TEST(EnvFile, ReadingIsLenient) {
  struct Case { std::string text; float spreizung; int16_t lastMr; std::string decRead; };
  // In the second case x ends the reading, so the valid 12 behind it is not taken either. In the
  // fourth the reals before the refused MR number are kept.
  const Case cases[] = {
      {"p\nd\nu\n0.3 0.3 0.5 7 2.0 12 trailing words\n", 2.0f, 12, "d"},  // LF only, rest ignored
      {"p\r\nd\r\nu\r\n0.3 0.3 0.5 7 x 12\r\n", 4.0f, 0, "d"},         // bad number keeps defaults
      {"p\r\n", 4.0f, 0, ""},                                             // short file
      {"p\nd\nu\n0.3 0.3 0.5 7 3 99999\n", 3.0f, 0, "d"},                // MR out of range
      {"p\n" + std::string(50, 'a') + "\nu\n", 4.0f, 0, std::string(40, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EnvSettings s = ParseEnv(c.text);
    EXPECT_EQ(s.protName, "p");
    EXPECT_EQ(s.decReadName, c.decRead);
    EXPECT_FLOAT_EQ(s.display.spreizung, c.spreizung) << c.text;
    EXPECT_EQ(s.lastMr, c.lastMr) << c.text;
  }
}

}  // namespace
}  // namespace decayfit
