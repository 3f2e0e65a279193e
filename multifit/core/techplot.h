// " Techplot-File erzeugen" of multifit: every curve marked 'D' as Techplot files, the data
// (.Dxx), its eFit model (.Exx) and, after a converged kFit, its kFit model (.Kxx when the curve
// took part, .Xxx extrapolated when not); xx is the upper-case hex of the MR number's low byte.
// Successive drawn curves are scaled by 1, g, g^2, ... .
//
//   multifit::TechplotWriter w(mem, layout, ps, dialog);
//   w.Run(base);   // base: 'Pfad\Filename' of the last call, kept for the run
#pragma once
#include <string>
#include <string_view>

#include "common/decfile.h"
#include "multifit/curves/curves.h"
#include "multifit/curves/fitdriver.h"

namespace multifit {

class TechplotDialog {
 public:
  virtual ~TechplotDialog() = default;
  virtual std::string EditLine(std::string_view prompt, std::string_view def) = 0;
  virtual float ReadReal(std::string_view prompt, float def) = 0;
  virtual void Write(std::string_view text) = 0;  // the screen
  virtual void Dump(std::string_view text) = 0;   // the dump file, when open
  // Why name may not be written (the decay file, or another output of the program), or empty.
  virtual std::string RefusedAsOutput(const std::string& /*name*/) { return {}; }
};

// "2C" for MR 300.
std::string TechplotSuffix(int16_t mrNr);

// The model text of one curve's exponentials: t = 0, then t := 1.1 t + L, until both terms are
// cut off (an exponent of -16 or below), at most 100 sweep durations (rawChannels L) or 10000
// points; values times scale.
std::string TechplotModelText(float I1, float w1, float I2, float w2, float L, int rawChannels, float scale);

class TechplotWriter {
 public:
  TechplotWriter(const CurveMemory& mem, const common::ChannelLayout& l, const ParamState& ps, TechplotDialog& ask)
      : mem_(mem), l_(l), ps_(ps), ask_(ask) {}
  // Asks for the base name (again while one of its files would be a refused name) and the
  // factor and writes the files. A file that cannot be written throws FileError.
  void Run(std::string& base);

 private:
  void Write(const std::string& name, const std::string& text);
  const CurveMemory& mem_;
  const common::ChannelLayout& l_;
  const ParamState& ps_;
  TechplotDialog& ask_;
};

}  // namespace multifit
