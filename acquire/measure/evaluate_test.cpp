#include "acquire/measure/evaluate.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace acquire {
namespace {

struct Decay {
  common::ChannelLayout layout;
  common::DecayRecord rec;
  Evaluation ev;
  std::vector<uint32_t> raw = std::vector<uint32_t>(4097, 0);
  explicit Decay(float dwell, int sweeps = 1) {
    common::ComputeChannelLayout(layout);
    rec.dwellTime = dwell;
    rec.sweeps = static_cast<int16_t>(sweeps);
    ev.evalTo = static_cast<uint8_t>(layout.lastChan - kEvalEndBeforeLast);
  }
  // Compressed channels of A e^(-k t) integrated over each channel (counts per sweep).
  void Exponential(double A, double k) {
    for (int i = layout.firstChan; i <= layout.lastChan; ++i) {
      const double t0 = layout.chanEnd[i - 1] * rec.dwellTime, t1 = layout.chanEnd[i] * rec.dwellTime;
      rec.signal[i] = static_cast<float>(A / k * (std::exp(-k * t0) - std::exp(-k * t1)));
    }
  }
};

TEST(EvaluateDecay, ExactExponentialGivesItsRateAndAmplitudeForAnyWideWindow) {
  Decay d(2e-5f);  // sweep of 82 ms: 41 lifetimes at 500/s
  d.Exponential(1e5, 500);
  struct Window {
    uint8_t from, to;
  };
  for (const Window w : {Window{12, 55}, Window{0, 40}, Window{12, 30}, Window{20, 45}, Window{5, 20}, Window{30, 47}}) {
    SCOPED_TRACE(std::to_string(w.from) + ".." + std::to_string(w.to));
    d.ev.evalFrom = w.from;
    d.ev.evalTo = w.to;
    EvaluateDecay(d.layout, d.rec, d.ev);
    EXPECT_NEAR(d.ev.wAnf, 500, 1.0);
    EXPECT_NEAR(d.ev.signalAmp, 1e5, 300);
    EXPECT_EQ(d.ev.snRatio, 0);  // no background
  }
}

TEST(EvaluateDecay, ErrorCodes) {
  Decay d(2e-5f);
  for (int i = 1; i <= d.layout.lastChan; ++i)  // a flat rate: counts in proportion to the width
    d.rec.signal[i] = 100.0f * static_cast<float>(d.layout.chanEnd[i] - d.layout.chanEnd[i - 1]);
  EvaluateDecay(d.layout, d.rec, d.ev);
  EXPECT_EQ(d.ev.error, EvalError::Stalled);  // the halves balance, the iteration finds only the trivial root
  d.ev.signalAmp = 7;
  d.ev.snRatio = 3;
  d.rec.signal.fill(0);  // nothing in the window
  EvaluateDecay(d.layout, d.rec, d.ev);
  EXPECT_EQ(d.ev.error, EvalError::SumOneNotPositive);
  EXPECT_EQ(d.ev.signalAmp, 7);  // an early stop keeps the previous results
  EXPECT_EQ(d.ev.snRatio, 3);
  // Channels 12..16: the second sum takes 16 (10), the first 13 and 14 (11), then the second
  // 15 (-50): the first sum is positive, the second not.
  d.rec.signal[16] = 10;
  d.rec.signal[13] = 5;
  d.rec.signal[14] = 6;
  d.rec.signal[15] = -50;
  d.ev.evalTo = 16;
  EvaluateDecay(d.layout, d.rec, d.ev);
  EXPECT_EQ(d.ev.error, EvalError::SumTwoNotPositive);
  // Two spikes: the halves meet at the first one with a ratio of 10.
  d.rec.signal.fill(0);
  d.rec.signal[20] = 100;
  d.rec.signal[40] = 10;
  d.ev.evalTo = 55;
  EvaluateDecay(d.layout, d.rec, d.ev);
  EXPECT_EQ(d.ev.error, EvalError::HalvesUnbalanced);
  // The first sum balanced against the last channel of the window alone: the second half
  // spans one channel, too short beside the first (a rising signal).
  d.rec.signal.fill(0);
  d.rec.signal[13] = 9;
  d.rec.signal[55] = 10;
  EvaluateDecay(d.layout, d.rec, d.ev);
  EXPECT_EQ(d.ev.error, EvalError::SpansUnusable);
  // Window 0..3: the second sum takes channel 3, the first channels 1 and 2 (T1 2, T2 1 raw
  // channels, ratio 0.9); the secant steps run below zero.
  d.rec.signal.fill(0);
  d.rec.signal[1] = 9;
  d.rec.signal[3] = 10;
  d.ev.evalFrom = 0;
  d.ev.evalTo = 3;
  EvaluateDecay(d.layout, d.rec, d.ev);
  EXPECT_EQ(d.ev.error, EvalError::LeftPositiveRange);
  d.ev.evalFrom = 12;
  d.ev.evalTo = 55;
  // A NaN in the second half: its sum is not positive, which stops the evaluation before the
  // iteration could run on a ratio that is not a number.
  d.Exponential(1e5, 500);
  d.rec.signal[54] = std::nanf("");
  EvaluateDecay(d.layout, d.rec, d.ev);
  EXPECT_EQ(d.ev.error, EvalError::SumTwoNotPositive);
  // An infinite channel in each half: the ratio of the sums is not a number, the iteration
  // runs on it to the end, and the fault is found there; the amplitude is cleared.
  d.Exponential(1e5, 500);
  d.ev.signalAmp = 7;
  d.rec.signal[13] = d.rec.signal[55] = INFINITY;
  EvaluateDecay(d.layout, d.rec, d.ev);
  EXPECT_EQ(d.ev.error, EvalError::ArithmeticFault);
  EXPECT_EQ(d.ev.signalAmp, 0);
}

TEST(CompressSweeps, BackgroundFromTheLastChannel) {
  for (const double bgPerS : {300.0, 150.0}) {
    SCOPED_TRACE(bgPerS);
    Decay d(0.001f, 4);
    const int last = d.layout.lastChan;
    const int lastFrom = d.layout.chanEnd[last - 1] + 1, width = d.layout.chanEnd[last] - lastFrom + 1;
    // Four sweeps: the last channel averages bgPerS, raw channel 2 (channel 1) has 40 counts and
    // the raw channels of channel 20 have 8 each.
    const auto total = static_cast<uint32_t>(std::lround(4 * bgPerS * 0.001 * width));
    d.raw[lastFrom] = total;
    d.raw[2] = 40;
    const int w20 = d.layout.chanEnd[20] - d.layout.chanEnd[19];
    for (int k = d.layout.chanEnd[19] + 1; k <= d.layout.chanEnd[20]; ++k) d.raw[k] = 8;
    CompressSweeps(d.raw.data(), d.layout, d.rec, d.ev);
    if (bgPerS == 300.0) {
      EXPECT_NEAR(d.rec.bgRate, 300, 0.5);
      EXPECT_EQ(d.rec.signal[last], 0);  // the background channel is no data point
      // Every other channel loses width * dwell * 300 per sweep.
      EXPECT_NEAR(d.rec.signal[1], 10 - 0.3, 1e-3);
      EXPECT_NEAR(d.rec.signal[20], w20 * (2 - 0.3), 1e-2);
      EXPECT_NEAR(d.rec.signal[5], -0.3, 1e-3);
    } else {
      EXPECT_EQ(d.rec.bgRate, 0);
      EXPECT_NEAR(d.rec.signal[last], total / 4.0, 1e-3);  // kept, nothing subtracted
      EXPECT_EQ(d.rec.signal[1], 10);
      EXPECT_EQ(d.rec.signal[20], w20 * 2);
    }
    EXPECT_EQ(d.ev.signalAmp, 0);
  }
}

TEST(CompressSweeps, LogMaxRate) {
  Decay d(0.001f, 1);
  CompressSweeps(d.raw.data(), d.layout, d.rec, d.ev);
  EXPECT_EQ(d.ev.logMaxRate, -99.0f);
  d.raw[2] = 50;  // channel 1: 50 counts in 1 ms
  CompressSweeps(d.raw.data(), d.layout, d.rec, d.ev);
  EXPECT_NEAR(d.ev.logMaxRate, std::log(50000.0), 1e-4);
}

}  // namespace
}  // namespace acquire
