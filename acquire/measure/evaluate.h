// Processing of the summed sweeps of a measurement: compression of the scaler's raw channels
// into the decay's channels with background subtraction, and the on-line mono-exponential
// evaluation from two partial sums of equal size.
//
//   acquire::Evaluation ev;                       // window, results
//   ev.evalTo = layout.lastChan - acquire::kEvalEndBeforeLast;
//   acquire::CompressSweeps(raw, layout, rec, ev); // raw[k]: summed count of raw channel k
//   acquire::EvaluateDecay(layout, rec, ev);       // ev.wAnf: rate or an error code 10002..10008
#pragma once
#include <cstdint>

#include "common/decfile.h"

namespace acquire {

// Error codes of wAnf.
inline constexpr float kSumOneNotPositive = 10002, kSumTwoNotPositive = 10003, kHalvesUnbalanced = 10004,
                       kSpansUnusable = 10005, kLeftPositiveRange = 10006, kStalled = 10007,
                       kArithmeticFault = 10008;
inline constexpr float kFirstErrorCode = 10001;  // a wAnf from here on is a code, not a rate
inline constexpr float kMinBackgroundPerS = 200;  // below: the lamp is taken as off, nothing subtracted
inline constexpr float kNoLogRate = -99;  // logMaxRate when no channel reaches 10 counts/s

// Where a run's evaluation window starts and ends until the keys a and e move it.
inline constexpr uint8_t kEvalFromAtStart = 12;
inline constexpr int kEvalEndBeforeLast = 6;  // channels between the window's end and the last one

struct Evaluation {
  uint8_t evalFrom = kEvalFromAtStart, evalTo = 55;  // window in compressed channels
  float wAnf = 0;        // decay rate (1/s) or an error code
  float signalAmp = 0;   // signal rate at t = 0 (counts/s per sweep)
  float snRatio = 0;     // signal to noise for 1 s of measuring; 0 without background
  float logMaxRate = kNoLogRate;  // ln of the highest channel rate
};

// rec.signal := the summed counts per sweep of each channel, background subtracted; rec.bgRate
// := the background (counts/s) from the last channel, 0 when below 200/s. raw[k] for k =
// 1..rawChannels; rec.sweeps and rec.dwellTime as measured. Sets signalAmp to 0 and logMaxRate.
void CompressSweeps(const uint32_t* raw, const common::ChannelLayout& layout, common::DecayRecord& rec, Evaluation& ev);

// wAnf, signalAmp and snRatio from rec.signal over the window; an evaluation that stops early
// sets wAnf to its code and leaves signalAmp and snRatio as they were.
void EvaluateDecay(const common::ChannelLayout& layout, const common::DecayRecord& rec, Evaluation& ev);

}  // namespace acquire
