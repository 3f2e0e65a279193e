// The seam between the program frame and the kinetic fit: the parameter vector with its two
// free-flag sets and the fit mode, the outputs the frame offers a fit run, and the fit driver
// the menu items " ug-Fit's", " eFkts-Fit's" and " k-Fit" call.
//
//   multifit::ParamState ps;                  // start values, flags, mode
//   ps.ToKFit();                              // the kFit flag set becomes the active one
//   FitOutcome r = driver.RunEFitOrKFit(mem, ps, io);
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fitcore/lmfit.h"
#include "kinetics/kinmodel.h"
#include "multifit/curves/curves.h"

namespace multifit {

// The parameter vector of a kFit: the rate parameters 1..kinetics::kRates, then the amplitude
// of curve c at AmplitudeEntry(c). An eFit uses the same vector for its model parameters 1..9
// (the amplitude and ug of its one curve at kinetics::kAmplitude and kBackground).
constexpr int AmplitudeEntry(int c) { return kinetics::kRates + c; }
constexpr int AmplitudeCurve(int entry) { return entry - kinetics::kRates; }  // its inverse
inline constexpr int kParamCount = AmplitudeEntry(kMaxCurves);
// The kFit with a background per curve: the kParamCount entries, then the background of curve
// c at BackgroundEntry(c).
constexpr int BackgroundEntry(int c) { return kParamCount + c; }
constexpr int BackgroundCurve(int entry) { return entry - kParamCount; }  // its inverse
inline constexpr int kBgParamCount = BackgroundEntry(kMaxCurves);
static_assert(kParamCount >= kinetics::kModelParams, "an eFit's model parameters fit into the vector");
static_assert(kBgParamCount <= INT16_MAX, "the fit's position lists hold entries as int16_t");
using FlagSet = std::array<bool, 10>;  // model parameters 1..9 (a0 .. dR, I12, ug)

// eFit flags at start-up: a0, K23, k3 and I12 free.
inline constexpr FlagSet kEFitDefaultFlags = {false, true, false, false, true, true, false, false, true, false};

enum FitModeValue : uint8_t { kModeUg = 0, kModeEFit = 1, kModeKFit = 2 };

// The last kFit run, for the result tables.
struct KFitSummary {
  bool ran = false;
  std::string message;  // empty: converged
  long double chi2 = 0;
  int curves = 0;  // curves taking part
  int dof = 0;     // their channels in the fit windows minus the free entries
  std::array<long double, 8> sigma{};  // standard errors of rate parameters 1..7; -1: none
  bool bgPerCurve = false;             // with a background per curve (CurveEntry::kFitBg)
};

struct ParamState {
  std::array<long double, kParamCount + 1> params{};  // 1..kParamCount
  std::array<long double, kParamCount + 1> paramBackup{};
  FlagSet active = kEFitDefaultFlags;  // the set of the current mode
  FlagSet other{};                     // the kFit set outside kFit mode, the eFit set in it
  uint8_t fitMode = kModeUg;
  bool kFitValid = false;  // a converged kFit whose result was not discarded
  KFitSummary lastKFit;

  FlagSet& kFitFlags() { return fitMode == kModeKFit ? active : other; }
  const FlagSet& kFitFlags() const { return fitMode == kModeKFit ? active : other; }
  void ToKFit() {  // items 4 and 8
    if (fitMode != kModeKFit) std::swap(active, other);
    fitMode = kModeKFit;
  }
  void LeaveKFit() {  // item 5: to eFit, but ug mode stays
    if (fitMode == kModeKFit) {
      std::swap(active, other);
      fitMode = kModeEFit;
    }
  }
  void ToMode(uint8_t mode) {  // items 6 (ug) and 7 (eFit)
    if (fitMode == kModeKFit) std::swap(active, other);
    fitMode = mode;
  }
};

// The live display of a fit run: all curves before it, the model lines after every step that
// lowered chi-square, the closing prompt (with the residuals) before the run writes its results.
class FitPlot {
 public:
  virtual ~FitPlot() = default;
  virtual void Start(const CurveMemory& mem, const ParamState& ps) = 0;
  // params: the fitter's vector now; curve: the curve of an eFit (0 in a kFit).
  virtual void Progress(const CurveMemory& mem, const long double* params, uint8_t fitMode, int curve) = 0;
  virtual void End(const CurveMemory& mem, const ParamState& ps) = 0;
};

// What a fit run may write to. The frame supplies it; the batch mode sends the screen nowhere.
class FitIo {
 public:
  virtual ~FitIo() = default;
  virtual void Screen(std::string_view text) = 0;
  virtual void Dump(std::string_view text) = 0;        // when the dump file is open
  virtual void ShowAndLog(std::string_view text) = 0;  // screen and dump
  virtual void Was(std::string_view text) = 0;         // was.txt
  virtual void Wahn3(std::string_view text) = 0;       // wahn3.txt
  virtual void PressEsc(std::string_view message) = 0;
  virtual void CloseDump() = 0;   // the ug fit runs its eFit without the dump
  virtual void ReopenDump() = 0;  // appending
  virtual std::string TimeOfDay() = 0;  // "HH:mm:ss"
  virtual fitcore::FitHooks* Hooks() = 0;  // key polling during a run; may be null
  virtual FitPlot* Plot() { return nullptr; }  // the display of the run; none in batch mode
};

enum class FitOutcome : uint8_t {
  Converged,     // every fit of the run converged
  Failed,        // one did not
  Undetermined,  // the kFit converged, but the data do not determine some of its rate parameters
  Refused        // nothing was fitted (too many free parameters, no driver)
};

class FitDriver {
 public:
  virtual ~FitDriver() = default;
  // eFit (fitMode 1) or kFit (fitMode 2); the caller has copied params into paramBackup.
  virtual FitOutcome RunEFitOrKFit(CurveMemory& mem, ParamState& ps, FitIo& io) = 0;
  virtual FitOutcome RunUgFit(CurveMemory& mem, ParamState& ps, FitIo& io) = 0;
  fitcore::FitSettings settings;  // start lambda and limit, " customize fitlauf"
  // The kFit fits a background per curve beside the rates and amplitudes (batch --bg per-curve,
  // FPK_KFIT_BG=per-curve in the menu); off, the subtracted background counts as exact.
  bool bgPerCurve = false;
  // Threads for the curves of a class (batch --jobs): the eFits, the kFit's sums; the same bits.
  int jobs = 1;
};

}  // namespace multifit
