// Single-line dialogues: the line editor, the yes/no field and the single-key prompt.
//
//   kit::LineEdit e{.row = 1, .col = 1, .prompt = "Name: ", .promptAttr = 14, .textAttr = 14,
//                   .maxLen = 125, .width = 60};
//   kit::EditResult r = kit::editLine(screen, keys, e, "default");
//   // r.text: the edited text after Enter, the default unchanged after Esc
//
// Line editor keys: characters insert (or overwrite after Ins), Left/Right, Home/End,
// Ctrl-Left/Right by words, BS, Del, ^Y clears, Enter accepts, Esc gives back the default.
// The default is a proposal: a character typed as the first key replaces it, while any editing
// key as the first key (arrows, Home, End, BS, Del, Ins) edits it.
#pragma once
#include <string>
#include <vector>

#include "kit/keyboard.h"
#include "kit/screen.h"

namespace kit {

struct LineEdit {
  int row = 1, col = 1;        // where the prompt starts
  std::string prompt{};
  uint8_t promptAttr = 7;
  uint8_t textAttr = 15;
  uint8_t ctrlAttr = 7;        // control characters in the text, shown as their letter
  size_t maxLen = 80;          // characters
  int width = 0;               // visible field width; 0: to the end of the row
};

struct EditResult {
  std::string text;
  bool accepted = false;  // Enter (true) or Esc (false)
};

EditResult editLine(Screen& s, Keyboard& k, const LineEdit& e, const std::string& def);

// Yes/no field: the prompt, then a one-character field showing J or N at (row, col); J, j, Y, y
// and N, n change it, Enter accepts, Esc gives the default. The cursor stands on the field.
bool yesNoField(Screen& s, Keyboard& k, int row, int col, const std::string& prompt, uint8_t attr,
                bool defaultYes = false);

// Single-key prompt: shows the prompt at (row, col) and waits for one of the accepted keys
// (every key when the list is empty), which it returns; other keys are ignored silently.
Key promptKey(Screen& s, Keyboard& k, int row, int col, const std::string& prompt, uint8_t attr,
              const std::vector<Key>& accepted = {});

}  // namespace kit
