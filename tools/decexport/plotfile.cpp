/*
 * Builds the data and legend texts from fixed-width pieces and writes them out. Each added curve
 * appends its rows to one list of lines and one legend entry; the two lists are joined only when
 * the data text is asked for, because line i carries the legend of curve i whichever curve that
 * line belongs to.
 */
#include "tools/decexport/plotfile.h"

#include "common/format.h"

namespace decexport {

namespace {
constexpr std::string_view kEol = "\r\n";
}  // namespace

std::string baseName(int fileNr) { return "decs" + std::to_string(fileNr); }

std::string gapText() { return std::string(14, ' '); }

std::string pointText(float t, float y) {
  // Time exactly zero has no place on the plot's time axis, so the point becomes blanks of the
  // same width as a normal one.
  if (t == 0.0f) return gapText();
  return common::FormatReal(t, 6, 4) + common::FormatReal(y, 8, 4);
}

std::string legendText(float offset, std::string_view id) {
  std::string s = common::FormatReal(offset, 8, 4);
  // "3/17" gets three blanks in front; an id of seven or more characters is appended whole.
  if (id.size() < 7) s.append(7 - id.size(), ' ');
  s.append(id);
  return s;
}

void PlotFile::addCurve(std::span<const Row> rows, float offset, std::string_view id) {
  for (const Row& r : rows) lines_.push_back(r.gap ? gapText() : pointText(r.t, r.y + offset));
  legend_.push_back(legendText(offset, id));
}

std::string PlotFile::dataText() const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    out += lines_[i];
    if (i < static_cast<size_t>(decaysPerPlot_)) {
      // Cutting and padding to 15 keeps these columns at a fixed width, while the legend file
      // keeps the full text.
      std::string cols = i < legend_.size() ? legend_[i].substr(0, kLegendWidth) : std::string();
      cols.resize(kLegendWidth, ' ');
      out += cols;
    }
    out += kEol;
  }
  return out;
}

std::string PlotFile::legendFileText() const {
  std::string out;
  for (const std::string& l : legend_) {
    out += l;
    out += kEol;
  }
  return out;
}

bool writeTextFile(const std::string& name, const std::string& text, common::SysFiles& fs) {
  return common::WriteFileAtomic(name, text, nullptr, fs);
}

}  // namespace decexport
