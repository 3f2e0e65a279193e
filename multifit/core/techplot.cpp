/*
 * Writes the drawn curves of a class as Techplot files: the measured data, the eFit model and the
 * kFit model, each under a suffix taken from the MR number. Run first settles a base name that the
 * dialog accepts for all possible files, then asks for the offset factor and goes through the
 * curves in list order, carrying the scale from one drawn curve to the next. Files are written one
 * by one, so an error thrown midway leaves the earlier ones on disk.
 */
#include "multifit/core/techplot.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "common/format.h"
#include "common/sysfile.h"
#include "common/techplot.h"
#include "kinetics/kinmodel.h"
#include "multifit/core/core.h"

namespace multifit {

namespace {

constexpr const char* kCrLf = "\r\n";
// A model whose terms are never cut off (a rate of 0 or below) ends after this many sweep durations.
constexpr float kModelSweeps = 100;

std::string Id(const CurveEntry& e) { return common::FormatDecayId(e.decay.diskNr, e.decay.mrNr); }

}  // namespace

// The cast to unsigned before the mask keeps a negative number from being sign-extended: -1 gives
// "FF". The result has exactly two digits.
std::string TechplotSuffix(int16_t mrNr) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(static_cast<uint16_t>(mrNr) & 0xFFu));
  return buf;
}

// Hands the sum of two exponentials to the common writer with start 0, step L and an end time.
// With 1000 channels of 10 us that end is 100 * 1000 * 10 us = 1 s; it matters when a rate is 0 or
// negative, because such a term never reaches the cutoff.
std::string TechplotModelText(float I1, float w1, float I2, float w2, float L, int rawChannels, float scale) {
  auto model = [=](float t) {
    float v = 0;
    const float e1 = -w1 * t, e2 = -w2 * t;
    // A term counts only while its exponent is above -16, so with w1 = 1000 per s it drops out at
    // t = 16 ms. Once both are gone the value is exactly 0.
    if (e1 > -16.0f) v += I1 * std::exp(e1);
    if (e2 > -16.0f) v += I2 * std::exp(e2);
    return v;
  };
  return common::TechplotModelFile(std::nullopt, model, 0.0f, L, kModelSweeps * static_cast<float>(rawChannels) * L,
                                   scale);
}

// Turns a failed write into an exception that carries the file name, which ends Run at that file.
void TechplotWriter::Write(const std::string& name, const std::string& text) {
  std::string err;
  if (!common::WriteFileAtomic(name, text, &err)) throw FileError(name, err);
}

void TechplotWriter::Run(std::string& base) {
  if (!ps_.kFitValid) ask_.Write(std::string("kFit nicht verfügbar, keine .Kxx/.Xxx-Files") + kCrLf);
  const char* const explanation[] = {
      "Die Meßwerte der mit 'D'raw markierten Kurven werden in",
      "Files mit der Extension 'Dxx' geschrieben , die Modellkurven",
      "in Files mit Extensions 'Exx', 'Kxx' bzw 'Xxx' für eFit's-,",
      "kFit bzw aus dem kFit extrapolierte Kurven.",
      "('xx' sind die beiden niederwertigen hex-Ziffern der MR-Nr.,",
      "'Pfad\\Filename' bleibt jeweils konstant",
  };
  ask_.Write("\n");
  for (const char* line : explanation) ask_.Write(std::string(line) + kCrLf);
  // The dummy "x" makes the loop ask at least once. A refused name is offered again as the default
  // for the next try.
  for (std::string refused = "x"; !refused.empty();) {
    base = ask_.EditLine("'Pfad\\Filename' (ohne Extension) ", base);
    refused.clear();
    // Every name this call may write (a decay file RUN.DEC holding MR 236 is RUN + ".D" + "EC").
    for (int c = 1; c <= mem_.curveCount && refused.empty(); ++c) {
      if (!mem_.curve(c).toBeDrawn) continue;
      // Tests all four kinds for each drawn curve, although at most one of .K and .X is written
      // later.
      for (const char* kind : {".D", ".E", ".K", ".X"}) {
        refused = ask_.RefusedAsOutput(base + kind + TechplotSuffix(mem_.curve(c).decay.mrNr));
        if (!refused.empty()) break;
      }
    }
    if (!refused.empty()) ask_.Write(refused + kCrLf);
  }
  ask_.Dump("Techplot: " + base + ".*" + kCrLf);
  const float g = ask_.ReadReal("y-Faktor (Versatz pro Kurve) ", 0.5f);
  // Scale of the current drawn curve. With a factor of 0.5 the drawn curves get 1, 0.5, 0.25;
  // curves not drawn do not advance it.
  float s = 1.0f;
  std::array<int, 256> writtenBy{};  // the curve that last wrote each suffix in this call
  for (int c = 1; c <= mem_.curveCount; ++c) {
    const CurveEntry& e = mem_.curve(c);
    if (!e.toBeDrawn) continue;
    const common::DecayRecord& d = e.decay;
    const std::string xx = TechplotSuffix(d.mrNr);
    // A reference into the table, so the assignment below records this curve. 0 means the suffix
    // is still free, as curves count from 1. MR 300 and MR 44 share the entry 0x2C.
    int& earlier = writtenBy[static_cast<uint16_t>(d.mrNr) & 0xFFu];
    if (earlier != 0) {
      const std::string note = Id(e) + ": gleiche Endung " + xx + " wie" + Id(mem_.curve(earlier)) +
                               ", dessen Files werden ersetzt" + kCrLf;
      ask_.Write(note);
      ask_.Dump(note);
    }
    earlier = c;
    const float L = d.dwellTime;
    Write(base + ".D" + xx, common::TechplotDataFile(std::nullopt, l_, d, s));
    if (e.singleChi2 > 0) {
      const auto& p = e.curveParams;
      Write(base + ".E" + xx, TechplotModelText(static_cast<float>(p[kI1]), static_cast<float>(p[kW1]),
                                                static_cast<float>(p[kI2]), static_cast<float>(p[kW2]), L,
                                                l_.rawChannels, s));
    }
    if (ps_.kFitValid) {
      // The curve's own amplitude: from the kFit when it took part, else from its eFit.
      const bool took = e.inKFit;
      // Used only if the curve took part in the kFit; otherwise it is replaced below or the curve
      // is skipped.
      long double x = e.kFitAmp;
      if (!took) {
        if (!(e.singleChi2 > 0)) {
          const std::string note = Id(e) + ": ohne eigene Amplitude (weder im kFit noch einzeln gefittet), kein .X" +
                                   xx + kCrLf;
          ask_.Write(note);
          ask_.Dump(note);
          // The continue passes over the step at the end of the loop, so the scale must advance
          // here; the curve's .D file has already used the current one.
          s *= g;
          continue;
        }
        // The eFit's value at t = 0, where both exponentials are 1: amplitudes of 600 and 400 give
        // 1000.
        x = e.curveParams[kI1] + e.curveParams[kI2];
      }
      // Only the amplitude and the concentrations are the curve's own; the rate parameters are
      // those of the class, which is what allows a curve outside the kFit to be extrapolated.
      const kinetics::Exponentials m = kinetics::CurveExponentials(ps_.params.data(), x, d.cReakt, d.cScav);
      Write(base + (took ? ".K" : ".X") + xx,
            TechplotModelText(static_cast<float>(m.A1), static_cast<float>(m.L1), static_cast<float>(m.A2),
                              static_cast<float>(m.L2), L, l_.rawChannels, s));
    }
    s *= g;
  }
}

}  // namespace multifit
