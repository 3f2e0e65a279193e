// Command line of the batch mode: decayfit --batch FILE [--mr A-B] [--start ...] [--free ...]
// [--window TANF,TENDE] [--save [--prot NAME] [--upd NAME]] [--csv NAME].
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace decayfit {

struct BatchOptions {
  std::string file;
  int16_t mrFrom = 0, mrTo = 999;
  std::optional<std::array<long double, 8>> start;  // p[1..7]
  std::optional<std::array<bool, 8>> free;          // flags[1..7]
  float tAnfMs = 2, tEndeMs = 9999;
  bool save = false;
  std::string protName, updName;  // default: FILE with .eft / .upd in place of its extension
  int jobs = 0;  // threads fitting decays; 0: one for each core
  std::string csvName;            // the results as a table (rewritten at the end); empty: none
  int16_t day = 1, month = 1, year = 2000;  // date of the protocol heading, from the caller's clock
  // Asked before each decay: a signal number ends the run there (lines so far printed, files
  // closed); 0 goes on. None: the run is not stopped.
  std::function<int()> stopSignal;
};

// Parameter names as on the start-value screen, index 1..7.
inline constexpr const char* kParamNames[8] = {"", "I1", "w1", "I2", "w2", "I3", "w3", "ug"};

// Parses the arguments after the program name; on error returns a message and leaves out empty.
std::string ParseBatchArgs(const std::vector<std::string>& args, BatchOptions& out);
// Text of decayfit --help.
std::string UsageText();

}  // namespace decayfit
