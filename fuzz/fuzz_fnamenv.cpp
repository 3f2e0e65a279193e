// Fuzz target for fir_fnam.env: any bytes as the file. The three names hold no line feed and
// are not longer than a name may be, a reason is one line, the display constants are finite,
// and the file the program writes from what it read reads back as the same settings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "multifit/core/files.h"

namespace {

bool Same(const multifit::EnvSettings& a, const multifit::EnvSettings& b) {
  return a.decReadName == b.decReadName && a.dumpName == b.dumpName && a.startPointName == b.startPointName &&
         a.display.logRange == b.display.logRange && a.display.bandRange == b.display.bandRange &&
         a.display.curveOffset == b.display.curveOffset && a.display.spreizung == b.display.spreizung;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  multifit::EnvSettings s;
  const std::string why = multifit::ParseEnv(text, s);
  if (why.find_first_of("\r\n") != std::string::npos) __builtin_trap();
  for (const std::string* n : {&s.decReadName, &s.dumpName, &s.startPointName})
    if (n->find('\n') != std::string::npos || n->size() > multifit::kMaxNameLength) __builtin_trap();
  for (float v : {s.display.logRange, s.display.bandRange, s.display.curveOffset, s.display.spreizung})
    if (!std::isfinite(v)) __builtin_trap();
  multifit::EnvSettings back;
  if (!multifit::ParseEnv(multifit::FormatEnv(s), back).empty() || !Same(s, back)) __builtin_trap();
  return 0;
}
