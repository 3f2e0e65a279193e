/*
 * Three blocking dialogues that draw a prompt, then read keys until one settles the answer. The
 * line editor keeps its text as code points, so cursor and length count characters rather than
 * UTF-8 bytes; it redraws the field before each key and encodes the text again on Enter. The
 * editor and the yes/no field turn the cursor on and put its earlier visibility back before
 * returning, while the single-key prompt only places it.
 */
#include "kit/prompts.h"

#include <algorithm>
#include <utility>

#include "kit/cp437.h"
#include "kit/utf8.h"

namespace kit {
namespace {

// Only blanks and tabs separate words, so "sample.dec" is one word for Ctrl-Left and Ctrl-Right.
bool isWordChar(char32_t c) { return c != U' ' && c != U'\t'; }

}  // namespace

EditResult editLine(Screen& s, Keyboard& k, const LineEdit& e, const std::string& def) {
  Keyboard::LineInput line(k);
  std::u32string prompt = decodeUtf8(e.prompt);
  const int fieldCol = e.col + static_cast<int>(prompt.size());
  // A requested width is cut at the right edge of the screen, and at least one cell remains, which
  // the scrolling in draw needs.
  const int width = std::max(1, e.width > 0 ? std::min(e.width, kCols - fieldCol + 1) : kCols - fieldCol + 1);
  s.put(e.row, e.col, e.prompt, e.promptAttr);

  std::u32string text = decodeUtf8(def);
  if (text.size() > e.maxLen) text.resize(e.maxLen);
  size_t pos = text.size(), off = 0;
  bool insert = true;
  // The default stands as a proposal until the first key: a character typed then replaces it,
  // an editing key keeps it for editing.
  bool proposal = !text.empty();
  bool wasVisible = s.cursorVisible();
  s.setCursorVisible(true);

  auto draw = [&] {
    if (pos < off) off = pos;
    // Scrolls just far enough to keep the cursor in the field. With 12 characters, the cursor at
    // 12 and a width of 8, off becomes 5 and the last cell is the blank after the text.
    if (pos >= off + static_cast<size_t>(width)) off = pos - static_cast<size_t>(width) + 1;
    for (int i = 0; i < width; ++i) {
      size_t t = off + static_cast<size_t>(i);
      char32_t c = t < text.size() ? text[t] : U' ';
      // Code 1 is shown as 65, 'A'. Such characters can only come from the default, as typed codes
      // below 32 are not inserted.
      bool ctrl = c < 32;
      s.putChar(e.row, fieldCol + i, ctrl ? c + 64 : c, ctrl ? e.ctrlAttr : e.textAttr);
    }
    s.setCursor(e.row, fieldCol + static_cast<int>(pos - off));
  };

  EditResult result;
  for (;;) {
    draw();
    Key key = k.readKey();
    // Any first key ends the proposal, even one that is otherwise ignored; replace is true for
    // that key alone.
    const bool replace = std::exchange(proposal, false);
    if (key.extended()) {
      switch (key.ext) {
        case ext::Left: if (pos > 0) --pos; break;
        case ext::Right: if (pos < text.size()) ++pos; break;
        case ext::Home: pos = 0; break;
        case ext::End: pos = text.size(); break;
        case ext::Del: if (pos < text.size()) text.erase(pos, 1); break;
        case ext::Ins: insert = !insert; break;
        // Skips blanks, then the word before them: in "ab cd" the cursor goes from 5 to 3, then to
        // 0.
        case ext::CtrlLeft:
          while (pos > 0 && !isWordChar(text[pos - 1])) --pos;
          while (pos > 0 && isWordChar(text[pos - 1])) --pos;
          break;
        // Skips the rest of the word, then the blanks, so in "ab cd" it goes from 0 to 3.
        case ext::CtrlRight:
          while (pos < text.size() && isWordChar(text[pos])) ++pos;
          while (pos < text.size() && !isWordChar(text[pos])) ++pos;
          break;
        default: break;
      }
      continue;
    }
    if (key.ch == 13) {
      result.text = encodeUtf8(text);
      result.accepted = true;
      break;
    }
    if (key.ch == chr::Esc) {
      text = decodeUtf8(def);
      if (text.size() > e.maxLen) text.resize(e.maxLen);
      pos = 0;
      off = 0;
      draw();
      // Returns the default as passed in, even where the field shows it cut to maxLen.
      result.text = def;
      break;
    }
    if (key.ch == 8) {
      if (pos > 0) text.erase(--pos, 1);
    } else if (key.ch == 25) {  // ^Y
      text.clear();
      pos = 0;
    } else if (key.ch >= 32) {
      if (replace) {
        text.clear();
        pos = 0;
      }
      char32_t c = cp437ToUnicode(key.ch);
      // Overwriting keeps the length, so it works in a full text too; at the end of the text the
      // character is appended and maxLen applies.
      if (!insert && pos < text.size()) {
        text[pos++] = c;
      } else if (text.size() < e.maxLen) {
        text.insert(pos++, 1, c);
      }
    }
  }
  s.setCursorVisible(wasVisible);
  return result;
}

bool yesNoField(Screen& s, Keyboard& k, int row, int col, const std::string& prompt, uint8_t attr, bool defaultYes) {
  s.put(row, col, prompt, attr);
  const int field = col + static_cast<int>(utf8Length(prompt));
  bool yes = defaultYes;
  bool wasVisible = s.cursorVisible();
  s.setCursorVisible(true);
  for (;;) {
    s.putChar(row, field, yes ? U'J' : U'N', attr);
    s.setCursor(row, field);
    Key key = k.readKey();
    if (key.extended()) continue;
    switch (key.ch) {
      case 'J': case 'j': case 'Y': case 'y': yes = true; break;
      case 'N': case 'n': yes = false; break;
      case 13: s.setCursorVisible(wasVisible); return yes;
      case chr::Esc:
        // The field may show a changed letter, so the default is drawn again to match the result.
        s.putChar(row, field, defaultYes ? U'J' : U'N', attr);
        s.setCursorVisible(wasVisible);
        return defaultYes;
      default: break;
    }
  }
}

Key promptKey(Screen& s, Keyboard& k, int row, int col, const std::string& prompt, uint8_t attr,
              const std::vector<Key>& accepted) {
  s.put(row, col, prompt, attr);
  // A prompt that reaches the right edge leaves the cursor on the last column.
  s.setCursor(row, std::min(kCols, col + static_cast<int>(utf8Length(prompt))));
  for (;;) {
    Key key = k.readKey();
    if (accepted.empty() || std::find(accepted.begin(), accepted.end(), key) != accepted.end()) return key;
  }
}

}  // namespace kit
