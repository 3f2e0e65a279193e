// Tests of the kit only: a FileWriter on a plain stream (the programs pass their file seam's).
#pragma once
#include <fstream>
#include <string>
#include <string_view>

#include "kit/filewriter.h"

namespace kit {

inline bool plainFileWriter(const std::string& path, std::string_view bytes, std::string* reason) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out && reason != nullptr) *reason = "cannot write " + path;
  return static_cast<bool>(out);
}

}  // namespace kit
