#include "multifit/core/files.h"

#include <gtest/gtest.h>

#include <cmath>

namespace multifit {
namespace {

std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

TEST(PtEnv, TwoRecordsOfFourLittleEndianSingles) {
  PtWindows w;
  const std::string bytes = FormatPtEnv(w);
  ASSERT_EQ(bytes.size(), 32u);
  // 1.4, 6.7, 230, 440 | 96, 104, 298, 305 as IEEE singles, least significant byte first.
  EXPECT_EQ(Hex(bytes),
            "3333b33f"  "6666d640"  "00006643"  "0000dc43"
            "0000c042"  "0000d042"  "00009543"  "00809843");
  PtWindows back;
  back.selection.pLow = 1;
  back.overview.lnHigh = 1;
  EXPECT_EQ(ParsePtEnv(bytes, back), "");
  EXPECT_EQ(FormatPtEnv(back), bytes);
}

TEST(PtEnv, ShortFileKeepsWhatItDoesNotHold) {
  PtWindows w;
  w.selection.pLow = 10;
  w.overview.lnLow = 2;
  PtWindows back;
  const std::string bytes = FormatPtEnv(w).substr(0, 18);  // overview whole, selection missing
  EXPECT_NE(ParsePtEnv(bytes, back), "");
  EXPECT_EQ(back.overview.lnLow, 2.0f);
  EXPECT_EQ(back.selection.pLow, 96.0f);
}

TEST(EnvFile, RoundTripAndLayout) {
  EnvSettings s;
  EXPECT_EQ(FormatEnv(s),
            "phe_o2.dec\r\nphe_o2.dmp\r\nphe_o2.pkt\r\n"
            " 1.2000000000000000E+01  6.0000000000000000E+00  1.0000000000000000E+00  2.0000000000000000E+00\r\n");
  s.decReadName = "lauf 7.dec";
  s.dumpName = "/tmp/x y.dmp";
  s.startPointName = "b.pkt";
  s.display = {1.0f / 3, 7.25f, -0.5f, 1e-30f};
  EnvSettings back;
  EXPECT_EQ(ParseEnv(FormatEnv(s), back), "");
  EXPECT_EQ(back.decReadName, s.decReadName);
  EXPECT_EQ(back.dumpName, s.dumpName);
  EXPECT_EQ(back.startPointName, s.startPointName);
  EXPECT_EQ(back.display.spreizung, s.display.spreizung);
  EXPECT_EQ(back.display.bandRange, s.display.bandRange);
  EXPECT_EQ(back.display.curveOffset, s.display.curveOffset);
  EXPECT_EQ(back.display.logRange, s.display.logRange);
}

TEST(EnvFile, WhatCannotBeReadKeepsItsDefault) {
  struct Case { std::string text; bool ok; std::string dump; float logRange, spreizung; };
  const Case cases[] = {
      {"a.dec\nb.dmp\nc.pkt\n3 4 5 6\n", true, "b.dmp", 3, 6},            // LF line ends, free format
      {"a.dec\r\nb.dmp\r\n", false, "b.dmp", 12, 2},                      // lines missing
      {"a.dec\r\nb.dmp\r\nc.pkt\r\n3 x 5 6\r\n", false, "b.dmp", 3, 2},   // stops at the bad number
      {"a.dec\r\nb.dmp\r\nc.pkt\r\n3 4 nan 6\r\n", false, "b.dmp", 3, 2},
      {"", false, "phe_o2.dmp", 12, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EnvSettings s;
    EXPECT_EQ(ParseEnv(c.text, s).empty(), c.ok) << c.text;
    EXPECT_EQ(s.dumpName, c.dump) << c.text;
    EXPECT_EQ(s.display.logRange, c.logRange) << c.text;
    EXPECT_EQ(s.display.spreizung, c.spreizung) << c.text;
  }
  // A long name is taken whole, never cut into the name of another file; one longer than a
  // name can be is refused and keeps the default.
  EnvSettings s;
  ParseEnv(std::string(60, 'd') + "\r\n" + std::string(300, 'm') + "\r\n", s);
  EXPECT_EQ(s.decReadName, std::string(60, 'd'));
  EXPECT_EQ(s.dumpName, std::string(300, 'm'));
  EnvSettings t;
  EXPECT_EQ(ParseEnv(std::string(5000, 'd') + "\r\n", t), "Zeile 1 länger als 4096 Bytes");
  EXPECT_EQ(t.decReadName, "phe_o2.dec");
}

TEST(StartPoint, RoundTripKeepsAtLeastFourteenDigitsAndTheFlags) {
  StartPoint p;
  p.rate = {0, 4.123456789012345L, 2.2e-11L / 3, -1e-13L, 1e-6L / 7, 33333, 2e-14L, 0};
  p.kFree = {false, true, false, true, false, true, false, true, true, true};
  const std::string text = FormatStartPoint(p);
  EXPECT_EQ(text.substr(text.size() - 8), "f f f ff");  // flags 1..8, no line end
  EXPECT_EQ(text.find("\r\n"), 3 * 24 - 1);             // three fields of 23 and two blanks
  StartPoint back;
  back.kFree.fill(false);
  EXPECT_EQ(ParseStartPoint(text, back), "");
  for (int k = 1; k <= 7; ++k) {
    const long double want = p.rate[static_cast<size_t>(k)], got = back.rate[static_cast<size_t>(k)];
    EXPECT_LE(std::fabs(got - want), std::fabs(want) * 1e-15L) << k;
  }
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(back.kFree[static_cast<size_t>(k)], p.kFree[static_cast<size_t>(k)]) << k;
  EXPECT_FALSE(back.kFree[9]);  // the file ends after flag 8: ug fixed
  EXPECT_TRUE(ParseStartPoint(text + "f", back).empty());
  EXPECT_TRUE(back.kFree[9]);  // a ninth "f" frees ug
}

TEST(StartPoint, ShortAndBadFiles) {
  const StartPoint defaults;
  StartPoint p;
  // A short flag line: the missing flags read as fixed.
  EXPECT_EQ(ParseStartPoint("1 2e-11 3e-13\n4e-13 5 6e-14 7e-14\nf", p), "");
  EXPECT_EQ(p.rate[7], 7e-14L);
  EXPECT_TRUE(p.kFree[1]);
  EXPECT_FALSE(p.kFree[2]);
  // A value that cannot be read: those before it are taken, the rest and the flags are defaults.
  p = StartPoint{};
  EXPECT_NE(ParseStartPoint("1 2e-11 3e-13\n4e-13 x 6 7\nffffffff", p), "");
  EXPECT_EQ(p.rate[4], 4e-13L);
  EXPECT_EQ(p.rate[5], defaults.rate[5]);
  EXPECT_EQ(p.rate[7], defaults.rate[7]);
  EXPECT_EQ(p.kFree, defaults.kFree);
  p = StartPoint{};
  EXPECT_NE(ParseStartPoint("1 3e-11\n", p), "");  // line 1 too short
  EXPECT_EQ(p.rate[2], 3e-11L);
  EXPECT_EQ(p.rate[3], defaults.rate[3]);
}

// Values outside the ranges the start-value screen accepts (read as long doubles, 1e4000 is a
// number) keep their defaults and are named; the others and the flags are taken.
TEST(StartPoint, ValuesOutsideTheScreenRangesKeepTheirDefaults) {
  const StartPoint defaults;
  StartPoint p;
  EXPECT_EQ(ParseStartPoint("1e300 2e-11 -1e-12\n1e4000 33333 1e-9 -2e-12\nff", p),
            "a0 = 1e+300 ausserhalb -99..999; K23 = 1e+4000 ausserhalb 0..1e-06; dR = -2e-12 ausserhalb -1e-12..1e-09");
  EXPECT_EQ(p.rate[1], defaults.rate[1]);
  EXPECT_EQ(p.rate[2], 2e-11L);
  EXPECT_EQ(p.rate[3], -1e-12L);  // the bounds themselves are inside
  EXPECT_EQ(p.rate[4], defaults.rate[4]);
  EXPECT_EQ(p.rate[5], 33333);
  EXPECT_EQ(p.rate[7], defaults.rate[7]);
  EXPECT_TRUE(p.kFree[2]);
  EXPECT_FALSE(p.kFree[3]);
  // Also when a later value cannot be read; and a 0 byte makes no number of what precedes it.
  p = StartPoint{};
  EXPECT_EQ(ParseStartPoint("4 2e-11 0\n2e713 8*0 0 0\n", p), "Wert 5 in Zeile 2 nicht lesbar; K23 = 2e+713 ausserhalb 0..1e-06");
  EXPECT_EQ(p.rate[4], defaults.rate[4]);
  p = StartPoint{};
  EXPECT_EQ(ParseStartPoint(std::string("4 2e-11 9\0\n", 12), p), "Wert 3 in Zeile 1 nicht lesbar");
}

}  // namespace
}  // namespace multifit
