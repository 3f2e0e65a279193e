// A small program on the kit: a pick list, the line editor and a key echo, for trying the
// terminal backend by hand and for the end-to-end tests under tmux.
#include <cstdint>
#include <string>

#include "common/sysfile.h"
#include "kit/keyscript.h"
#include "kit/picklist.h"
#include "kit/prompts.h"
#include "kit/session.h"

namespace {

// The demo's colours by role, as CGA attributes (background * 16 + foreground).
namespace colours {
constexpr uint8_t kText = 0x07;    // light grey on black
constexpr uint8_t kTitle = 0x0E;   // the first line: yellow
constexpr uint8_t kGlyphs = 0x1F;  // the line of box, umlaut and arrow glyphs: white on blue
constexpr uint8_t kPrompt = 0x0E, kAnswer = 0x0F;  // the line editor
// The pick list on blue: grey on blue, the chosen item blue on grey, the alternates green, the
// unselectable items (every tenth) light blue.
constexpr kit::ColorSet kList{.normal = 0x17, .frame = 0x17, .header = 0x17, .selected = 0x71, .altNormal = 0x1A,
                              .altSelected = 0x7A, .unselectable = 0x19};
}  // namespace colours

// Shows the name of every key until Esc.
void keyEcho(kit::Session& s) {
  s.screen.textAttr = colours::kText;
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
  s.screen.textAttr = colours::kText;
  s.screen.clrScr();
  s.screen.put(1, 1, "kitdemo: Enter wählt, F1 zeigt Tasten, Esc endet", colours::kTitle);
  s.screen.put(2, 1, "╒═╕ äöüß ←→", colours::kGlyphs);
  kit::PickList p(s.screen, s.keys(), {20, 3, 61, 24}, colours::kList, " Kurvenübersicht ");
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
      s.screen.put(1, 1, "kitdemo: Enter wählt, F1 zeigt Tasten, Esc endet", colours::kTitle);
      continue;
    }
    kit::LineEdit e;
    e.row = 25;
    e.prompt = "Name für Kurve " + std::to_string(choice) + ": ";
    e.promptAttr = colours::kPrompt;
    e.textAttr = colours::kAnswer;
    e.maxLen = 40;
    kit::EditResult er = kit::editLine(s.screen, s.keys(), e, "Probe");
    s.screen.fill({1, 25, 80, 25}, U' ', colours::kText);
    s.screen.put(2, 20, "gewählt: " + std::to_string(choice) + " = " + er.text + (er.accepted ? "" : " (Esc)") + "      ", colours::kText);
  }
  s.screen.textAttr = colours::kText;
  s.screen.clrScr();
  s.screen.writeLine("kitdemo Ende");
  return 0;
}

}  // namespace

// Its snapshots go through the suite's file seam, as the programs' do.
int main() { return kit::runProgram(run, common::WriteFileWhole); }
