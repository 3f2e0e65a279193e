/*
 * Reads one answer line with echo. Each key changes the text and the screen together, so both stay
 * in step until Enter.
 */
#include "kit/console.h"

#include "kit/cp437.h"
#include "kit/utf8.h"

namespace kit {

std::string readLine(Screen& screen, Keyboard& keys, size_t maxLen) {
  Keyboard::LineInput line(keys);
  // Held as code points, so Backspace removes one whole character and maxLen counts characters; an
  // é counts once though it takes two bytes in the result.
  std::u32string text;
  int startCol = screen.whereX(), startRow = screen.whereY();
  auto erase = [&](size_t n) {
    for (size_t i = 0; i < n; ++i) screen.write("\b \b");
  };
  for (;;) {
    Key k = keys.readKey();
    if (k.extended()) continue;
    if (k.ch == 13) break;
    if (k.ch == 8) {
      if (!text.empty()) {
        text.pop_back();
        erase(1);
      }
    } else if (k.ch == chr::Esc) {
      erase(text.size());
      text.clear();
      screen.gotoXY(startCol, startRow);
    } else if (k.ch >= 32 && text.size() < maxLen) {
      char32_t c = cp437ToUnicode(k.ch);
      text.push_back(c);
      std::string u;
      appendUtf8(u, c);
      screen.write(u);
    }
  }
  screen.write("\r\n");
  return encodeUtf8(text);
}

}  // namespace kit
