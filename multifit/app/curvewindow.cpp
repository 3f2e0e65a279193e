/*
 * Shows the curve list as a pick list and turns its keys into list commands. Each pass of the loop
 * takes the item count and header anew from the CurveList, runs the pick list and passes the
 * resulting command back, so the next pass shows what that command changed.
 */
#include "multifit/app/curvewindow.h"

#include "kit/console.h"
#include "multifit/app/colours.h"

namespace multifit {

void ConsoleListDialog::WaitLine() { kit::readLine(s_, k_); }

void BindListCommands(kit::PickKeys& keys) {
  keys.set(kit::kCtrlEnter, kCmdCtrlReturn);
  keys.set(kit::extKey(kit::ext::CtrlLeft), kCmdCtrlLeft);
  keys.set(kit::extKey(kit::ext::CtrlRight), kCmdCtrlRight);
  keys.set(kit::extKey(kit::ext::F1), kCmdHelp);
}

bool RunCurveWindow(kit::Screen& s, kit::Keyboard& k, const kit::PickKeys& keys, CurveList& list) {
  list.Enter();
  kit::PickList p(s, k, kCurveListRect, colours::kCurveList);
  p.keys = keys;
  p.text = [&list](int16_t i) { return list.ItemText(i); };
  p.look = [&list](int16_t i) { return list.Selectable(i) ? kit::ItemLook::Normal : kit::ItemLook::Unselectable; };
  for (;;) {
    // Item 1 is the status line, so curve c is item c + 1: three curves give four items.
    p.itemCount = static_cast<int16_t>(list.curveCount() + 1);
    p.header = list.Header();
    const kit::PickResult r = p.run(list.choice);
    if (r.status == kit::PickStatus::NoRoom) return false;
    // Stored before the command runs, because a command may move the highlight and the next run
    // starts from it.
    list.choice = r.choice;
    switch (r.command) {
      case kit::pick::Select:
        // A Return typed with Ctrl held is no Return (the terminal sends Ctrl+Return as ^J).
        if (r.key.ctrl) break;
        if (!list.Return()) return true;
        break;
      case kCmdCtrlReturn: list.CtrlReturn(); break;
      case kCmdCtrlLeft: list.CtrlLeft(); break;
      case kCmdCtrlRight: list.CtrlRight(); break;
      case kCmdHelp: list.Help(); break;
      default: return true;  // Esc
    }
  }
}

}  // namespace multifit
