/*
 * Turns the settings kept between runs into four lines of text and back. Both directions take the
 * numbers in the order residualStart, residualHalf, residualNorm, logRange, spreizung, lastMr, so
 * a change to one needs the same change in the other.
 */
#include "decayfit/files/envfile.h"

#include <sstream>

#include "decayfit/files/textout.h"

namespace decayfit {

std::string FormatEnv(const EnvSettings& s) {
  const DisplayConsts& d = s.display;
  return s.protName + kCrLf + s.decReadName + kCrLf + s.decWriteName + kCrLf + FormatReal(d.residualStart, 4, 2) +
         FormatReal(d.residualHalf, 6, 2) + FormatReal(d.residualNorm, 6, 2) + FormatReal(d.logRange, 6, 2) +
         FormatReal(d.spreizung, 7, 1) + Int(s.lastMr, 4) + kCrLf;
}

namespace {

// Past the end of the text getline leaves the line empty, so a short file gives empty names, not
// the default ones.
std::string NextLine(std::istringstream& in, size_t maxLen) {
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > maxLen) line.resize(maxLen);
  return line;
}

}  // namespace

EnvSettings ParseEnv(const std::string& text) {
  EnvSettings s;
  std::istringstream in(text);
  s.protName = NextLine(in, 255);
  s.decReadName = NextLine(in, 40);
  s.decWriteName = NextLine(in, 40);
  std::istringstream nums(NextLine(in, 255));
  float* reals[] = {&s.display.residualStart, &s.display.residualHalf, &s.display.residualNorm,
                    &s.display.logRange, &s.display.spreizung};
  for (float* r : reals) {
    // A failed extraction stores 0, so the number goes into v first and the default survives.
    float v;
    if (!(nums >> v)) return s;
    *r = v;
  }
  // Read as int so that 99999 is seen and refused instead of being narrowed.
  int mr;
  if (nums >> mr && mr >= -32768 && mr <= 32767) s.lastMr = static_cast<int16_t>(mr);
  return s;
}

}  // namespace decayfit
