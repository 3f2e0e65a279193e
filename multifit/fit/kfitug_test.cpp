#include "multifit/fit/kfitug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testsupport/decaysim.h"

namespace multifit {
namespace {

// At a distance of exactly 16 the second test sees the end already moved by one: one step.
TEST(UgCorrection, WidenFitEnd) {
  const int cases[][2] = {{61, 61}, {56, 56}, {55, 56}, {46, 47}, {45, 46}, {44, 46}, {30, 32}};
  for (const auto& c : cases) EXPECT_EQ(WidenFitEnd(c[0], 61), c[1]) << c[0];
}

struct Curve {
  Curve(long double I, long double w, long double extraBg) {
    layout.rawChannels = 4096;
    common::ComputeChannelLayout(layout);
    common::sim::SimParams p;
    p.truth[1] = I;
    p.truth[2] = w;
    p.truth[7] = extraBg;
    p.dwellTime = 2e-5f;
    p.bgRate = 2000;
    common::sim::SimulateDecay(p, layout, 3, e.decay);
    e.decay.diskNr = 1;
    e.decay.mrNr = 4;
    e.toBeFitted = true;
    e.fitFrom = 1;
    e.fitTo = 61;
    e.curveParams[kI1] = I;
    e.curveParams[kW1] = w;
  }
  common::ChannelLayout layout;
  CurveEntry e;
};

// The tail after the decay has fallen to the noise level holds the background left in the data.
TEST(UgCorrection, EstimatesTheBackgroundLeftInTheData) {
  Curve c(1e6L, 300, 150);
  const float signal20 = c.e.decay.signal[20];
  const std::string line = CorrectBackground(c.e, c.layout);
  const float ug = c.e.decay.bgRate - 2000;
  // Noise alone moves the estimate by about 20/s here; the channel that holds tcut leaves a
  // little of the decay in the tail.
  EXPECT_NEAR(ug, 150, 60) << line;
  EXPECT_EQ(line.substr(0, 16), "   1/4: ugKorr= ") << line;
  EXPECT_NE(line.find("/s, n="), std::string::npos);
  EXPECT_EQ(line.substr(line.size() - 3), "s\r\n");
  const int width = c.layout.chanEnd[20] - c.layout.chanEnd[19];
  EXPECT_NEAR(c.e.decay.signal[20], signal20 - width * ug * 2e-5f, 1e-3);
  EXPECT_TRUE(c.e.toBeFitted);
  EXPECT_LT(c.e.fitTo, 61);
  EXPECT_GT(c.e.fitTo, 1);
  // A second run estimates what is left and subtracts again.
  const float before = c.e.decay.bgRate;
  CorrectBackground(c.e, c.layout);
  EXPECT_NE(c.e.decay.bgRate, before);
  EXPECT_NEAR(c.e.decay.bgRate, before, 60);
}

// Nothing divides by zero: such a curve is left alone and no longer fitted.
TEST(UgCorrection, NotEvaluable) {
  struct Bad {
    const char* name;
    void (*spoil)(CurveEntry&);
  };
  const Bad cases[] = {
      {"no background rate", [](CurveEntry& e) { e.decay.bgRate = 0; }},
      {"negative background rate", [](CurveEntry& e) { e.decay.bgRate = -5; }},
      {"no sweeps", [](CurveEntry& e) { e.decay.sweeps = 0; }},
      {"no amplitude", [](CurveEntry& e) { e.curveParams[kI1] = 0; }},
      {"negative amplitude", [](CurveEntry& e) { e.curveParams[kI1] = -1e5L; }},
      {"rate zero", [](CurveEntry& e) { e.curveParams[kW1] = 0; }},
      {"no tail", [](CurveEntry& e) { e.curveParams[kW1] = 1; }},
  };
  for (const Bad& b : cases) {
    Curve c(1e6L, 300, 0);
    b.spoil(c.e);
    const auto signal = c.e.decay.signal;
    const float bg = c.e.decay.bgRate;
    EXPECT_EQ(CorrectBackground(c.e, c.layout), "   1/4: ugnd nicht auswertbar\r\n") << b.name;
    EXPECT_FALSE(c.e.toBeFitted) << b.name;
    EXPECT_EQ(c.e.decay.signal, signal) << b.name;
    EXPECT_EQ(c.e.decay.bgRate, bg) << b.name;
  }
}

}  // namespace
}  // namespace multifit
