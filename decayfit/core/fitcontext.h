// One decay and its fit as the menu and the batch mode run it: the start point and flags, the
// fit window, the engine with the decay model, and what a run leaves behind.
//
//   FitContext fc(rec, layout);
//   fc.LoadDecay();                 // after reading a decay: window from tAnf, not fitted
//   fc.FindWindow();                // fit window from tAnf and tEnde
//   std::string msg = fc.Fit(hooks);   // params := startPkt was done by the caller
//   if (fc.gefittet) out << fc.ResultLine();
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/decfile.h"
#include "decayfit/files/decayview.h"
#include "decayfit/files/tables.h"
#include "fitcore/lmfit.h"

namespace decayfit {

inline constexpr std::array<long double, 8> kDefaultStart = {0, 200000, 6, 0, 10, 0, 3, 0};
inline constexpr std::array<uint8_t, 8> kDefaultFree = {0, 1, 1, 0, 0, 0, 0, 1};

class FitContext {
 public:
  FitContext(common::DecayRecord& rec, const common::ChannelLayout& layout);
  ~FitContext();

  std::array<long double, 8> startPkt = kDefaultStart;
  std::array<uint8_t, 8> freigabe = kDefaultFree;
  float tAnf = 0.002f, tEnde = 9.0f;
  int firstBin = 1, lastBin = 62;
  bool gefittet = false;
  bool errorsOk = true;  // the covariance step gave usable standard errors

  long double* params();  // p[1..7] of the engine
  fitcore::Fitter& fitter();

  void LoadDecay();      // first bin from tAnf, last bin = lastChan, not fitted
  void FindWindow();     // both bins from tAnf and tEnde, inside firstChan..lastChan
  bool WindowUsable() const { return lastBin > firstBin; }
  // params := startPkt is the caller's step; this builds the order, runs, does the covariance
  // step and the expansion. Returns the engine's message (empty = converged).
  std::string Fit(fitcore::FitHooks* hooks);
  // Removes the fitted background from the decay when fitted, wanted and p[7] != 0.
  bool SubtractBackground(bool corrected);
  std::string ResultLine();  // result line with CR LF
  FitValues Values();        // parameters and standard errors
  DecayView View() const;
  std::vector<float> ModelCurveValues();      // model at L*T[i], i = firstChan..lastChan
  std::vector<long double> BinModelValues();  // bin model, i = firstChan..lastChan
  float ModelAt(float t);                     // the continuous model

 private:
  struct Impl;
  common::DecayRecord& rec_;
  const common::ChannelLayout& layout_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace decayfit
