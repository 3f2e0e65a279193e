// Fuzz target for antoine.dat: any bytes as the file; constants that load are shown as the
// program shows them (the constants and the vapour table over the temperatures of the lab).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "acquire/gas/gasmix.h"
#include "acquire/gas/gasshow.h"
#include "kit/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  acquire::Antoine ohq, reakt;
  std::string err;
  if (!acquire::ParseAntoine(text, ohq, reakt, err)) {
    if (err.empty()) __builtin_trap();
    return 0;
  }
  for (const acquire::Antoine* a : {&ohq, &reakt})
    if (kit::utf8Length(a->name) > 20) __builtin_trap();
  // Any constants give their lines (extreme ones are wider than the screen, which clips them).
  std::size_t chars = 0;
  for (const std::string& l : acquire::AntoineLines(ohq, reakt)) chars += kit::utf8Length(l);
  common::DecayRecord names;
  names.nameOHq = "H2O";
  names.nameReakt = "Toluol";
  for (const std::string& l : acquire::VapourTableLines(ohq, reakt, names)) chars += kit::utf8Length(l);
  if (chars == 0) __builtin_trap();
  return 0;
}
