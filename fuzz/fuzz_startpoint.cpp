// Fuzz target for multifit's start-point file: any bytes as the file. What is taken lies in the
// start-value screen's ranges, a reason is one line, and the file the program writes from it
// reads back as the same values (to the 17 digits written) and flags.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>

#include "multifit/core/files.h"
#include "multifit/curves/rates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  multifit::StartPoint p;
  const std::string why = multifit::ParseStartPoint(text, p);
  if (why.find_first_of("\r\n") != std::string::npos) __builtin_trap();
  for (size_t k = 1; k <= 7; ++k)
    if (!(p.rate[k] >= multifit::kRateLow[k] && p.rate[k] <= multifit::kRateHigh[k])) __builtin_trap();
  multifit::StartPoint back;
  back.kFree.fill(true);
  const std::string whyBack = multifit::ParseStartPoint(multifit::FormatStartPoint(p), back);
  if (!whyBack.empty()) {
    std::fprintf(stderr, "written file not read back: %s\n", whyBack.c_str());
    __builtin_trap();
  }
  for (size_t k = 1; k <= 7; ++k) {
    if (!(std::fabs(back.rate[k] - p.rate[k]) <= 1e-15L * std::fabs(p.rate[k]))) {
      std::fprintf(stderr, "value %zu: %.20Lg read back as %.20Lg\n", k, p.rate[k], back.rate[k]);
      __builtin_trap();
    }
  }
  for (size_t k = 1; k <= 8; ++k)
    if (back.kFree[k] != p.kFree[k]) __builtin_trap();
  if (back.kFree[9]) __builtin_trap();  // eight flags written: ug reads as fixed
  return 0;
}
