// The curve list: which curves are fitted and drawn, their fit windows, deleting, sorting and
// moving curves. What Return does depends on a command status that Ctrl-Left and Ctrl-Right
// cycle; the status is the list's first line. This unit is the logic without the kit; the
// window runs it in curvewindow.h.
//
//   multifit::CurveList list(mem, layout, defaults, dialog);
//   list.Enter();                        // status 0, first curve highlighted
//   list.choice = 3;  list.Return();     // Return on curve 2
//   std::string line = list.ItemText(3); // the 40-character line of curve 2
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/decfile.h"
#include "multifit/curves/curves.h"

namespace multifit {

// The questions and texts of the list: its console and the dump file.
class ListDialog {
 public:
  virtual ~ListDialog() = default;
  virtual bool AskYesNo(std::string_view question, bool defaultYes) = 0;
  virtual float ReadReal(std::string_view prompt, float def) = 0;
  virtual void Write(std::string_view text) = 0;  // the screen
  virtual void Dump(std::string_view text) = 0;   // the dump file, when open
  virtual void WaitLine() = 0;                    // a line of input (after the help text)
};

// Default fit window of the list in seconds, kept for the whole run.
struct FitWindowDefaults {
  float tAnf = 0.0f;
  float tEnde = 5.0f;
};

// List commands beyond the pick list's own: Ctrl+Return, Ctrl-Left, Ctrl-Right, F1.
inline constexpr int16_t kCmdCtrlReturn = 14, kCmdCtrlLeft = 15, kCmdCtrlRight = 16, kCmdHelp = 17;
constexpr bool IsListCommand(int16_t command) { return command >= kCmdCtrlReturn && command <= kCmdHelp; }

inline constexpr int kListStatuses = 10;

// The 40-character line of a curve: D F ! > marks, the identifier with '<', the R/S bar chart.
std::string CurveLine(const CurveEntry& e, const ClassStats& st, const common::ChannelLayout& l);

// First channel of the fit window from tAnf, last from tEnde (within firstChan..lastChan).
int8_t FitFromFor(const CurveEntry& e, const common::ChannelLayout& l, float tAnf);
int8_t FitToFor(const CurveEntry& e, const common::ChannelLayout& l, float tEnde);

class CurveList {
 public:
  CurveList(CurveMemory& mem, const common::ChannelLayout& layout, FitWindowDefaults& win, ListDialog& ask)
      : mem_(mem), layout_(layout), win_(win), ask_(ask) {}

  uint8_t listStatus = 0;
  int sortFirst = 1, sortLast = 0;  // the sorted block; empty when sortLast < sortFirst
  bool limitHeaderPending = true;
  int16_t choice = 2;  // highlighted item: 1 the status line, k + 1 curve k

  void Enter();  // the state of a new visit

  // Window texts: the frame header and the item texts (1 = status line).
  std::string Header() const;
  std::string StatusText() const;
  std::string ItemText(int16_t item) const;
  bool Selectable(int16_t item) const;  // not the status line, nor a row of the sorted block
  bool BlockEmpty() const { return sortLast < sortFirst; }
  int curveCount() const { return mem_.curveCount; }
  bool HasCtrlReturn() const;  // ^CR means something in the current status

  // Return on the highlighted curve. False when the list is to close (no curve left).
  bool Return();
  void CtrlReturn();
  void CtrlLeft();
  void CtrlRight();
  void Help();

 private:
  CurveEntry& Highlighted() { return mem_.curve(choice - 1); }
  void Insert(int c);     // statuses 6..8
  void MoveBlock(int c);  // status 9
  void Delete(int c);
  void W0Dialog();
  void EmptyBlock() { sortLast = sortFirst - 1; }

  CurveMemory& mem_;
  const common::ChannelLayout& layout_;
  FitWindowDefaults& win_;
  ListDialog& ask_;
};

}  // namespace multifit
