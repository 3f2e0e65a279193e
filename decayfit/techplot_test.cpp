#include "decayfit/techplot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace decayfit {
namespace {

TEST(Techplot, NamesKeepTwelveCharacters) {
  struct Case { int16_t mr; std::string name, prefix; };
  const Case cases[] = {{7, "7.dec", "XXXXXX"}, {45, "45.dec", "XXXXX"}, {123, "123.dec", "XXXX"}};
  for (const Case& c : cases) {
    EXPECT_EQ(TechplotName(c.mr), c.name);
    EXPECT_EQ(DefaultTechplotPrefix(c.name), c.prefix);
    EXPECT_EQ((c.prefix + "^" + c.name).size(), 12u);
  }
}

TEST(Techplot, DirectoryFromTheSecondLineOfTheInstallationFile) {
  {
    std::ofstream("pfade.sys", std::ios::binary) << "C:\\TECHPLOT\\\r\n/home/lab/plots/\r\nmore\r\n";
    std::ofstream("pfade1.sys", std::ios::binary) << "only one line\r\n";
  }
  EXPECT_EQ(TechplotDirFrom("pfade.sys", "./"), "/home/lab/plots/");
  EXPECT_EQ(TechplotDirFrom("pfade1.sys", "./"), "./");
  EXPECT_EQ(TechplotDirFrom("missing.sys", "./"), "./");
}

TEST(Techplot, DataFileHoldsBinCentresAndRates) {
  int16_t T[4] = {1, 2, 3, 5};
  float y[4] = {0, 100, 40, -2};
  DecayView d{T, y, 1e-3f, 1, 3, 2, 2};  // the fit window does not restrict the output
  EXPECT_EQ(TechplotDataFile(d, "OH + Propen 298 K", 2),
            "OH + Propen 298 K\r\n"
            "BEGIN\r\n"
            "  1.5E-3  2.000E5\r\n"
            "  2.5E-3  80000\r\n"
            "  4.0E-3  -2000\r\n"
            "END\r\n");
}

TEST(Techplot, ModelFileStopsWhenTheModelReachesTheBackground) {
  const float L = 1e-3f;
  auto lines = [](const std::string& s) {
    int n = 0;
    for (char ch : s) n += ch == '\n';
    return n;
  };
  // All amplitudes 0: the single point at t = 0.
  EXPECT_EQ(TechplotModelFile([](float) { return 5.0f; }, 5.0f, L, 409.6f, "modellFkt zu XXXXXX^7.dec", 1),
            "modellFkt zu XXXXXX^7.dec\r\nBEGIN\r\n  0.0E-3  5.00\r\nEND\r\n");
  // One decaying component, cut off below e^-20 as the model does: t = 0, L, 2.1 L, 3.31 L, ...
  std::vector<float> ts;
  auto decay = [&](float t) {
    ts.push_back(t);
    return -300.0f * t > -20.0f ? 10.0f + 1e5f * std::exp(-300.0f * t) : 10.0f;
  };
  std::string f = TechplotModelFile(decay, 10.0f, L, 409.6f, "h", 1);
  ASSERT_GE(ts.size(), 4u);
  EXPECT_FLOAT_EQ(ts[1], L);
  EXPECT_FLOAT_EQ(ts[2], 2.1f * L);
  EXPECT_FLOAT_EQ(ts[3], 3.31f * L);
  EXPECT_GT(ts.back() * 300.0f, 20.0f);
  EXPECT_EQ(lines(f), static_cast<int>(ts.size()) + 3);
  // A model that never reaches the background (rate 0) stops at the largest time.
  ts.clear();
  TechplotModelFile(
      [&](float t) {
        ts.push_back(t);
        return 1e5f;
      },
      0, L, 409.6f, "h", 1);
  EXPECT_LT(ts.back(), 409.6f);
  EXPECT_GE(1.1f * ts.back() + L, 409.6f);
  // Without a time scale at all the point count ends it.
  ts.clear();
  TechplotModelFile(
      [&](float t) {
        ts.push_back(t);
        return 1.0f;
      },
      0, 0, 1e30f, "h", 1);
  EXPECT_EQ(ts.size(), static_cast<size_t>(kMaxModelPoints));
}

}  // namespace
}  // namespace decayfit
