/*
 * Builds the text of the result tables and of the protocol heading and returns it as complete CR
 * LF lines; writing it to a file is left to the caller. The table functions combine a decay record
 * with its fit values. A component with amplitude 0 gets blank places, because it has no rate to
 * show and would make the amplitude ratios divide by zero.
 */
#include "decayfit/files/tables.h"

#include <cstdio>

#include "decayfit/files/textout.h"

namespace decayfit {

namespace {

// Ratio of two amplitudes with its error from the relative errors of both.
std::string Ratio(const FitValues& v, int a, int b, int width, const char* between) {
  // Both amplitudes must be nonzero; the callers test their product first. For 2e5 and 5e4 with
  // errors 1500 and 900 the ratio is 4 and the error 4 * (0.0075 + 0.018) + 0.01 = 0.112, printed
  // as 0.11.
  long double r = v.p[a] / v.p[b];
  long double e = r * (v.sigma[a] / v.p[a] + v.sigma[b] / v.p[b]) + 0.01L;
  return FormatReal(r, width, 2) + between + FormatReal(e, width, 2);
}

}  // namespace

std::string WahnLines(const common::DecayRecord& rec, const FitValues& v) {
  const auto& p = v.p;
  const auto& s = v.sigma;
  std::string out = Int(rec.diskNr, 3) + Int(rec.mrNr, 4) + Sci(rec.cReakt, 11) + FormatReal(rec.TZelle, 6, 1) + " ";
  out += p[1] != 0 ? FormatReal(p[2], 6, 3) + " " + FormatReal(s[2] + 0.01L, 6, 3) + ", " : "  , , ";
  out += p[3] != 0 ? FormatReal(p[4], 6, 3) + " " + FormatReal(s[4] + 0.01L, 5, 3) + ", " : "  , , ";
  out += p[1] * p[3] != 0 ? Ratio(v, 1, 3, 5, " ") + ", " : "  , ,";
  out += Sci(rec.cScav, 11) + kCrLf;
  if (rec.cScav > 1e8f) {
    if (p[1] * p[5] != 0)
      out += FormatReal(p[6], 30, 1) + " " + FormatReal(s[6] + 0.01L, 6, 2) + ", " + Ratio(v, 1, 5, 6, " ") + kCrLf;
    else
      out += std::string("                        , , , ,") + kCrLf;
  }
  return out;
}

std::string TplLine(const common::DecayRecord& rec, const FitValues& v) {
  // cReakt is printed in units of 1e12, so 2.5e12 becomes 2.50.
  return FormatReal(rec.cReakt / 1e12L, 6, 2) + " " + FormatReal(v.p[2], 6, 1) + kCrLf;
}

std::string ProtocolHeading(int day, int month, int year) {
  char date[32];
  std::snprintf(date, sizeof date, "%2d/%02d/%04d", day, month, year);
  return std::string(kCrLf) + "new session, " + date + kCrLf;
}

}  // namespace decayfit
