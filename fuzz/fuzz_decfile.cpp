// Fuzz target for the decay file reader: any bytes as a decay file, read with a mix of
// ReadDecay and SkipDecay chosen by the first byte; every decay read is formatted again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "common/decfile.h"

namespace {

int MemFile() {
  static int fd = memfd_create("fuzz.dec", 0);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int fd = MemFile();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  const uint8_t pattern = data[0];
  if (pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) return 0;
  common::DecReader dec([](common::DecMsg, std::string_view line) {
    if (line.empty()) __builtin_trap();
  });
  dec.Open("/proc/self/fd/" + std::to_string(fd));
  common::DecayRecord rec;
  std::string text;
  for (int n = 0; dec.isOpen(); ++n) {
    if (dec.nextDiskNr() < 0 || dec.nextDiskNr() > 999 || dec.nextMrNr() < 0 || dec.nextMrNr() > 999) __builtin_trap();
    if ((pattern >> (n % 8)) & 1) {
      dec.Skip();
    } else if (dec.Read(rec)) {
      text.clear();
      common::AppendDecayText(text, dec.layout(), rec, true);
    }
  }
  return 0;
}
