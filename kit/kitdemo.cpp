// A small program on the kit: a pick list, the line editor and a key echo, for trying the
// terminal backend by hand and for the end-to-end tests under tmux.
#include <string>

#include "common/sysfile.h"
#include "kit/keyscript.h"
#include "kit/picklist.h"
#include "kit/prompts.h"
#include "kit/session.h"

namespace {

// Shows the name of every key until Esc.
void keyEcho(kit::Session& s) {
  s.screen.textAttr = 0x07;
  s.screen.clrScr();
  s.screen.writeLine("Tasten (Esc beendet):");
  for (;;) {
    kit::Key k = s.keys().readKey();
    if (k == kit::kEsc) break;
    s.screen.write(kit::keyName(k) + " ");
  }
  s.screen.clrScr();
}

int run(kit::Session& s) {
  s.screen.textAttr = 0x07;
  s.screen.clrScr();
  s.screen.put(1, 1, "kitdemo: Enter wählt, F1 zeigt Tasten, Esc endet", 0x0E);
  s.screen.put(2, 1, "╒═╕ äöüß ←→", 0x1F);
  kit::PickList p(s.screen, s.keys(), {20, 3, 61, 24}, {0x17, 0x17, 0x17, 0x71, 0x1A, 0x7A, 0x19}, " Kurvenübersicht ");
  p.itemCount = 70;
  p.text = [](int16_t i) { return " Kurve " + std::to_string(i) + (i % 10 == 0 ? " (gesperrt)" : ""); };
  p.look = [](int16_t i) { return i % 10 == 0 ? kit::ItemLook::Unselectable : kit::ItemLook::Normal; };
  p.keys.set(kit::extKey(kit::ext::F1), 17);
  int16_t choice = 1;
  for (;;) {
    kit::PickResult r = p.run(choice);
    if (r.status != kit::PickStatus::Ok) return 1;
    choice = r.choice;
    if (r.command == kit::pick::Exit) break;
    if (r.command == 17) {
      keyEcho(s);
      s.screen.put(1, 1, "kitdemo: Enter wählt, F1 zeigt Tasten, Esc endet", 0x0E);
      continue;
    }
    kit::LineEdit e;
    e.row = 25;
    e.prompt = "Name für Kurve " + std::to_string(choice) + ": ";
    e.promptAttr = 0x0E;
    e.textAttr = 0x0F;
    e.maxLen = 40;
    kit::EditResult er = kit::editLine(s.screen, s.keys(), e, "Probe");
    s.screen.fill({1, 25, 80, 25}, U' ', 0x07);
    s.screen.put(2, 20, "gewählt: " + std::to_string(choice) + " = " + er.text + (er.accepted ? "" : " (Esc)") + "      ", 0x07);
  }
  s.screen.textAttr = 0x07;
  s.screen.clrScr();
  s.screen.writeLine("kitdemo Ende");
  return 0;
}

}  // namespace

// Its snapshots go through the suite's file seam, as the programs' do.
int main() { return kit::runProgram(run, common::WriteFileWhole); }
