/*
 * Turns numbers into right-aligned text with snprintf, taking width and decimals as arguments.
 */
#include "decayfit/textout.h"

#include <cstdio>

namespace decayfit {

std::string Fixed(long double v, int width, int decimals) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%*.*Lf", width, decimals, v);
  return buf;
}

std::string Int(long v, int width) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%*ld", width, v);
  return buf;
}

// With width 12, 12345.678 becomes two spaces and then 1.2346E+04.
std::string Sci(long double v, int width) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%*.4LE", width, v);
  return buf;
}

}  // namespace decayfit
