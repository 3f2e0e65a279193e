/*
 * Turns numbers into padded strings, integers through common::AppendInt, reals through snprintf.
 */
#include "decayfit/files/textout.h"

#include <cstdio>

namespace decayfit {

std::string Int(long long v, int width) {
  std::string out;
  common::AppendInt(out, v, width);
  return out;
}

std::string Sci(long double v, int width) {
  char buf[128];
  // At most 127 characters fit, so width must stay below 128.
  std::snprintf(buf, sizeof buf, "%*.4LE", width, v);
  return buf;
}

}  // namespace decayfit
