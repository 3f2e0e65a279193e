// Fuzz target for the calibration table: any bytes as calibr.dat. A table that loads has every
// entry once, and each entry printed in table layout parses again as a data line of that entry.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "acquire/hw/calib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  acquire::CalibTable t;
  int lines = 0;
  const bool ok = acquire::LoadCalibrationText(text, t, [&](std::string_view l) {
    if (l.empty()) __builtin_trap();
    ++lines;
  });
  if (ok != (lines == 0)) __builtin_trap();  // a refusal always says why, a success says nothing
  if (!ok) return 0;
  for (int i = 0; i < acquire::kCalibEntries; ++i) {
    const acquire::CalibEntry& e = t[static_cast<acquire::Sig>(i)];
    const acquire::CalibLine again = acquire::ParseCalibLine(acquire::FormatCalibLine(e));
    if (again.index != i || again.entry.ad != e.ad || again.entry.da != e.da || again.entry.io != e.io) __builtin_trap();
    if ((e.ad >= 0 || e.da >= 0) && !(std::isfinite(e.gain) && e.gain != 0)) __builtin_trap();
    for (float v : {-10.0f, 0.0f, 5.0f, 10.0f}) {
      (void)acquire::PhysicalValue(e, v);
      (void)acquire::OutputVoltage(e, v * 100);
    }
  }
  return 0;
}
