// Pick lists: a framed window of items whose texts are produced on demand, in one or more
// columns, with unselectable items, the seven colours of a colour set, a key table that turns
// keys into list commands, an initial choice, and as result the command that left the list and
// the choice.
//
//   kit::PickList p(screen, keys, {3, 3, 33, 15}, {7, 15, 7, 112, 6, 112, 7});
//   p.itemCount = 8;
//   p.text = [](int16_t i) { return std::string(" item ") + std::to_string(i); };
//   kit::PickResult r = p.run(1);
//   if (r.status == kit::PickStatus::NoRoom) ...;  // the screen under it could not be saved
//   if (r.command == kit::pick::Select) use(r.choice);
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kit/keyboard.h"
#include "kit/screen.h"
#include "kit/window.h"

namespace kit {

// The seven colours: normal, frame, header, highlighted, alternate normal, alternate
// highlighted, unselectable.
struct ColorSet {
  uint8_t normal = 0x07, frame = 0x0F, header = 0x07, selected = 0x70, altNormal = 0x06,
          altSelected = 0x70, unselectable = 0x07;
};

// List commands. Cursor commands move the highlight; every other command leaves the list.
// Programs add their own commands from pick::User on.
namespace pick {
inline constexpr int16_t None = 0, Select = 1, Exit = 2, Up = 3, Down = 4, Left = 5, Right = 6,
                         PgUp = 7, PgDn = 8, Home = 9, End = 10, User = 13;
}

struct PickKeyBinding {
  Key key;
  int16_t command;
};

// Key table: the default one has the arrows, PgUp, PgDn, Home, End, Enter, Esc and the control
// letters ^E up, ^X down, ^S left, ^D right, ^R page up, ^W home, ^Z end. Ctrl+C is not in it
// (PgDn pages down): in a list as everywhere else it asks the program to end.
class PickKeys {
 public:
  PickKeys();
  void set(Key key, int16_t command);  // pick::None removes the key
  int16_t command(const Key& key) const;
 private:
  std::vector<PickKeyBinding> table_;
};

enum class ItemLook { Normal, Alternate, Unselectable };

enum class PickStatus { Ok, NoRoom };

struct PickResult {
  PickStatus status = PickStatus::Ok;
  int16_t command = pick::None;  // the command that left the list
  int16_t choice = 0;            // highlighted item (1-based)
  Key key{};                     // the key that left it, with the modifiers held
};

class PickList {
 public:
  PickList(Screen& s, Keyboard& k, Rect outer, ColorSet colors, std::string header = {},
           bool framed = true, FrameStyle style = kMenuFrame);

  int16_t itemCount = 0;
  int columns = 1;                           // items run left to right, then down
  std::function<std::string(int16_t)> text;  // item text (cut or padded to the column width)
  std::function<ItemLook(int16_t)> look;     // default: every item normal
  PickKeys keys;
  std::string header;
  // Called after the highlight moved or the list was drawn (for status lines outside the list).
  std::function<void(int16_t)> onMove;

  // Shows the list with `initial` highlighted (moved to the next selectable item), runs until a
  // leaving command, and restores the screen. No selectable item: the list shows, Esc leaves.
  PickResult run(int16_t initial = 1);

  // Cells the list has redrawn so far (items drawn since construction), for checking that a
  // move of the highlight redraws two items and not the whole list.
  int itemsDrawn() const { return drawn_; }

 private:
  int rowsVisible() const;
  int colWidth() const;
  void drawAll();
  void drawItem(int16_t item);
  bool selectable(int16_t item) const;
  int16_t step(int16_t from, int delta) const;
  void ensureVisible(int16_t item);

  Screen& s_;
  Keyboard& k_;
  Rect outer_;
  ColorSet colors_;
  bool framed_;
  FrameStyle style_;
  int16_t cur_ = 1;
  int top_ = 0;  // first visible row of items (0-based)
  int drawn_ = 0;
};

}  // namespace kit
