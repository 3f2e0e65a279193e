/*
 * Checks the table lines byte for byte, blanks and line ends included. Record and Values supply
 * the input, in which only cScav and the three amplitudes vary, so each case shows which fields
 * these switch on or off.
 */
#include "decayfit/files/tables.h"

#include <gtest/gtest.h>

namespace decayfit {
namespace {

common::DecayRecord Record(float cScav) {
  common::DecayRecord r;
  r.diskNr = 3;
  r.mrNr = 17;
  r.cReakt = 2.5e12f;
  r.TZelle = 298.2f;
  r.cScav = cScav;
  return r;
}

FitValues Values(long double I1, long double I2, long double I3) {
  FitValues v;
  // Index 0 is filler, so the amplitudes land at 1, 3 and 5, each followed by its rate.
  v.p = {0, I1, 300.5L, I2, 25.25L, I3, 800, 12};
  v.sigma = {0, 1500, 2.5L, 900, 0.8L, 300, 40, 0.5L};
  return v;
}

TEST(Tables, WahnLines) {
  struct Case { const char* name; float cScav; FitValues v; std::string want; };
  // Printed errors carry an added 0.01: 2.5 becomes 2.510 and 40 becomes 40.01. The last case has
  // a third component but no second line, because 1e8 is exact as a float and the comparison is
  // strict.
  const Case cases[] = {
      {"all components, second line", 5e13f, Values(2e5L, 5e4L, -1e4L),
       "  3  17 2.5000E+12 298.2 300.500  2.510, 25.250 0.810,  4.00  0.11,  5.0000E+13\r\n"
       "                         800.0  40.01, -20.00   0.46\r\n"},
      {"no first component", 0, Values(0, 5e4L, 0),
       "  3  17 2.5000E+12 298.2   , , 25.250 0.810,   , , 0.0000E+00\r\n"},
      {"second line without component 3", 1e9f, Values(2e5L, 0, 0),
       "  3  17 2.5000E+12 298.2 300.500  2.510,   , ,   , , 1.0000E+09\r\n"
       "                        , , , ,\r\n"},
      {"scavenger at 1e8 gives one line", 1e8f, Values(2e5L, 0, -1e4L),
       "  3  17 2.5000E+12 298.2 300.500  2.510,   , ,   , , 1.0000E+08\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(WahnLines(Record(c.cScav), c.v), c.want) << c.name;
}

TEST(Tables, TplLineAndProtocolHeading) {
  EXPECT_EQ(TplLine(Record(0), Values(2e5L, 0, 0)), "  2.50  300.5\r\n");
  // The day is padded with a blank, the month with a zero.
  EXPECT_EQ(ProtocolHeading(5, 3, 2026), "\r\nnew session,  5/03/2026\r\n");
  EXPECT_EQ(ProtocolHeading(22, 12, 2026), "\r\nnew session, 22/12/2026\r\n");
}

}  // namespace
}  // namespace decayfit
