// Pull-down menus: vertical and horizontal bars at fixed positions, items at fixed rows or
// columns with one highlighted selection letter, item texts produced when drawn, submenus,
// exit keys that return at once, and the chosen item's code as result.
//
//   kit::Menu m(screen, keys);
//   int main = m.addBar({kit::BarKind::Vertical, 1, 2, 13, ""});
//   int sub  = m.addBar({kit::BarKind::Horizontal, 18, 2, 0, " Files "});
//   m.addItem(main, {.code = 45, .text = "File", .sub = sub});
//   m.addItem(sub, {.code = 43, .text = "Exit Alt-X", .letter = 2, .pos = 41});
//   m.addExitKey(kit::extKey(kit::ext::AltX), 43);
//   int16_t code = m.choose();
//
// Keys: arrows move in the current bar (Down opens the submenu of a horizontal bar's item,
// Left/Right in a vertical submenu move its horizontal parent), Enter or the selection letter
// chooses or opens, Esc closes the current submenu (on the main bar choose() returns 0), Home/End.
// The open bars stay on screen after choose() returns, and the next choose() goes on there.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kit/keyboard.h"
#include "kit/screen.h"
#include "kit/window.h"

namespace kit {

enum class BarKind { Vertical, Horizontal };

struct MenuItem {
  int16_t code = 0;                     // result when chosen (also identifies the item)
  std::string text{};                   // shown text, unless textFn is set
  int letter = 0;                       // position (1-based) of the selection letter in the text; 0 none
  int pos = 0;                          // vertical: row inside the frame; horizontal: column from the bar's left edge; 0 = next
  int sub = -1;                         // bar opened by this item, -1 none
  std::function<std::string()> textFn{};  // produces the text each time the item is drawn
};

struct MenuBar {
  BarKind kind = BarKind::Vertical;
  int col = 1, row = 1;  // top left corner of the frame
  int width = 0;         // outer width including the frame; 0: fit the items
  std::string header{};  // in the top frame line
};

struct MenuColors {
  uint8_t frame = 0x0F, header = 0x0E, normal = 0x07, selected = 0x70, letter = 0x0F, letterSelected = 0x7F;
};

class Menu {
 public:
  Menu(Screen& s, Keyboard& k, MenuColors colors = {}, FrameStyle style = kMenuFrame);
  ~Menu();

  int addBar(const MenuBar& bar);  // the first bar is the main bar
  void addItem(int bar, MenuItem item);
  // key makes choose() return result at once; with selectCode the selection first moves to that
  // item (opening its submenu), so the next choose() shows the menu there.
  void addExitKey(Key key, int16_t result, int16_t selectCode = 0);

  int16_t choose();
  void select(int16_t code, bool openSub = true);  // move the selection to an item
  int16_t selectedCode() const;
  void setItemText(int16_t code, const std::string& text);
  void hide();    // take every open bar off the screen
  void redraw();  // draw the open bars again (item texts are produced anew)

 private:
  struct Bar {
    MenuBar def;
    std::vector<MenuItem> items;
    int sel = 0;
    int parent = -1;
    SavedRegion under;
    bool shown = false;
  };
  struct ExitKey { Key key; int16_t result; int16_t select; };
  Rect rectOf(const Bar& b) const;
  Rect itemRect(const Bar& b, int i) const;
  std::string itemText(const MenuItem& it) const;
  void show(int bar);
  void drawItem(int bar, int i, bool current);
  void drawBar(int bar);
  void closeTop();
  void openSub(int bar);
  bool findCode(int16_t code, int& bar, int& item) const;
  void move(int delta);

  Screen& s_;
  Keyboard& k_;
  MenuColors colors_;
  FrameStyle style_;
  std::vector<Bar> bars_;
  std::vector<int> path_;  // open bars, main bar first
  std::vector<ExitKey> exits_;
};

}  // namespace kit
