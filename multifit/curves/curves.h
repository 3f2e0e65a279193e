// The curve memory of multifit: the decays of one pT class with their fit windows, marks and
// per-curve results, the pressure/temperature windows and the statistics of the loaded class.
//
//   multifit::CurveMemory mem;                 // one per program run
//   mem.slot[0] = rec;                         // slot 0: the read buffer
//   if (mem.InsideWindow(layout)) ...          // appends slot 0 when inside mem.selection
//   for (int c = 1; c <= mem.curveCount; ++c) Use(mem.slot[c]);
#pragma once
#include <array>
#include <cstdint>

#include "common/decfile.h"

namespace multifit {

inline constexpr int kMaxCurves = 69;  // loaded curves: slots 1..kMaxCurves
inline constexpr int kCurveSlots = kMaxCurves + 1;  // slot 0 is the scratch slot
static_assert(kMaxCurves <= UINT8_MAX, "CurveMemory::curveCount counts them in a byte");

// Indices into CurveEntry::curveParams.
enum CurveParam : uint8_t { kA = 0, kBc, kD, kI1, kW1, kI2, kW2, kCurveParamCount };

struct CurveEntry {
  common::DecayRecord decay;  // as read from the file
  int8_t fitFrom = 1;         // first compressed channel of fits ('von'), 1..62
  int8_t fitTo = 1;           // last compressed channel of fits ('bis'), 1..62
  bool toBeFitted = false;    // list mark 'F'
  bool toBeDrawn = false;     // list mark 'D'
  long double singleChi2 = 0;  // chi-square of the last eFit; 0 = never fitted alone
  long double globalChi2 = 0;  // the curve's share of the last kFit
  std::array<long double, kCurveParamCount> curveParams{};  // a, bc, d, I1, w1, I2, w2
  // The curve's amplitude in the last converged kFit, kept with the curve when the list is
  // reordered (the fit's own vector holds it by list position only during the run).
  bool inKFit = false;
  long double kFitAmp = 0;
  // Standard errors for the result tables (-1: none): of w1 and w2 from the covariance of the
  // curve's last converged eFit (none for a w2 of 0), and of kFitAmp.
  std::array<long double, 2> eFitRateErr{-1, -1};
  long double kFitAmpErr = -1;
  // Its background (counts/s) and standard error in the last converged kFit with a background
  // per curve; the error is -1 when there is none (no such kFit, or no positive variance).
  long double kFitBg = 0;
  long double kFitBgErr = -1;
  // Where the decay begins in the file it was loaded from: the next-class shortcut goes on
  // after the last curve from there.
  common::DecayMark mark;
};

// A curve takes part in a fit when it is marked and its fit window holds a channel.
inline bool TakesPart(const CurveEntry& e) { return e.toBeFitted && e.fitFrom <= e.fitTo; }

// A decay belongs to the class when pLow < pZelle < pHigh and Tlow < TZelle < Thigh.
struct SelectionWindow {
  float pLow = 96.0f, pHigh = 104.0f;  // mbar
  float Tlow = 298.0f, Thigh = 305.0f;  // K
  bool Contains(const common::DecayRecord& d) const {
    return pLow < d.pZelle && d.pZelle < pHigh && Tlow < d.TZelle && d.TZelle < Thigh;
  }
};

// Plotted range of the overview: x = ln(p/mbar), y = T/K.
struct OverviewWindow {
  float lnLow = 1.4f, lnHigh = 6.7f;
  float Tlow = 230.0f, Thigh = 440.0f;
};

// Statistics of the loaded class, kept until the next load.
struct ClassStats {
  double sumP = 0, sumT = 0;  // sums while loading: kMaxCurves floats, even the largest, cannot overflow
  float meanP = 0, meanT = 0;
  float pMin = 0, pMax = 0, Tmin = 0, Tmax = 0;
  float maxReact = 0, maxScav = 0;
};

struct CurveMemory {
  std::array<CurveEntry, kCurveSlots> slot{};
  uint8_t curveCount = 0;  // 0..kMaxCurves
  SelectionWindow selection;
  OverviewWindow overview;
  ClassStats stats;

  CurveEntry& curve(int c) { return slot[static_cast<size_t>(c)]; }
  const CurveEntry& curve(int c) const { return slot[static_cast<size_t>(c)]; }

  // Start of a class: statistics from the window bounds, no curves.
  void StartClass();
  // Appends the decay of slot 0 (with slot 0's mark) when it lies inside the selection window
  // and the memory is not full; sets its fit window from the layout, its marks,
  // I1 = signal[2]/dwellTime and I2 = 0.
  bool InsideWindow(const common::ChannelLayout& layout);
  // Means from the sums (curveCount >= 1).
  void FinishClass();
};

}  // namespace multifit
