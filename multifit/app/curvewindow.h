// The curve list in its window: a pick list of the status line and one line per curve, left by
// Esc or when the last curve is deleted.
//
//   multifit::CurveList list(mem, layout, defaults, dialog);
//   if (!multifit::RunCurveWindow(screen, keys, pickKeys, list)) noRoom();
#pragma once
#include <functional>

#include "common/eingabe.h"
#include "kit/picklist.h"
#include "multifit/core/curvelist.h"

namespace multifit {

// The list's questions on the console; dump texts go to `dump`.
class ConsoleListDialog : public ListDialog {
 public:
  ConsoleListDialog(kit::Screen& s, kit::Keyboard& k, std::function<void(std::string_view)> dump)
      : s_(s), k_(k), d_(s, k), dump_(std::move(dump)) {}
  bool AskYesNo(std::string_view q, bool defYes) override { return d_.AskYesNo(q, defYes); }
  float ReadReal(std::string_view p, float def) override { return d_.ReadReal(p, def); }
  void Write(std::string_view t) override { s_.write(t); }
  void Dump(std::string_view t) override {
    if (dump_) dump_(t);
  }
  void WaitLine() override;

 private:
  kit::Screen& s_;
  kit::Keyboard& k_;
  common::ConsoleDialog d_;
  std::function<void(std::string_view)> dump_;
};

inline constexpr kit::Rect kCurveListRect{20, 1, 61, 24};

static_assert(kCmdCtrlReturn > kit::pick::User, "the list commands follow the pick list's own");

// Binds Ctrl+Return, Ctrl-Left, Ctrl-Right and F1 to the list commands.
void BindListCommands(kit::PickKeys& keys);

// Runs one visit of the list (it starts with Enter()). False when the screen under the window
// could not be saved.
bool RunCurveWindow(kit::Screen& s, kit::Keyboard& k, const kit::PickKeys& keys, CurveList& list);

}  // namespace multifit
