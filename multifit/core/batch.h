// multifit --batch: loads a class as " pT-Klasse einlesen" does, runs the fit items in order,
// optionally for further classes by the next-class shortcut, and prints the dump file's lines.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/decfile.h"
#include "figure/figure.h"
#include "multifit/curves/curves.h"
#include "multifit/curves/fitdriver.h"

namespace multifit {

enum class BatchStep : uint8_t { EFit, KFit, Ug };

struct BatchOptions {
  std::string file;
  std::optional<SelectionWindow> window;  // else fir_pT.env, else the built-in window
  std::optional<int16_t> from;            // "ab MR */nn"; else the file's first MR number
  std::vector<BatchStep> steps{BatchStep::EFit, BatchStep::KFit};
  std::string startFile;  // empty: the built-in start point
  std::string dumpName;   // empty: FILE's name with "dmp", in the current folder
  int classes = 1;        // 0: every class to the end of the file
  // The results as tables (rewritten at the end of the run): a row per class, a row per curve.
  std::string csvName, curvesName;  // empty: none
  // The rate plot of each class as PNG and SVG into this folder (made when missing), drawn by
  // `renderer` (the program passes the cairo one).
  std::string plotDir;
  figure::Renderer* renderer = nullptr;
  bool bgPerCurve = false;  // --bg per-curve: the kFit fits a background per curve
  int jobs = 0;  // threads fitting; 0: one for each core
  std::function<int()> stopSignal;  // asked before each class and step: a signal ends the run
};

// The kFit's background model by name: "subtracted" (the default: acquire's subtraction counts
// as exact) or "per-curve"; false for any other text.
bool ParseBgModel(std::string_view text, bool& perCurve);

// Parses the arguments after the program name; on error a one-line message, out unchanged.
// An option given twice, an empty --do and a --window that holds nothing are errors.
std::string ParseBatchArgs(const std::vector<std::string>& args, BatchOptions& out);
std::string UsageText();
// The dump file of a run: --dump, else the decay file's name with "dmp" in the current folder
// (so that a data folder that cannot be written can still be fitted).
std::string BatchDumpName(const BatchOptions& o);

struct BatchClock {
  int day = 1, month = 1, year = 2000;
  std::function<std::string()> timeOfDay;  // "HH:mm:ss"
};

// Exit code: 0 when every fit converged, 1 when one did not or a kFit did not determine its
// parameters (or nothing was loaded, or a damaged decay ended the file early), 2 for an
// unreadable file (fir_pT.env too when it gives the window) or a file that cannot be written
// (also a table named like an input or another output), 128 + the signal when one stopped the
// run (what was done is in the files and the tables).
// useLayout receives the channel layout the loaded classes will have (the decay reader's).
int RunBatch(const BatchOptions& o, FitDriver& driver, const BatchClock& clock, std::ostream& out,
             std::ostream& err, const std::function<void(const common::ChannelLayout&)>& useLayout = {});

}  // namespace multifit
