#include "tools/decexport/plotfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace decexport {
namespace {

TEST(PlotFileText, LinesAndLegendHaveTheirWidths) {
  EXPECT_EQ(pointText(0.0015f, 9.0f), "0.0015  9.0000");
  EXPECT_EQ(pointText(0.0f, 9.0f), std::string(14, ' '));  // a point at t = 0 is a gap
  EXPECT_EQ(gapText(), std::string(14, ' '));
  EXPECT_EQ(legendText(9.0f, "  3/17"), "  9.0000   3/17");
  EXPECT_EQ(legendText(3.25f, "999/999"), "  3.2500999/999");
  EXPECT_EQ(baseName(1), "decs1");
  EXPECT_EQ(baseName(10), "decs10");  // after decs9 the number goes on, not the character
}

const Row kGap{true, 0, 0};

TEST(PlotFileText, LegendFillsTheColumnsOfTheFirstLines) {
  PlotFile f(3);
  const Row a[] = {{false, 0.001f, 0.0f}, kGap};
  const Row b[] = {{false, 0.001f, 0.0f}, {false, 0.002f, -1.0f}, kGap};
  f.addCurve(a, 3.5f, "  1/7");
  f.addCurve(b, 3.0f, "  1/8");
  EXPECT_EQ(f.curves(), 2);
  EXPECT_EQ(f.lineCount(), 5);
  const std::string want =
      "0.0010  3.5000  3.5000    1/7\r\n"
      "              " "  3.0000    1/8\r\n"
      "0.0010  3.0000" "               \r\n"  // third of three placeholder lines stays blank
      "0.0020  2.0000\r\n"
      "              \r\n";
  EXPECT_EQ(f.dataText(), want);
  // The legend of curve j sits at byte 31 * (j - 1) + 14, where the plotting worksheet reads it.
  EXPECT_EQ(want.substr(31 + 14, 15), "  3.0000    1/8");
  EXPECT_EQ(f.legendFileText(), "  3.5000    1/7\r\n  3.0000    1/8\r\n");
}

TEST(PlotFileText, LegendNeverOverwritesDataNorRunsPastTheEnd) {
  PlotFile f(3);
  const Row wide[] = {{false, 12.5f, 0.0f}};  // a time of 10 s or more widens the line
  f.addCurve(wide, 4.0f, "  2/1");
  f.addCurve({}, 3.5f, "  2/2");
  f.addCurve({}, 3.0f, "  2/3");
  EXPECT_EQ(f.dataText(), "12.5000  4.0000  4.0000    2/1\r\n");
  EXPECT_EQ(f.curves(), 3);  // all three stay in the legend file
}

TEST(PlotFileText, WriteTextFileReplacesAndReportsFailure) {
  ASSERT_TRUE(writeTextFile("out.txt", "first, longer\r\n"));
  ASSERT_TRUE(writeTextFile("out.txt", "b\r\n"));
  std::ifstream in("out.txt", std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "b\r\n");
  EXPECT_FALSE(writeTextFile("no-such-dir/out.txt", "x"));
  // Whichever system call fails, the old file stays as it was.
  for (int failAt = 1; failAt <= 5; ++failAt) {
    common::FailingSysFiles fs(failAt);
    EXPECT_FALSE(writeTextFile("out.txt", "new text\r\n", fs)) << "call " << failAt;
    std::ifstream again("out.txt", std::ios::binary);
    std::stringstream kept;
    kept << again.rdbuf();
    EXPECT_EQ(kept.str(), "b\r\n") << "call " << failAt;
  }
}

}  // namespace
}  // namespace decexport
