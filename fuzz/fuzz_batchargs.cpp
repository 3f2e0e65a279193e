// Fuzz target for the arguments of multifit --batch: the bytes split at each 0 byte into
// arguments. A refusal leaves the options alone; accepted options name a decay file, at least
// one step, a finite window, an MR number in 0..999.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "multifit/core/batch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += static_cast<char>(data[i]);
  }
  multifit::BatchOptions o;
  o.file = "untouched";
  const std::string why = multifit::ParseBatchArgs(args, o);
  if (!why.empty()) {
    if (o.file != "untouched") __builtin_trap();
    return 0;
  }
  if (o.file.empty() || o.steps.empty() || o.classes < 0) __builtin_trap();
  if (o.from && (*o.from < 0 || *o.from > 999)) __builtin_trap();
  if (o.window) {
    const multifit::SelectionWindow& w = *o.window;
    for (float v : {w.pLow, w.pHigh, w.Tlow, w.Thigh})
      if (!std::isfinite(v)) __builtin_trap();
  }
  return 0;
}
