// Processing of the summed sweeps of a measurement: compression of the scaler's raw channels
// into the decay's channels with background subtraction, and the on-line mono-exponential
// evaluation from two partial sums of equal size.
//
//   acquire::Evaluation ev;                       // window, results
//   ev.evalTo = layout.lastChan - acquire::kEvalEndBeforeLast;
//   acquire::CompressSweeps(raw, layout, rec, ev); // raw[k]: summed count of raw channel k
//   acquire::EvaluateDecay(layout, rec, ev);       // ev.wAnf: the rate, unless ev.error says why none
#pragma once
#include <cstdint>

#include "common/decfile.h"

namespace acquire {

// Why an evaluation gave no rate. The page and the plot show the number in place of the rate.
enum class EvalError : uint16_t {
  None = 0,
  SumOneNotPositive = 10002,
  SumTwoNotPositive = 10003,
  HalvesUnbalanced = 10004,
  SpansUnusable = 10005,
  LeftPositiveRange = 10006,
  Stalled = 10007,
  ArithmeticFault = 10008,
};
inline constexpr float kMinBackgroundPerS = 200;  // below: the lamp is taken as off, nothing subtracted
inline constexpr float kNoLogRate = -99;  // logMaxRate when no channel reaches 10 counts/s

// Where a run's evaluation window starts and ends until the keys a and e move it.
inline constexpr uint8_t kEvalFromAtStart = 12;
inline constexpr int kEvalEndBeforeLast = 6;  // channels between the window's end and the last one

struct Evaluation {
  uint8_t evalFrom = kEvalFromAtStart, evalTo = 55;  // window in compressed channels
  EvalError error = EvalError::None;  // of the last evaluation
  float wAnf = 0;        // decay rate (1/s); 0 after an error
  float signalAmp = 0;   // signal rate at t = 0 (counts/s per sweep)
  float snRatio = 0;     // signal to noise for 1 s of measuring; 0 without background
  float logMaxRate = kNoLogRate;  // ln of the highest channel rate
};

// rec.signal := the summed counts per sweep of each channel, background subtracted; rec.bgRate
// := the background (counts/s) from the last channel, 0 when below 200/s. raw[k] for k =
// 1..rawChannels; rec.sweeps and rec.dwellTime as measured. Sets signalAmp to 0 and logMaxRate.
void CompressSweeps(const uint32_t* raw, const common::ChannelLayout& layout, common::DecayRecord& rec, Evaluation& ev);

// error, wAnf, signalAmp and snRatio from rec.signal over the window; an evaluation that stops
// early sets error (and wAnf to 0) and leaves signalAmp and snRatio as they were.
void EvaluateDecay(const common::ChannelLayout& layout, const common::DecayRecord& rec, Evaluation& ev);

// What the page and the plot show as wAnf: the rate, or the error's number.
inline float ShownRate(const Evaluation& ev) {
  return ev.error != EvalError::None ? static_cast<float>(ev.error) : ev.wAnf;
}

}  // namespace acquire
