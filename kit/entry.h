// Data-entry screens: fields at rows and columns of a window, with prompts; real fields with a
// picture and a range; text fields with their own conversion to and from the value; toggle
// fields; field attributes that can change while the screen is shown; an event when the cursor
// leaves a field; left by quit (Esc) or by the done command.
//
//   kit::EntryScreen e(screen, keys, {55, 10, 77, 23});
//   float w1 = 500;
//   int16_t f = e.addReal(3, 2, "w1", 6, "#####", 0, [&] { return w1; },
//                         [&](double v) { w1 = float(v); }, 0, 1e6);
//   e.onLeave = [&](kit::EntryScreen& es, int16_t field) { if (field == f) es.setFieldAttr(f, 6); };
//   kit::EntryResult r = e.run();   // r.command: entry::Quit or entry::Done
//
// Rows and columns count from the window's top left corner (the frame is row 1 and column 1).
// Fields are numbered from 0 in the order they are added. Keys: Up/Down, Tab/Shift-Tab and
// Enter move between fields (Enter on the last field is done), PgDn, F10 or ^Enter is done, Esc
// quits; in a field the line-editor keys; in a toggle field blank, "+" and "-" toggle. A real
// value outside its range is refused with a bell and the range shown on the window's bottom
// line. Fields with attribute 0 are hidden and the cursor skips them.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/keyboard.h"
#include "kit/screen.h"
#include "kit/window.h"

namespace kit {

namespace entry {
inline constexpr int16_t Quit = 0, Done = 1, NoRoom = -1;
}

struct EntryResult {
  int16_t command = entry::Quit;  // entry::Quit, entry::Done, or entry::NoRoom (window not shown)
  int16_t field = 0;              // the field the cursor was in
};

class EntryScreen {
 public:
  EntryScreen(Screen& s, Keyboard& k, Rect outer, WindowAttrs attrs = {7, 7, 7}, std::string header = {},
              bool framed = true);

  uint8_t promptAttr = 7;
  uint8_t fieldAttr = 15;    // attribute of new fields
  uint8_t cursorAttr = 0x70; // the field being edited

  // picture: its length is the field width; '#' admits digits, sign, point and exponent, 'X' anything.
  int16_t addReal(int row, int promptCol, const std::string& prompt, int valueCol, const std::string& picture,
                  int decimals, std::function<double()> get, std::function<void(double)> set, double lo,
                  double hi);
  // toText gives the field's text; fromText stores the edited text (its own conversion).
  int16_t addText(int row, int promptCol, const std::string& prompt, int valueCol, const std::string& picture,
                  std::function<std::string()> toText, std::function<void(const std::string&)> fromText);
  // A toggle: show() gives its text (width characters); toggle(+1 or -1) on blank, "+" or "-".
  int16_t addToggle(int row, int col, int width, std::function<std::string()> show, std::function<void(int)> toggle);
  // A prompt without a field.
  void addLabel(int row, int col, const std::string& text);

  void setFieldAttr(int16_t field, uint8_t attr);  // redrawn at once while shown
  uint8_t getFieldAttr(int16_t field) const;
  int16_t fieldCount() const { return static_cast<int16_t>(fields_.size()); }
  void redrawField(int16_t field);

  std::function<void(EntryScreen&, int16_t)> onLeave;  // the cursor leaves field (value stored)

  EntryResult run(int16_t startField = 0);

 private:
  enum class Kind { Real, Text, Toggle, Label };
  struct Field {
    Kind kind = Kind::Label;
    int row = 0, promptCol = 0, valueCol = 0;
    std::string prompt, picture;
    int width = 0, decimals = 0;
    std::function<double()> get;
    std::function<void(double)> set;
    double lo = 0, hi = 0;
    std::function<std::string()> toText;
    std::function<void(const std::string&)> fromText;
    std::function<std::string()> show;
    std::function<void(int)> toggle;
    uint8_t attr = 15;
  };
  // A field with its position, prompt, picture and the current field attribute.
  Field newField(Kind kind, int row, int promptCol, const std::string& prompt, int valueCol,
                 const std::string& picture) const;
  int16_t addField(Field f);  // its number
  std::string display(const Field& f) const;
  void draw(int16_t field, bool editing);
  void drawAll();
  int16_t next(int16_t from, int dir) const;
  bool store(Field& f, const std::string& text);  // false: refused (out of range)
  int editField(int16_t field);  // the key that ended the edit: its character, or 256 + extended code

  Screen& s_;
  Keyboard& k_;
  Window win_;
  Rect outer_;
  std::vector<Field> fields_;
  std::vector<Field> labels_;
  std::string edited_;  // text of the field being left
  bool changed_ = false;
  std::optional<std::string> retry_;
  bool shown_ = false;
};

}  // namespace kit
