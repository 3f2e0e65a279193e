// The output files of decexport: decsN.DAT, the stacked curves as four columns (time,
// shifted decades, and in the first lines offset and identifier of each curve), and decsN.LEG,
// one legend line per curve.
//   PlotFile f(g.decaysPerPlot);
//   f.addCurve(rows, curveOffset(g, f.curves() + 1), FormatDecayId(disk, mr));
//   writeTextFile(baseName(1) + ".DAT", f.dataText());
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/sysfile.h"
#include "tools/decexport/curve.h"

namespace decexport {

inline constexpr int kLegendWidth = 15;

std::string baseName(int fileNr);                            // "decs1", "decs2", ..., "decs10"
std::string pointText(float t, float y);                     // t in 6.4, y in 8.4; t == 0: a gap
std::string gapText();                                       // 14 blanks
std::string legendText(float offset, std::string_view id);  // offset in 8.4, id right-aligned in 7

class PlotFile {
 public:
  explicit PlotFile(int16_t decaysPerPlot) : decaysPerPlot_(decaysPerPlot) {}

  // Appends the rows of one curve, shifted up by offset, and its legend line.
  void addCurve(std::span<const Row> rows, float offset, std::string_view id);

  int16_t curves() const { return static_cast<int16_t>(legend_.size()); }
  int lineCount() const { return static_cast<int>(lines_.size()); }

  // The data file with CR LF line ends. Lines 1..decaysPerPlot end in 15 legend columns; the
  // first ones carry the legend of curve 1, 2, ... (a curve beyond the last line gets none).
  std::string dataText() const;
  std::string legendFileText() const;

 private:
  int16_t decaysPerPlot_;
  std::vector<std::string> lines_;
  std::vector<std::string> legend_;
};

// Creates or replaces name with text, synced to disk; false (name unchanged) when the file
// cannot be written completely.
bool writeTextFile(const std::string& name, const std::string& text, common::SysFiles& fs = common::RealSysFiles());

}  // namespace decexport
