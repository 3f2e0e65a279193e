// fit_fnam.env: the file names, display constants and last MR number kept between runs.
// Four lines: protocol name, decay file, corrected-decay file, then the numbers.
#pragma once
#include <cstdint>
#include <string>

#include "decayfit/files/display.h"

namespace decayfit {

struct EnvSettings {
  std::string protName = ".eft";
  std::string decReadName = ".dec";
  std::string decWriteName = ".upd";
  DisplayConsts display;
  int16_t lastMr = 0;
};

inline constexpr const char* kEnvFileName = "fit_fnam.env";

std::string FormatEnv(const EnvSettings& s);
// Lines 1-3 are taken whole (cut to 255, 40, 40 characters); line 4 holds five reals and one
// integer. A number that cannot be read keeps its default, as does everything after it.
EnvSettings ParseEnv(const std::string& text);

}  // namespace decayfit
