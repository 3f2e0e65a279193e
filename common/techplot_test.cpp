#include "common/techplot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace common {
namespace {

TEST(Techplot, DataFileHoldsBinCentresAndRates) {
  int16_t T[4] = {1, 2, 3, 5};
  float y[4] = {0, 100, 40, -2};
  EXPECT_EQ(TechplotDataFile("OH + Propen 298 K", T, y, 1e-3f, 1, 3, 2),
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
  EXPECT_EQ(TechplotModelFile("modellFkt zu XXXXXX^7.dec", [](float) { return 5.0f; }, 5.0f, L, 409.6f, 1),
            "modellFkt zu XXXXXX^7.dec\r\nBEGIN\r\n  0.0E-3  5.00\r\nEND\r\n");
  // One decaying component, cut off below e^-20 as the model does: t = 0, L, 2.1 L, 3.31 L, ...
  std::vector<float> ts;
  auto decay = [&](float t) {
    ts.push_back(t);
    return -300.0f * t > -20.0f ? 10.0f + 1e5f * std::exp(-300.0f * t) : 10.0f;
  };
  std::string f = TechplotModelFile("h", decay, 10.0f, L, 409.6f, 1);
  ASSERT_GE(ts.size(), 4u);
  EXPECT_FLOAT_EQ(ts[1], L);
  EXPECT_FLOAT_EQ(ts[2], 2.1f * L);
  EXPECT_FLOAT_EQ(ts[3], 3.31f * L);
  EXPECT_GT(ts.back() * 300.0f, 20.0f);
  EXPECT_EQ(lines(f), static_cast<int>(ts.size()) + 3);
  // A model that never reaches the background (rate 0) stops at the largest time.
  ts.clear();
  TechplotModelFile(
      "h",
      [&](float t) {
        ts.push_back(t);
        return 1e5f;
      },
      0, L, 409.6f, 1);
  EXPECT_LT(ts.back(), 409.6f);
  EXPECT_GE(1.1f * ts.back() + L, 409.6f);
  // Without a time scale at all the point count ends it.
  ts.clear();
  TechplotModelFile(
      "h",
      [&](float t) {
        ts.push_back(t);
        return 1.0f;
      },
      0, 0, 1e30f, 1);
  EXPECT_EQ(ts.size(), static_cast<size_t>(kMaxModelPoints));
}

// Without a heading (the multi-decay program's files) the text starts with "BEGIN"; a decay's
// bins come from its channel layout.
TEST(Techplot, FileWithoutHeadingFromARecord) {
  ChannelLayout l;
  l.rawChannels = 256;
  ComputeChannelLayout(l);
  DecayRecord r;
  r.dwellTime = 1e-6f;
  for (int i = l.firstChan; i <= l.lastChan; ++i) r.signal[static_cast<size_t>(i)] = static_cast<float>(i);
  const std::string text = TechplotDataFile(std::nullopt, l, r, 0.25f);
  EXPECT_EQ(text.substr(0, 7), "BEGIN\r\n");
  EXPECT_EQ(text.substr(text.size() - 5), "END\r\n");
  // Bin 1 is raw channel 2 (chanEnd[0] = 1): centre 1.5 us, 1 count per us times 0.25.
  EXPECT_EQ(text.substr(7, text.find('\n', 7) - 6), TechplotPoint(1.5e-6f, 1e-6f, 2.5e5f));
  EXPECT_EQ(TechplotModelFile(std::nullopt, [](float) { return 0.0f; }, 0, 1e-6f, 1, 1),
            "BEGIN\r\n" + TechplotPoint(0, 1e-6f, 0) + "END\r\n");
}

}  // namespace
}  // namespace common
