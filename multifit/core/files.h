// The small files of multifit: fir_pT.env (the pT windows, binary), fir_fnam.env (file names and
// display constants) and the start-point file (rate parameters and kFit flags). Pure texts and
// bytes here; the program reads and writes them through the file seam.
//
//   multifit::PtWindows w;
//   std::string why = multifit::ParsePtEnv(bytes, w);   // empty: everything read
//   std::string bytes2 = multifit::FormatPtEnv(w);      // 32 bytes
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/format.h"
#include "plotcore/plotrules.h"
#include "multifit/curves/curves.h"

namespace multifit {

// File names with another extension (the dump beside the decay file).
using common::WithExtension;

inline constexpr const char* kPtEnvName = "fir_pT.env";
inline constexpr const char* kEnvName = "fir_fnam.env";
inline constexpr const char* kWasName = "was.txt";
inline constexpr const char* kWahn3Name = "wahn3.txt";

// The largest files read as fir_pT.env, fir_fnam.env and start points: a few times what they
// hold, so that a wrong file is refused instead of read into memory.
inline constexpr std::size_t kPtEnvMaxBytes = 1024;
inline constexpr std::size_t kEnvMaxBytes = 16384;  // three names of up to 4096 bytes
inline constexpr std::size_t kStartPointMaxBytes = 4096;

// fir_pT.env: two records of four little-endian IEEE singles, the overview window
// (lnLow, lnHigh, Tlow, Thigh) and then the selection window (pLow, pHigh, Tlow, Thigh).
struct PtWindows {
  OverviewWindow overview;
  SelectionWindow selection;
};
std::string FormatPtEnv(const PtWindows& w);
// Takes the values the bytes hold in full; a shorter file keeps the rest as it was and the
// result names what was missing.
std::string ParsePtEnv(const std::string& bytes, PtWindows& w);

// fir_fnam.env: decay file, dump file and start-point file, one a line, then the four display
// constants screenLn, bandLn, offsetLn and stretch.
struct EnvSettings {
  std::string decReadName = "phe_o2.dec";
  std::string dumpName = "phe_o2.dmp";
  std::string startPointName = "phe_o2.pkt";
  plotcore::MultiDisplayConsts display;
};
std::string FormatEnv(const EnvSettings& s);
// Lines 1-3 whole, then four reals. What cannot be read keeps its default (also a name longer
// than kMaxNameLength bytes, which is never cut into another name); the result is empty or a
// one-line reason.
inline constexpr std::size_t kMaxNameLength = 4096;
std::string ParseEnv(const std::string& text, EnvSettings& s);

// The start-point file: a0, k1, aS; K23, k3, dS, dR; then one character per kFit flag 1..8,
// "f" for free, without a line end. A ninth character "f" frees ug.
inline constexpr int kRates = 7;
inline constexpr int kFlags = 9;
struct StartPoint {
  std::array<long double, kRates + 1> rate{0, 4.0L, 2e-11L, 0, 2e-13L, 80.0L, 2e-14L, 0};  // 1..7
  std::array<bool, kFlags + 1> kFree{false, true, true, false, true, true, false, false, false, true};  // 1..9
};
std::string FormatStartPoint(const StartPoint& p);
// Values up to the first one that cannot be read are taken, the rest keep the built-in
// defaults; a value outside the start-value screen's range (multifit/rates.h) keeps its
// default too. The result is empty or a one-line reason.
std::string ParseStartPoint(const std::string& text, StartPoint& p);
// Reads and parses a start-point file (at most kStartPointMaxBytes): empty, or the reason as
// the batch mode says it ("cannot read NAME: why" or "NAME: why").
std::string ReadStartPointFile(const std::string& name, StartPoint& p);

// A real in scientific notation in 23 characters, read back to 17 significant digits.
std::string Sci23(long double v);

}  // namespace multifit
