// Fuzz target for fir_pT.env: any bytes as the file. A file of two whole records gives back its
// 32 bytes exactly when written again (NaNs and infinities too); a shorter one says so, keeps
// the built-in values for what it lacks, and is written whole. The class loader's window test
// takes any values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "multifit/core/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  multifit::PtWindows w;
  const std::string why = multifit::ParsePtEnv(bytes, w);
  if (why.empty() != (size >= 32)) __builtin_trap();
  const std::string again = multifit::FormatPtEnv(w);
  if (again.size() != 32) __builtin_trap();
  const size_t whole = size / 4 * 4 < 32 ? size / 4 * 4 : 32;
  if (std::memcmp(again.data(), bytes.data(), whole) != 0) __builtin_trap();
  if (whole < 32) {
    const std::string defaults = multifit::FormatPtEnv(multifit::PtWindows{});
    if (std::memcmp(again.data() + whole, defaults.data() + whole, 32 - whole) != 0) __builtin_trap();
  }
  common::DecayRecord d;
  d.pZelle = w.overview.lnLow;
  d.TZelle = w.overview.Thigh;
  (void)w.selection.Contains(d);
  return 0;
}
